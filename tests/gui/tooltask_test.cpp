// The tools' task runner on its own: the completion on the GUI thread after
// the work, and the work that throws (the user is told, the completion does
// not run, the runner is free again).
#include <QMainWindow>
#include <QSignalSpy>
#include <QThread>
#include <new>
#include <stdexcept>

#include "testsupport.h"
#include "tools/tooltask.h"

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
};

FENK_GUI_TEST_MAIN(ToolTaskTest)
#include "tooltask_test.moc"
