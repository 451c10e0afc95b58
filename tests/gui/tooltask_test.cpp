// The tools' task runner on its own: the completion on the GUI thread after
// the work, and the work that throws (the user is told, the completion does
// not run, the runner is free again); Cancel, a child process, a completion
// held while a dialog is open, and abandoning a task.
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>
#include <new>
#include <stdexcept>
#include <system_error>

#include "testsupport.h"
#include "tools/tooltask.h"
#include "toolwait.h"

namespace {
QPushButton *cancelButton(QMainWindow &w) { return w.statusBar()->findChild<QPushButton *>("toolCancelButton"); }
}  // namespace

class ToolTaskTest : public QObject {
  Q_OBJECT

private slots:
  void doneRunsOnTheGuiThreadAfterTheWork() {
    ScriptedSeam seam;
    QMainWindow window;
    ToolTask task(&window);
    QThread *workThread = nullptr;
    int value = 0;
    bool doneSawValue = false, doneOnGui = false, runningInDone = false;
    QSignalSpy finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.start(
        "working",
        [&] {
          workThread = QThread::currentThread();
          value = 42;
        },
        [&] {
          doneSawValue = value == 42;
          doneOnGui = QThread::currentThread() == window.thread();
          runningInDone = task.running();
        }));
    QVERIFY(finished.wait(60000));
    QVERIFY(workThread && workThread != window.thread());
    QVERIFY(doneSawValue && doneOnGui && runningInDone);
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void workThatThrows_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no memory") << 0 << "Not enough memory.";
    QTest::newRow("an error with its text") << 1 << "the reader broke";
  }
  void workThatThrows() {
    QFETCH(int, kind);
    QFETCH(QString, warning);
    ScriptedSeam seam;
    QMainWindow window;
    ToolTask task(&window);
    bool doneRan = false;
    seam.expectWarning(warning);
    QSignalSpy finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.start(
        "working",
        [kind] {
          if (kind == 0) throw std::bad_alloc();
          throw std::runtime_error("the reader broke");
        },
        [&] { doneRan = true; }));
    QVERIFY(finished.wait(60000));
    QVERIFY(!doneRan);
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(task.start("again", [] {}, [] {}));  // free for the next tool
    QVERIFY(finished.wait(60000));
  }

  // A thread that cannot be made (std::system_error, std::bad_alloc for its
  // state): the tool runs on the GUI thread instead and the runner is free
  // again; the exception used to escape start() with the tools disabled.
  void threadThatCannotBeMade_data() {
    QTest::addColumn<bool>("noMemory");
    QTest::newRow("system_error") << false;
    QTest::newRow("bad_alloc") << true;
  }
  void threadThatCannotBeMade() {
    QFETCH(bool, noMemory);
    ScriptedSeam seam;
    QMainWindow window;
    ToolTask task(&window);
    task.setThreadHook([noMemory] {
      if (noMemory) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    QThread *workThread = nullptr;
    bool doneRan = false;
    QSignalSpy finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.start("working", [&] { workThread = QThread::currentThread(); }, [&] { doneRan = true; }));
    QVERIFY(finished.count() == 1 || finished.wait(60000));
    QCOMPARE(workThread, window.thread());
    QVERIFY(doneRan);
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Cancel in the status bar raises the flag the work polls; the completion
  // runs and reads the work's own answer. The button shows only while the
  // work runs.
  void cancelStopsTheWorkBetweenSteps() {
    Watchdog watchdog(120);
    ScriptedSeam seam;
    QSemaphore open;
    QMainWindow window;
    ToolTask task(&window);
    const GateRelease release{open};
    task.setWorkerGate([&] { open.acquire(); });
    QPushButton *cancel = cancelButton(window);
    QVERIFY(cancel && cancel->isHidden());
    auto steps = std::make_shared<long long>(0);
    bool doneSawStop = false;
    QSignalSpy finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.start(
        "working",
        [steps](const std::atomic<bool> &cancelled) {
          // Stands for rows: endless unless cancelled (the watchdog ends a regression).
          while (!cancelled.load()) ++*steps;
        },
        [&] { doneSawStop = true; }));
    QVERIFY(task.working());
    QVERIFY(!cancel->isHidden() && cancel->isEnabled());
    cancel->click();
    QVERIFY(!cancel->isEnabled());
    open.release();
    QVERIFY(finished.wait(60000));
    QVERIFY(doneSawStop);
    QCOMPARE(*steps, 0LL);  // the flag was up before the first step
    QVERIFY(cancel->isHidden());
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A child process: its status and output, a program that cannot start, and
  // one cancelled (killed; its leftovers hook runs with its pid).
  void childProcess_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("cancelIt");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("exits") << "/bin/sh" << QStringList{"-c", "echo said; echo refused >&2; exit 3"} << false
                           << int(ToolTask::ProcessEnd::Exited) << 3 << QByteArray("said\n")
                           << QByteArray("refused\n");
    QTest::newRow("cannot start") << "/nonexistent/fenkimport" << QStringList() << false
                                  << int(ToolTask::ProcessEnd::FailedToStart) << 0 << QByteArray() << QByteArray();
    QTest::newRow("cancelled") << "/bin/sleep" << QStringList{"600"} << true << int(ToolTask::ProcessEnd::Crashed)
                               << -1 << QByteArray() << QByteArray();
  }
  void childProcess() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, cancelIt);
    QFETCH(int, kind);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    Watchdog watchdog(120);
    ScriptedSeam seam;
    QMainWindow window;
    ToolTask task(&window);
    ToolTask::ProcessEnd end;
    bool doneRan = false;
    qint64 leftoverPid = 0;
    QSignalSpy finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.startProcess(
        "working", program, arguments,
        [&](const ToolTask::ProcessEnd &e) {
          doneRan = true;
          end = e;
        },
        [&](qint64 pid) { leftoverPid = pid; }));
    QVERIFY(task.running());
    if (cancelIt) {
      QVERIFY(task.working());
      cancelButton(window)->click();
    }
    QVERIFY(finished.wait(60000));
    QVERIFY(doneRan);
    QCOMPARE(int(end.kind), kind);
    QCOMPARE(end.cancelled, cancelIt);
    if (exitCode >= 0) QCOMPARE(end.exitCode, exitCode);
    QCOMPARE(end.out, out);
    QCOMPARE(end.err, err);
    QCOMPARE(end.error.isEmpty(), kind != int(ToolTask::ProcessEnd::FailedToStart));
    QCOMPARE(leftoverPid > 0, cancelIt);
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A tool that ends while a modal dialog is open completes only once the
  // dialog has closed: its boxes and forms would come on top of the dialog,
  // inside the dialog's own event loop (an import ending while the New
  // Project form was open opened a second form over it).
  void completionWaitsForTheOpenDialog() {
    Watchdog watchdog(120);
    ScriptedSeam seam;
    QSemaphore open;
    QMainWindow window;
    ToolTask task(&window);
    const GateRelease release{open};
    task.setWorkerGate([&] { open.acquire(); });
    bool doneRan = false;
    QSignalSpy ended(&task, &ToolTask::workEnded), finished(&task, &ToolTask::toolFinished);
    QVERIFY(task.start("working", [] {}, [&] { doneRan = true; }));
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QApplication::activeModalWidget() == &dialog);
    open.release();
    QVERIFY(ended.wait(60000));
    QVERIFY(!task.working());
    // Several retries pass; the verdict does not depend on how many.
    QTest::qWait(5 * ToolTask::kHoldRetryMs);
    QVERIFY(!doneRan);
    QVERIFY(task.running());  // the tools stay off until it has run
    dialog.close();
    QVERIFY(finished.wait(60000));
    QVERIFY(doneRan);
    QVERIFY(!task.running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Abandoning (quit, close project): the work is cancelled and waited for,
  // the completion never runs, a process's leftovers go at once.
  void abandonCancelsWaitsAndDropsTheCompletion() {
    Watchdog watchdog(120);
    ScriptedSeam seam;
    QMainWindow window;
    ToolTask task(&window);
    bool doneRan = false, sawCancel = false;
    QVERIFY(task.start(
        "working",
        [&sawCancel](const std::atomic<bool> &cancelled) {
          while (!cancelled.load()) QThread::yieldCurrentThread();
          sawCancel = true;
        },
        [&] { doneRan = true; }));
    task.abandon();
    QVERIFY(sawCancel);
    QVERIFY(!task.running());

    qint64 leftoverPid = 0;
    QVERIFY(task.startProcess(
        "working", "/bin/sleep", {"600"}, [&](const ToolTask::ProcessEnd &) { doneRan = true; },
        [&](qint64 pid) { leftoverPid = pid; }));
    QVERIFY(task.working());
    task.abandon();
    QVERIFY(leftoverPid > 0);
    QVERIFY(!task.running());
    QCoreApplication::processEvents();
    QVERIFY(!doneRan);
    QVERIFY(task.start("again", [] {}, [&] { doneRan = true; }));  // free for the next tool
    QVERIFY(waitForTool(&task));
    QVERIFY(doneRan);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(ToolTaskTest)
#include "tooltask_test.moc"
