// A data-preparation tool's computing and writing, run beside the GUI thread.
//
// What: one task at a time. start() runs `work` on a worker thread and, once
// it has returned, `done` on the GUI thread. Meanwhile the status bar says
// what is being done, the busy cursor is set and the shell keeps answering.
// Contract:
// - start() refuses (false, nothing run) while a task runs. running() is true
//   from start() until `done` has returned; runningChanged() follows it, so
//   the main window's enabling rule disables the tools meanwhile (and a slot
//   checks running() before it opens its dialog). toolFinished() comes last.
// - `work` must not touch a widget nor anything else the GUI thread uses: it
//   works on copies of its inputs (captured by value) and leaves its results
//   where `done` reads them (a std::shared_ptr both capture). Dialogs, checks
//   and boxes stay in the slot, before start(), or go in `done`.
// - An exception that escapes `work` is caught: `done` does not run, and the
//   user is told ("Not enough memory." for a lack of memory).
// - The destructor waits for a running worker and drops `done`: closing the
//   main window never leaves a worker writing into freed memory, and the
//   tool's file is completed (or left as it was, as its writer guarantees).
// Use, in a tool's slot:
//   if (toolTask->running()) return;  // before the dialog
//   ... dialog, checks and boxes ...
//   auto result = std::make_shared<fenktools::GeoResult>();
//   toolTask->start(tr("Doing this..."), [=] { *result = Compute(paths, layout); },
//                   [this, result] { show *result, or warn });
// Notes: a std::thread per task. Its end reaches the GUI thread as a byte on
// a pipe that a socket notifier watches there, then the thread is joined, so
// everything the worker wrote is seen by `done`, and the worker never calls
// into Qt (nothing of Qt is shared with it, not even a posted event).
#ifndef FENK_TOOLTASK_H
#define FENK_TOOLTASK_H

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <thread>

class QLabel;
class QMainWindow;
class QSocketNotifier;

class ToolTask : public QObject {
  Q_OBJECT

public:
  // The status text goes to `window`'s status bar; the task is its child.
  explicit ToolTask(QMainWindow *window);
  ~ToolTask() override;

  bool running() const { return running_; }
  // `status` is shown in the status bar until `done` has run.
  bool start(const QString &status, std::function<void()> work, std::function<void()> done);

  // For tests: runs on the worker before each work, so that a test can hold a
  // tool while it runs (a latch it releases) without any timing.
  void setWorkerGate(std::function<void()> gate) { gate_ = std::move(gate); }

signals:
  void runningChanged(bool running);
  void toolFinished();

private:
  void workerEnded();
  void wakeUp();  // on the GUI thread: the worker's byte has come

  QMainWindow *window_;
  QLabel *label_;
  int wake_[2] = {-1, -1};  // the pipe the worker ends with: read end, write end
  QSocketNotifier *wakeNotifier_ = nullptr;
  std::thread worker_;
  std::function<void()> done_;
  std::function<void()> gate_;
  std::string escaped_;  // written by the worker, read after the join
  bool failed_ = false;
  bool running_ = false;
};

#endif
