// The enabling rule: a table of states and the actions they enable, checked on
// the rule itself and on the real main window.
#include "fenkguiaccess.h"
#include "menurule.h"
#include "runs/runbatch.h"
#include "testsupport.h"

using fenkshell::MenuEnables;
using fenkshell::MenuState;
using fenkshell::menuEnables;

Q_DECLARE_METATYPE(fenkshell::MenuState)

class MenuRuleTest : public QObject {
  Q_OBJECT

  static MenuState state(bool open, bool modified, bool modifying, bool summarizing, bool idle,
                         bool spatial, int runs) {
    MenuState s;
    s.projectOpen = open;
    s.projectModified = modified;
    s.modifying = modifying;
    s.summarizing = summarizing;
    s.idle = idle;
    s.hasSpatialCoord = spatial;
    s.runCount = runs;
    return s;
  }

private slots:
  void rule_data() {
    QTest::addColumn<MenuState>("s");
    // enabled, in order: new/open/recent, close/run, save, modify, abort, summarize, quit
    QTest::addColumn<QString>("expected");
    //                                          open  mod   modif summ  idle  spat  runs
    QTest::newRow("start-up") << state(false, false, false, false, true, false, 0) << "1000001";
    QTest::newRow("open, nothing changed") << state(true, false, false, false, true, false, 0) << "1100001";
    QTest::newRow("open and modified") << state(true, true, false, false, true, false, 0) << "1110001";
    QTest::newRow("with coordinates") << state(true, false, false, false, true, true, 0) << "1101001";
    QTest::newRow("with runs") << state(true, false, false, false, true, true, 2) << "1101011";
    QTest::newRow("summary shown") << state(true, false, false, true, true, true, 2) << "1101001";
    QTest::newRow("run going on") << state(true, true, false, false, false, true, 2) << "0000111";
    QTest::newRow("run going on, no runs yet") << state(true, false, false, false, false, true, 0) << "0000101";
    QTest::newRow("editor shown") << state(true, true, true, false, true, true, 2) << "0000000";
    QTest::newRow("no project, engine running") << state(false, false, false, false, false, false, 0) << "0000001";
  }
  void rule() {
    QFETCH(MenuState, s);
    QFETCH(QString, expected);
    const MenuEnables e = menuEnables(s);
    const QString got = QString("%1%2%3%4%5%6%7")
                            .arg(int(e.newOpenRecent)).arg(int(e.closeAndRun)).arg(int(e.save))
                            .arg(int(e.modify)).arg(int(e.abort)).arg(int(e.summarize)).arg(int(e.quit));
    QCOMPARE(got, expected);
  }

  void mainWindowFollowsTheRule_data() { rule_data(); }
  void mainWindowFollowsTheRule() {
    QFETCH(MenuState, s);
    QFETCH(QString, expected);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.projectOpen() = s.projectOpen;
    a.projectModified() = s.projectModified;
    a.modifying() = s.modifying;
    a.summarizing() = s.summarizing;
    w.runBatch()->recordState(s.idle ? QProcess::NotRunning : QProcess::Running);
    a.project().hasSpatialCoord = s.hasSpatialCoord;
    for (long long k = 0; k < s.runCount; ++k) a.project().runs << Run();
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
    QCOMPARE(on("saveProjectAct"), expected[2] == '1');
    QCOMPARE(on("modifyAct"), expected[3] == '1');
    QCOMPARE(on("abortAct"), expected[4] == '1');
    QCOMPARE(on("summarizeAct"), expected[5] == '1');
    // Always available: file viewers, tools, view and help.
    for (const char *name : {"openDataAct", "openGraphAct", "openTextAct", "generateAct", "resampleAct",
                             "computeGeoAct", "clearInfoWindowAct", "referenceAct", "aboutAct"})
      QVERIFY2(on(name), name);
    // No document window: the Window actions are off.
    for (const char *name : {"closeAct", "closeAllAct", "tileAct", "cascadeAct", "arrangeAct", "nextAct", "previousAct"})
      QVERIFY2(!on(name), name);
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
