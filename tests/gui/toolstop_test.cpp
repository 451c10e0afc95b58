// Quitting or closing the project while a tool works asks first: Yes cancels
// the tool and waits for it (the window used to hide while the process went
// on until the tool ended), No changes nothing.
#include <QSignalSpy>

#include "fenkguiaccess.h"
#include "testsupport.h"
#include "tools/tooltask.h"
#include "toolwait.h"

namespace {
// A tool's work that runs until it is cancelled (a regression hangs until the watchdog ends it).
struct EndlessTool {
  std::shared_ptr<std::atomic<bool>> sawCancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<bool> doneRan = std::make_shared<bool>(false);
  bool start(ToolTask *task) {
    return task->start(
        "Resampling loci...",
        [seen = sawCancel](const std::atomic<bool> &cancelled) {
          while (!cancelled.load()) QThread::msleep(1);
          *seen = true;
        },
        [ran = doneRan] { *ran = true; });
  }
};
}  // namespace

class ToolStopTest : public QObject {
  Q_OBJECT

private slots:
  void quitWhileAToolWorks_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes cancels and quits") << true;
    QTest::newRow("No keeps both") << false;
  }
  void quitWhileAToolWorks() {
    QFETCH(bool, yes);
    Watchdog watchdog(120);
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    ToolTask *task = toolTaskOf(a.action("quitAct"));
    EndlessTool tool;
    QVERIFY(tool.start(task));
    seam.expectQuestion("Resampling loci...\nThe tool is still working. Cancel it and quit?", yes);
    a.action("quitAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(w.isVisible(), !yes);
    QCOMPARE(task->working(), !yes);
    QCOMPARE(tool.sawCancel->load(), yes);
    if (!yes) {
      task->cancel();
      QVERIFY(waitForTool(task));
      QVERIFY(*tool.doneRan);
    }
    QVERIFY(!*tool.doneRan || !yes);  // a quit drops the completion
  }

  void closeProjectWhileAToolWorks_data() { quitWhileAToolWorks_data(); }
  void closeProjectWhileAToolWorks() {
    QFETCH(bool, yes);
    Watchdog watchdog(120);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.projectOpen() = true;  // nothing of it is read before it closes
    a.updateMenus();
    ToolTask *task = toolTaskOf(a.action("closeProjectAct"));
    EndlessTool tool;
    QVERIFY(tool.start(task));
    seam.expectQuestion("Resampling loci...\nThe tool is still working. Cancel it and close the project?", yes);
    a.action("closeProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(a.projectOpen(), !yes);
    if (!yes) {
      QVERIFY(task->working());
      task->cancel();
    }
    QVERIFY(waitForTool(task));
    QVERIFY(tool.sawCancel->load());
    QVERIFY(*tool.doneRan);  // tells what became of it
  }
};

FENK_GUI_TEST_MAIN(ToolStopTest)
#include "toolstop_test.moc"
