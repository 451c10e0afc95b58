#include "tooltask.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStatusBar>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "OutOfMemory.h"
#include "uiseam.h"

ToolTask::ToolTask(QMainWindow *window) : QObject(window), window_(window), label_(new QLabel) {
  label_->setObjectName(QStringLiteral("toolStatusLabel"));
  // A widget of the bar rather than a message: a status tip shown while the
  // user points at the menus hides it only for that time.
  window->statusBar()->addWidget(label_, 1);
  label_->hide();
  if (::pipe(wake_) == 0) {
    for (int fd : wake_) ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // not into the engine's process
    wakeNotifier_ = new QSocketNotifier(wake_[0], QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, &ToolTask::wakeUp);
  } else {
    wake_[0] = wake_[1] = -1;  // no pipe to be had: the tools run on this thread
  }
}

ToolTask::~ToolTask() {
  if (worker_.joinable()) worker_.join();
  if (running_) QApplication::restoreOverrideCursor();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

bool ToolTask::start(const QString &status, std::function<void()> work, std::function<void()> done) {
  if (running_) return false;
  running_ = true;
  failed_ = false;
  escaped_.clear();
  done_ = std::move(done);
  // Runs on the worker: nothing escapes it, and what did is kept for the GUI thread.
  auto body = [this, gate = gate_, work = std::move(work)] {
    try {
      if (gate) gate();
      work();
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

  window_->statusBar()->clearMessage();
  label_->setText(status);
  label_->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  emit runningChanged(true);
  if (wakeNotifier_) {
    try {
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

void ToolTask::wakeUp() {
  char ended;
  while (::read(wake_[0], &ended, 1) < 0 && errno == EINTR) {
  }
  workerEnded();
}

void ToolTask::workerEnded() {
  if (worker_.joinable()) worker_.join();
  QApplication::restoreOverrideCursor();
  label_->hide();
  label_->clear();
  window_->statusBar()->showMessage(tr("Ready"));
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (failed_)
    ui::warning(window_, escaped_.empty() ? QString::fromUtf8(fenktools::kOutOfMemory) : QString::fromLocal8Bit(escaped_.c_str()));
  else if (done)
    done();
  running_ = false;
  emit runningChanged(false);
  emit toolFinished();
}
