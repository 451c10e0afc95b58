// The enabling rule: a table of states and the actions they enable, checked on
// the rule itself and on the real main window.
#include <QSemaphore>
#include <QSignalSpy>

#include "fenkguiaccess.h"
#include "menurule.h"
#include "runs/runbatch.h"
#include "testsupport.h"
#include "toolwait.h"
#include "tools/tooltask.h"

using fenkshell::MenuEnables;
using fenkshell::MenuState;
using fenkshell::menuEnables;

Q_DECLARE_METATYPE(fenkshell::MenuState)

class MenuRuleTest : public QObject {
  Q_OBJECT

  static MenuState state(bool open, bool modified, bool modifying, bool summarizing, bool idle,
                         bool spatial, int runs, bool tool = false, bool submitting = false) {
    MenuState s;
    s.projectOpen = open;
    s.projectModified = modified;
    s.modifying = modifying;
    s.summarizing = summarizing;
    s.idle = idle;
    s.hasSpatialCoord = spatial;
    s.runCount = runs;
    s.toolRunning = tool;
    s.clusterSubmitting = submitting;
    return s;
  }

private slots:
  void rule_data() {
    QTest::addColumn<MenuState>("s");
    // enabled, in order: new/open/recent, close/run, save, modify, abort, summarize, quit, tools
    QTest::addColumn<QString>("expected");
    //                                          open  mod   modif summ  idle  spat  runs
    QTest::newRow("start-up") << state(false, false, false, false, true, false, 0) << "10000011";
    QTest::newRow("open, nothing changed") << state(true, false, false, false, true, false, 0) << "11000011";
    QTest::newRow("open and modified") << state(true, true, false, false, true, false, 0) << "11100011";
    QTest::newRow("with coordinates") << state(true, false, false, false, true, true, 0) << "11010011";
    QTest::newRow("with runs") << state(true, false, false, false, true, true, 2) << "11010111";
    QTest::newRow("summary shown") << state(true, false, false, true, true, true, 2) << "11010011";
    QTest::newRow("run going on") << state(true, true, false, false, false, true, 2) << "00001111";
    QTest::newRow("run going on, no runs yet") << state(true, false, false, false, false, true, 0) << "00001011";
    QTest::newRow("editor shown") << state(true, true, true, false, true, true, 2) << "00000001";
    QTest::newRow("no project, engine running") << state(false, false, false, false, false, false, 0) << "00000011";
    // A tool at work turns the tools off, and nothing else.
    QTest::newRow("tool running") << state(false, false, false, false, true, false, 0, true) << "10000010";
    // sbatch has not answered: the counter is held, no other batch starts.
    QTest::newRow("cluster submission") << state(true, false, false, false, true, true, 2, false, true) << "00010111";
    QTest::newRow("tool running beside a run") << state(true, true, false, false, false, true, 2, true) << "00001110";
  }
  void rule() {
    QFETCH(MenuState, s);
    QFETCH(QString, expected);
    const MenuEnables e = menuEnables(s);
    const QString got = QString("%1%2%3%4%5%6%7%8")
                            .arg(int(e.newOpenRecent)).arg(int(e.closeAndRun)).arg(int(e.save))
                            .arg(int(e.modify)).arg(int(e.abort)).arg(int(e.summarize)).arg(int(e.quit))
                            .arg(int(e.tools));
    QCOMPARE(got, expected);
  }

  void mainWindowFollowsTheRule_data() { rule_data(); }
  void mainWindowFollowsTheRule() {
    QFETCH(MenuState, s);
    QFETCH(QString, expected);
    ScriptedSeam seam;
    QSemaphore open;  // outlives the window, which waits for its worker
    FENKGUI w;
    const GateRelease release{open};
    FenkGuiTestAccess a{w};
    a.projectOpen() = s.projectOpen;
    a.projectModified() = s.projectModified;
    a.modifying() = s.modifying;
    a.summarizing() = s.summarizing;
    a.clusterSubmitting() = s.clusterSubmitting;
    w.runBatch()->recordState(s.idle ? QProcess::NotRunning : QProcess::Running);
    a.project().hasSpatialCoord = s.hasSpatialCoord;
    for (long long k = 0; k < s.runCount; ++k) a.project().runs << Run();
    // A tool held at work on its worker until the checks are done.
    ToolTask *task = w.findChild<ToolTask *>();
    task->setWorkerGate([&] { open.acquire(); });
    if (s.toolRunning) QVERIFY(task->start("held", [] {}, [] {}));
    a.updateMenus();
    auto on = [&](const char *name) { return a.action(name)->isEnabled(); };
    const bool newOpen = expected[0] == '1', closeRun = expected[1] == '1';
    QCOMPARE(on("newProjectAct"), newOpen);
    QCOMPARE(on("openProjectAct"), newOpen);
    // Quit stays available while an engine runs: it asks (Ctrl+Q did nothing).
    QCOMPARE(on("quitAct"), expected[6] == '1');
    for (int i = 0; i < 8; ++i)  // hidden actions always report disabled
      if (a.recent(i)->isVisible()) QCOMPARE(a.recent(i)->isEnabled(), newOpen);
    QCOMPARE(on("closeProjectAct"), closeRun);
    QCOMPARE(on("runAct"), closeRun);
    QCOMPARE(on("runOnClusterAct"), closeRun);
    QCOMPARE(on("saveProjectAct"), expected[2] == '1');
    QCOMPARE(on("modifyAct"), expected[3] == '1');
    QCOMPARE(on("abortAct"), expected[4] == '1');
    QCOMPARE(on("summarizeAct"), expected[5] == '1');
    // Always available: file viewers, view and help; the tools but while one works.
    for (const char *name : {"openDataAct", "openGraphAct", "openTextAct", "clearInfoWindowAct", "referenceAct",
                             "aboutAct"})
      QVERIFY2(on(name), name);
    for (const char *name : {"generateAct", "resampleAct", "computeGeoAct", "importAct"})
      QVERIFY2(on(name) == (expected[7] == '1'), name);
    // No document window: the Window actions are off.
    for (const char *name : {"closeAct", "closeAllAct", "tileAct", "cascadeAct", "arrangeAct", "nextAct", "previousAct"})
      QVERIFY2(!on(name), name);
    if (s.toolRunning) {
      QSignalSpy finished(task, &ToolTask::toolFinished);
      open.release();
      QVERIFY(finished.wait(60000));
      for (const char *name : {"generateAct", "resampleAct", "computeGeoAct", "importAct"}) QVERIFY2(on(name), name);
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void windowActionsNeedAnActiveWindow() {
    ScriptedSeam seam;
    QTemporaryDir dir;
    writeFile(dir.filePath("t.txt"), "1 2\n3 4\n");
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadData(dir.filePath("t.txt")));
    QVERIFY(a.workspace()->activeSubWindow());
    for (const char *name : {"closeAct", "closeAllAct", "tileAct", "cascadeAct", "arrangeAct", "nextAct", "previousAct"})
      QVERIFY2(a.action(name)->isEnabled(), name);
    a.workspace()->closeAllSubWindows();
    QCoreApplication::processEvents();
    QVERIFY(!a.action("closeAct")->isEnabled());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(MenuRuleTest)
#include "menurule_test.moc"
