// The shell's commands as the user meets them: every action's text, shortcut,
// icon and status tip, and the order of the menus and the tool bars.
#include <QMenuBar>
#include <QToolBar>

#include "fenkguiaccess.h"
#include "testsupport.h"

namespace {
// Entries of a menu or tool bar: object names, "-" for a separator.
QStringList entries(const QList<QAction *> &actions) {
  QStringList list;
  // A separator that carries an object name is listed under that name. An ordinary action without
  // one gives an empty string, so an unnamed entry added to a menu or tool bar fails the
  // comparison.
  for (QAction *act : actions) list << (act->isSeparator() && act->objectName().isEmpty() ? "-" : act->objectName());
  return list;
}

// QIcon has no equality operator, so icons are compared by their pixels: both are rendered at the
// same requested size and QImage compares the results.
QImage picture(const QIcon &icon) { return icon.pixmap(32, 32).toImage(); }
}  // namespace

// Each test function builds its own FENKGUI, so a menu filled or changed in one cannot affect
// another.
class ActionsTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test pairs this function with actionTable by the _data suffix and runs that test once per
  // row. The column names and types must match the QFETCH lines there.
  void actionTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("tip");
    // The object name doubles as the row's label, so a failure names its action. An icon is given
    // by its bare name: "filedata" becomes ":/images/filedata.png", while "" becomes an empty
    // string, meaning that the action must have no icon.
    auto row = [](const char *name, const char *text, const char *shortcut, const char *icon,
                  const char *tip) {
      QTest::newRow(name) << name << text << shortcut << (*icon ? QString(":/images/") + icon + ".png" : QString())
                          << tip;
    };
    row("openDataAct", "Open &Data...", "Ctrl+D", "filedata", "Open FENK GUI data");
    row("newProjectAct", "&New Project...", "Ctrl+N", "filenew", "Create a new FENK GUI project");
    row("openProjectAct", "&Open Project...", "Ctrl+O", "fileopen", "Open an existing FENK GUI project");
    row("closeProjectAct", "&Close Project", "", "fileclose", "Close the opened FENK GUI project");
    row("saveProjectAct", "&Save Project", "Ctrl+S", "filesave", "Save the current FENK GUI project");
    row("openGraphAct", "Open &Graphical Results...", "Ctrl+G", "filegraph", "Open graphical FENK GUI results");
    row("openTextAct", "Open &Textual Results...", "Ctrl+T", "filetext", "Open textual FENK GUI results");
    row("quitAct", "&Quit", "Ctrl+Q", "filequit", "Quit FENK GUI");
    row("modifyAct", "&Modify Neighborhood System...", "Ctrl+M", "projectmodify", "Modify neighborhood system");
    row("runAct", "&Run...", "Ctrl+R", "projectrun", "Run FENK GUI project");
    row("runOnClusterAct", "Run on Cluster...", "", "projectrun", "Run a batch of FENK GUI runs on a SLURM cluster");
    row("abortAct", "&Abort...", "", "projectabort", "Abort running FENK GUI project");
    row("summarizeAct", "&Summarize Project Runs", "", "projectsummary", "Summarize FENK GUI project runs");
    row("generateAct", "&Generate Spatial Coordinates...", "", "toolsgenerate",
        "Generate spatial coordinates for individuals");
    row("computeGeoAct", "&Compute Geographic Distances", "", "toolsgeo",
        "Compute Pairwise Geographical Distances for individuals");
    row("resampleAct", "&Resample Loci...", "", "toolsresample", "Resample loci");
    row("importAct", "&Import Genotypes...", "", "toolsimport",
        "Import genotypes from a VCF or BCF file and a sample table");
    row("clearInfoWindowAct", "&Clear Information Window", "", "viewclear", "Clear information window");
    row("closeAct", "Cl&ose", "Ctrl+F4", "", "Close the active window");
    row("closeAllAct", "Close &All", "", "", "Close all the windows");
    row("tileAct", "&Tile", "", "", "Tile the windows");
    row("cascadeAct", "&Cascade", "", "", "Cascade the windows");
    row("arrangeAct", "Arrange &Icons", "", "", "Arrange the icons");
    row("nextAct", "Ne&xt", "Ctrl+F6", "", "Move the focus to the next window");
    row("previousAct", "Pre&vious", "Ctrl+Shift+F6", "", "Move the focus to the previous window");
    row("referenceAct", "&Reference Manual", "", "helpreference", "Open the reference manual");
    row("aboutAct", "&About...", "", "helpabout", "Show the About box of FENK GUI");
  }
  void actionTable() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, icon);
    QFETCH(QString, tip);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QAction *act = a.action(qPrintable(name));
    // QVERIFY leaves the function on failure, so a name that matches no action ends this row
    // before the pointer is used.
    QVERIFY(act);
    QCOMPARE(act->text(), text);
    // An empty text makes an empty key sequence, so rows with "" demand that the action has no
    // shortcut.
    QCOMPARE(act->shortcut(), QKeySequence(shortcut));
    QCOMPARE(act->statusTip(), tip);
    QVERIFY(!act->isCheckable());
    if (icon.isEmpty()) {
      QVERIFY(act->icon().isNull());
    } else {
      // Checked before the pictures: if the image were missing, both sides could render as null
      // images, which compare equal.
      QVERIFY(QFile::exists(icon));
      QVERIFY(!act->icon().isNull());
      QCOMPARE(picture(act->icon()), picture(QIcon(icon)));
    }
  }

  void menusInOrder() {
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QStringList titles;
    for (QAction *act : w.menuBar()->actions()) titles << (act->isSeparator() ? "-" : act->text());
    QCOMPARE(titles, QStringList({"&File", "&Project", "&Tools", "&View", "&Window", "-", "&Help"}));
    // The index counts the menu bar's separator too: "&Window" is 4, the separator is 5 and has no
    // menu, and "&Help" is 6.
    auto menu = [&](int k) { return w.menuBar()->actions().at(k)->menu(); };
    QStringList file = {"openDataAct", "-", "newProjectAct", "openProjectAct", "closeProjectAct",
                        "saveProjectAct", "-", "openGraphAct", "openTextAct", "-"};
    // The recent project entries recentProjectAct0 to recentProjectAct7 must be in the menu from
    // the start. actions() also returns hidden actions, so their visibility does not matter here.
    for (int i = 0; i < 8; ++i) file << QStringLiteral("recentProjectAct%1").arg(i);
    file << "-" << "quitAct";
    QCOMPARE(entries(menu(0)->actions()), file);
    QCOMPARE(entries(menu(1)->actions()),
             QStringList({"modifyAct", "-", "runAct", "runOnClusterAct", "abortAct", "summarizeAct"}));
    // The two separators in a row are both expected: actions() lists each one, although a QMenu by
    // default draws neighbours as one.
    QCOMPARE(entries(menu(2)->actions()),
             QStringList({"generateAct", "-", "resampleAct", "-", "-", "computeGeoAct", "-", "importAct"}));
    QCOMPARE(entries(menu(3)->actions()), QStringList({"clearInfoWindowAct"}));
    QVERIFY(menu(4)->actions().isEmpty());  // filled when it is first shown
    QCOMPARE(entries(menu(6)->actions()), QStringList({"referenceAct", "-", "aboutAct"}));
    // The menu is never shown in this test, so it is filled by a direct call. The expected list
    // ends in a separator with no window entries after it.
    a.updateWindowMenu();
    QCOMPARE(entries(menu(4)->actions()),
             QStringList({"closeAct", "closeAllAct", "-", "tileAct", "cascadeAct", "arrangeAct", "-",
                          "nextAct", "previousAct", "-"}));
  }

  void toolBarsInOrder() {
    FENKGUI w;
    QStringList titles;
    QList<QStringList> contents;
    // The bars come in the order of the window's child list, not by their place on the screen.
    // Tool bars nested in other child widgets are left out.
    for (QToolBar *bar : w.findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
      titles << bar->windowTitle();
      contents << entries(bar->actions());
    }
    // Comparing the titles first also fixes the number of bars at five, so the at(0) to at(4)
    // calls below stay in range.
    QCOMPARE(titles, QStringList({"File", "Project", "Tools", "View", "Help"}));
    QCOMPARE(contents.at(0), QStringList({"openDataAct", "-", "newProjectAct", "openProjectAct",
                                          "closeProjectAct", "saveProjectAct", "-", "openGraphAct",
                                          "openTextAct", "-", "quitAct"}));
    // Unlike the Project menu, this bar has neither runOnClusterAct nor a separator.
    QCOMPARE(contents.at(1), QStringList({"modifyAct", "runAct", "abortAct", "summarizeAct"}));
    QCOMPARE(contents.at(2), QStringList({"generateAct", "resampleAct", "computeGeoAct", "importAct"}));
    QCOMPARE(contents.at(3), QStringList({"clearInfoWindowAct"}));
    QCOMPARE(contents.at(4), QStringList({"referenceAct", "-", "aboutAct"}));
  }
};

FENK_GUI_TEST_MAIN(ActionsTest)
#include "actions_test.moc"
