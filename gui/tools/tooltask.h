// A data-preparation tool's computing and writing, run beside the GUI thread:
// on a worker thread, or as a child process (the import).
//
// What: one task at a time. start() runs `work` on a worker thread,
// startProcess() runs a program; once the work or the process has ended,
// `done` runs on the GUI thread. Meanwhile the status bar says what is being
// done and offers Cancel, the busy cursor is set and the shell keeps answering.
// Contract:
// - start() and startProcess() refuse (false, nothing run) while a task
//   runs. running() is true from the start until `done` has returned;
//   runningChanged() follows it, so the main window's enabling rule disables
//   the tools meanwhile (and a slot checks running() before it opens its
//   dialog). working() is true until the work or the process has ended.
//   workEnded() comes when it has, toolFinished() last.
// - `work` must not touch a widget nor anything else the GUI thread uses: it
//   works on copies of its inputs (captured by value) and leaves its results
//   where `done` reads them (a std::shared_ptr both capture). Dialogs, checks
//   and boxes stay in the slot, before the start, or go in `done`.
// - cancel() (the status bar's Cancel) raises the flag that `work` is given,
//   which the work polls between its rows or blocks; `done` then runs as
//   usual and reads the work's own answer (cancelled, or finished when the
//   work ended first). A process is killed; its `done` is told so.
// - `leftovers` of a process runs, with the process's id, whenever it ended
//   by a signal (cancelled, or stopped by the system), also when `done` is
//   dropped: what a killed program leaves is removed in every case.
// - An exception that escapes `work` is caught: `done` does not run, and the
//   user is told ("Not enough memory." for a lack of memory).
// - `done` waits while a modal dialog is open (a completion that opens its
//   own boxes or forms would come on top of it) and runs once the last one
//   has closed.
// - abandon() (quitting or closing the project) cancels, waits for the end
//   and drops `done`. The destructor waits for a running worker (its file is
//   completed, or left as it was, as its writer guarantees), kills a running
//   process, and drops `done`.
// Use, in a tool's slot:
//   if (toolTask->running()) return;  // before the dialog
//   ... dialog, checks and boxes ...
//   auto result = std::make_shared<fenktools::GeoResult>();
//   toolTask->start(tr("Doing this..."),
//                   [=](const std::atomic<bool> &cancelled) { *result = Compute(paths, &cancelled); },
//                   [this, result] { show *result, or warn });
// Notes: a std::thread per task. Its end reaches the GUI thread as a byte on
// a pipe that a socket notifier watches there, then the thread is joined, so
// everything the worker wrote is seen by `done`, and the worker never calls
// into Qt (nothing of Qt is shared with it, not even a posted event). A
// completion held by a dialog is tried again every kHoldRetryMs.
#ifndef FENK_TOOLTASK_H
#define FENK_TOOLTASK_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class QLabel;
class QMainWindow;
class QProcess;
class QPushButton;
class QSocketNotifier;
class QTimer;

class ToolTask : public QObject {
  Q_OBJECT

public:
  using Work = std::function<void(const std::atomic<bool> &cancelled)>;
  // How a process ended.
  struct ProcessEnd {
    enum Kind { Exited, Crashed, FailedToStart };
    Kind kind = Exited;
    int exitCode = 0;        // Exited: the program's status
    bool cancelled = false;  // the user cancelled it (it was killed unless it had exited first)
    QByteArray out, err;     // its standard output and standard error
    QString error;           // FailedToStart: why
  };
  using ProcessDone = std::function<void(const ProcessEnd &)>;
  using Leftovers = std::function<void(qint64 pid)>;

  // Long enough not to wake the shell for nothing, short enough that the
  // results follow the dialog's closing at once to the eye.
  static constexpr int kHoldRetryMs = 100;

  // The status text and Cancel go to `window`'s status bar; the task is its child.
  explicit ToolTask(QMainWindow *window);
  ~ToolTask() override;

  bool running() const { return running_; }
  bool working() const { return state_ == State::Working; }
  // What the status bar says while the task runs.
  const QString &status() const { return status_; }

  // `status` is shown in the status bar until `done` has run.
  bool start(const QString &status, Work work, std::function<void()> done);
  // A work that cannot stop early: Cancel then waits for its end.
  bool start(const QString &status, std::function<void()> work, std::function<void()> done);
  // Runs `program` with `arguments` (no shell), its standard input empty.
  bool startProcess(const QString &status, const QString &program, const QStringList &arguments, ProcessDone done,
                    Leftovers leftovers);

  // See the contract. Nothing happens when no work runs.
  void cancel();
  void abandon();

  // For tests: runs on the worker before each work, so that a test can hold a
  // tool while it runs (a latch it releases) without any timing.
  void setWorkerGate(std::function<void()> gate) { gate_ = std::move(gate); }
  // For tests: runs where the worker thread is made; an exception it throws
  // stands for a thread that cannot be made.
  void setThreadHook(std::function<void()> hook) { threadHook_ = std::move(hook); }

signals:
  void runningChanged(bool running);
  void workEnded();
  void toolFinished();

private:
  // Working: the work or the process runs; Ended: `done` waits its turn;
  // Completing: `done` runs.
  enum class State { Idle, Working, Ended, Completing };

  void begin(const QString &status);
  void workerEnded();   // on the GUI thread: the worker has been joined
  void wakeUp();        // on the GUI thread: the worker's byte has come
  void processEnded();  // the process has finished or could not start
  void ended();         // the work is over: complete now or once the dialogs close
  void tryComplete();
  void complete();
  void finish();  // the state of no task, the signals sent

  QMainWindow *window_;
  QLabel *label_;
  QPushButton *cancelButton_;
  QTimer *holdTimer_;
  int wake_[2] = {-1, -1};  // the pipe the worker ends with: read end, write end
  QSocketNotifier *wakeNotifier_ = nullptr;
  std::thread worker_;
  std::atomic<bool> cancelled_{false};
  std::function<void()> done_;
  std::function<void()> gate_;
  std::function<void()> threadHook_;
  std::string escaped_;  // written by the worker, read after the join
  bool failed_ = false;

  bool processMode_ = false;
  QProcess *process_ = nullptr;
  qint64 pid_ = 0;
  ProcessDone processDone_;
  Leftovers leftovers_;
  ProcessEnd end_;

  QString status_;
  State state_ = State::Idle;
  bool running_ = false;
};

#endif
