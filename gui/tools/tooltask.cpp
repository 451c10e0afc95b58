#include "tooltask.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "OutOfMemory.h"
#include "uiseam.h"

namespace {
// Takes the worker's byte if it is there; never blocks (abandon() may have taken it).
void drain(int fd) {
  char ended;
  while (::read(fd, &ended, 1) < 0 && errno == EINTR) {
  }
}
}  // namespace

ToolTask::ToolTask(QMainWindow *window)
    : QObject(window), window_(window), label_(new QLabel), cancelButton_(new QPushButton(tr("Cancel"))),
      holdTimer_(new QTimer(this)) {
  label_->setObjectName(QStringLiteral("toolStatusLabel"));
  cancelButton_->setObjectName(QStringLiteral("toolCancelButton"));
  // Widgets of the bar rather than a message: a status tip shown while the
  // user points at the menus hides them only for that time.
  window->statusBar()->addWidget(label_, 1);
  window->statusBar()->addWidget(cancelButton_);
  label_->hide();
  cancelButton_->hide();
  connect(cancelButton_, &QPushButton::clicked, this, &ToolTask::cancel);
  holdTimer_->setSingleShot(true);
  connect(holdTimer_, &QTimer::timeout, this, &ToolTask::tryComplete);
  if (::pipe(wake_) == 0) {
    for (int fd : wake_) ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // not into the engine's process
    ::fcntl(wake_[0], F_SETFL, ::fcntl(wake_[0], F_GETFL) | O_NONBLOCK);
    wakeNotifier_ = new QSocketNotifier(wake_[0], QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, &ToolTask::wakeUp);
  } else {
    wake_[0] = wake_[1] = -1;  // no pipe to be had: the tools run on this thread
  }
}

ToolTask::~ToolTask() {
  holdTimer_->stop();
  if (worker_.joinable()) worker_.join();
  if (process_) {
    // Its signals would reach a window that is going.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(30000);
      if (leftovers_ && pid_ > 0) leftovers_(pid_);
    }
  }
  if (running_ && state_ != State::Completing) QApplication::restoreOverrideCursor();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void ToolTask::begin(const QString &status) {
  running_ = true;
  state_ = State::Working;
  cancelled_ = false;
  status_ = status;
  window_->statusBar()->clearMessage();
  label_->setText(status);
  label_->show();
  cancelButton_->setEnabled(true);
  cancelButton_->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  emit runningChanged(true);
}

bool ToolTask::start(const QString &status, std::function<void()> work, std::function<void()> done) {
  return start(status, Work([work = std::move(work)](const std::atomic<bool> &) { work(); }), std::move(done));
}

bool ToolTask::start(const QString &status, Work work, std::function<void()> done) {
  if (running_) return false;
  processMode_ = false;
  failed_ = false;
  escaped_.clear();
  done_ = std::move(done);
  // Runs on the worker: nothing escapes it, and what did is kept for the GUI thread.
  auto body = [this, gate = gate_, work = std::move(work)] {
    try {
      if (gate) gate();
      work(cancelled_);
    } catch (const std::bad_alloc &) {
      failed_ = true;
    } catch (const std::exception &e) {
      failed_ = true;
      escaped_ = e.what();
      if (escaped_.empty()) escaped_ = "?";
    } catch (...) {
      failed_ = true;
      escaped_ = "?";
    }
  };

  begin(status);
  if (wakeNotifier_) {
    try {
      if (threadHook_) threadHook_();
      worker_ = std::thread([body, fd = wake_[1]] {
        body();
        const char ended = 1;
        while (::write(fd, &ended, 1) < 0 && errno == EINTR) {
        }
      });
      return true;
    } catch (...) {
      // No thread to be had, for whatever reason (std::system_error, or
      // std::bad_alloc for its state): fall through, or the tools would stay
      // disabled for good.
    }
  }
  // No thread to be had: the tool still works, on this thread, as it used to.
  body();
  workerEnded();
  return true;
}

bool ToolTask::startProcess(const QString &status, const QString &program, const QStringList &arguments,
                            ProcessDone done, Leftovers leftovers) {
  if (running_) return false;
  processMode_ = true;
  processDone_ = std::move(done);
  leftovers_ = std::move(leftovers);
  end_ = ProcessEnd();
  pid_ = 0;
  begin(status);
  process_ = new QProcess(this);
  process_->setProgram(program);
  process_->setArguments(arguments);
  process_->setStandardInputFile(QProcess::nullDevice());
  connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    end_.kind = status == QProcess::NormalExit ? ProcessEnd::Exited : ProcessEnd::Crashed;
    end_.exitCode = code;
    processEnded();
  });
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // a crash also finishes
    end_.kind = ProcessEnd::FailedToStart;
    end_.error = process_->errorString();
    processEnded();
  });
  process_->start();
  pid_ = process_->processId();
  return true;
}

void ToolTask::processEnded() {
  if (state_ != State::Working || !processMode_) return;
  end_.cancelled = cancelled_;
  end_.out = process_->readAllStandardOutput();
  end_.err = process_->readAllStandardError();
  // A killed program's temporaries go now, whatever becomes of `done`.
  if (end_.kind == ProcessEnd::Crashed && leftovers_ && pid_ > 0) leftovers_(pid_);
  ended();
}

void ToolTask::wakeUp() {
  drain(wake_[0]);
  if (state_ != State::Working || processMode_ || !worker_.joinable()) return;
  workerEnded();
}

void ToolTask::workerEnded() {
  if (worker_.joinable()) worker_.join();
  ended();
}

void ToolTask::ended() {
  state_ = State::Ended;
  cancelButton_->hide();
  emit workEnded();
  // Never from inside the signal that reported the end: a process may end
  // within its own start, or within abandon().
  holdTimer_->start(0);
}

void ToolTask::tryComplete() {
  if (state_ != State::Ended) return;
  // The completion may open boxes and forms: not on top of a dialog the user
  // has open, whose own event loop this runs in.
  if (QApplication::activeModalWidget()) {
    holdTimer_->start(kHoldRetryMs);
    return;
  }
  complete();
}

void ToolTask::complete() {
  state_ = State::Completing;
  QApplication::restoreOverrideCursor();
  label_->hide();
  label_->clear();
  window_->statusBar()->showMessage(tr("Ready"));
  if (processMode_) {
    ProcessDone done = std::move(processDone_);
    processDone_ = nullptr;
    if (done) done(end_);
  } else {
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (failed_)
      ui::warning(window_, escaped_.empty() ? QString::fromUtf8(fenktools::kOutOfMemory)
                                            : QString::fromLocal8Bit(escaped_.c_str()));
    else if (done)
      done();
  }
  // abandon() while `done` showed a box has nothing left to do here.
  if (state_ == State::Completing) finish();
}

void ToolTask::finish() {
  if (process_) {
    process_->deleteLater();
    process_ = nullptr;
  }
  leftovers_ = nullptr;
  state_ = State::Idle;
  running_ = false;
  emit runningChanged(false);
  emit toolFinished();
}

void ToolTask::cancel() {
  if (state_ != State::Working) return;
  cancelled_ = true;
  label_->setText(label_->text() + tr(" Cancelling..."));
  cancelButton_->setEnabled(false);
  if (processMode_ && process_) process_->kill();
}

void ToolTask::abandon() {
  if (!running_ || state_ == State::Completing) return;
  done_ = nullptr;
  processDone_ = nullptr;
  if (state_ == State::Working) {
    cancelled_ = true;
    if (processMode_ && process_) {
      process_->kill();
      process_->waitForFinished(30000);  // runs the leftovers
    } else if (worker_.joinable()) {
      worker_.join();
      drain(wake_[0]);
    }
  }
  holdTimer_->stop();
  QApplication::restoreOverrideCursor();
  label_->hide();
  label_->clear();
  cancelButton_->hide();
  window_->statusBar()->showMessage(tr("Ready"));
  finish();
}
