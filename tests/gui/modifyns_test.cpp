// The neighbourhood editor: choosing an individual, moving neighbours and
// candidates, Apply, OK and Cancel; the Voronoi file and the picture follow.
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include "Voronoi.h"
#include "fenkguiaccess.h"
#include "filesizelimit.h"
#include "project.h"
#include "testsupport.h"

using namespace fenkvoronoi;

namespace {
typedef std::vector<std::vector<int>> System;

// Set in the child process that checks the editor on one screen size.
const char *const kScreenCheck = "FENK_EDITOR_SCREEN_CHECK";

// Sites on a jittered grid, so that every cell has a few neighbours.
std::vector<SPoint> sites(int n) {
  std::vector<SPoint> points(static_cast<size_t>(n));
  const int side = int(std::ceil(std::sqrt(double(n))));
  for (int i = 0; i < n; ++i) {
    points[size_t(i)].m_psXY.m_dX = (i % side) * 10.0 + ((i * 7) % 5) * 0.7;
    points[size_t(i)].m_psXY.m_dY = (i / side) * 10.0 + ((i * 3) % 4) * 0.9;
    points[size_t(i)].m_nIndex = i;
  }
  return points;
}

System makeVoronoiFile(int n, const QString &file) {
  std::vector<SPoint> points = sites(n);
  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  System ns;
  CVoronoi::GetVoronoi(points, keep, minMax, scale, edges);
  CVoronoi::GetNeighborhoodSystem(n, edges, ns);
  CVoronoi::SaveVoronoi(points, keep, minMax, scale, edges, ns, file.toStdString());
  return ns;
}

System loadSystem(const QString &file) {
  std::vector<SPoint> points;
  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  System ns;
  CVoronoi::LoadVoronoi(points, keep, minMax, scale, edges, ns, file.toStdString());
  return ns;
}

QByteArray bytes(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList items(QListWidget *list) {
  QStringList out;
  for (int k = 0; k < list->count(); ++k) out << list->item(k)->text();
  return out;
}

QString label(int index, int width) { return QString::number(index + 1).rightJustified(width, '0'); }

void select(QListWidget *list, const QString &text) {
  list->clearSelection();
  const auto found = list->findItems(text, Qt::MatchExactly);
  QVERIFY(found.size() == 1);
  found.first()->setSelected(true);
}

// A project of 12 individuals on the grid of sites(), with coordinates, in P.
bool writeGridProject(const QString &P) {
  QByteArray data;
  const std::vector<SPoint> points = sites(12);
  for (int i = 0; i < 12; ++i)
    data += QStringLiteral("id%1 %2 %3 1 2\n").arg(i).arg(points[size_t(i)].m_psXY.m_dX).arg(points[size_t(i)].m_psXY.m_dY).toUtf8();
  writeFile(P + "/pop.txt", data);
  Project p;
  p.data = "pop.txt";
  p.N = "12";
  p.D = "0";
  p.A = "1";
  p.L = "2";
  p.C = "1";
  p.R = "0";
  p.nQualVar = p.nQuantVar = "0";
  p.hasSpatialCoord = true;
  nameDataFiles(p);
  return writeProjectFile(P + "/study.tp", p, {});
}

bool symmetric(const System &ns) {
  for (size_t i = 0; i < ns.size(); ++i)
    for (int k : ns[i])
      if (std::count(ns[size_t(k)].begin(), ns[size_t(k)].end(), int(i)) == 0) return false;
  return true;
}
}  // namespace

typedef FenkGuiTestAccess A;

namespace {
// An edit to apply: every neighbour of individual `index` goes.
void removeAllNeighboursOf(ModifyNSDialog &editor, int index) {
  editor.itemActivated(index);
  A::neighbours(&editor)->selectAll();
  A::n2r(&editor)->click();
  A::applyButton(&editor)->click();
}
}  // namespace

class ModifyNSTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private slots:
  void numbersArePaddedToTheWidthOfN_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("9") << 9 << "1" << "9";
    QTest::newRow("10") << 10 << "01" << "10";
    QTest::newRow("99") << 99 << "01" << "99";
    QTest::newRow("100") << 100 << "001" << "100";
    QTest::newRow("1000") << 1000 << "0001" << "1000";
  }
  void numbersArePaddedToTheWidthOfN() {
    QFETCH(int, n);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QString file = dir.filePath(QStringLiteral("pad%1VC").arg(n));
    const System ns = makeVoronoiFile(n, file);
    ModifyNSDialog editor;
    editor.N = n;
    editor.c = file;
    editor.n = dir.filePath("padND.png");
    QVERIFY(editor.show());
    QCOMPARE(A::combo(&editor)->count(), n);
    QCOMPARE(A::combo(&editor)->itemText(0), first);
    QCOMPARE(A::combo(&editor)->itemText(n - 1), last);
    // Regression: the editor opened on the first individual with empty
    // lists, which read as an individual without neighbours. It opens with
    // that individual's lists.
    QCOMPARE(A::combo(&editor)->currentIndex(), 0);
    QStringList expected;
    for (int k : ns[0]) expected << label(k, first.size());
    expected.sort();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(items(A::neighbours(&editor)), expected);
    QCOMPARE(A::candidates(&editor)->count(), n - 1 - expected.size());
    QVERIFY(!items(A::candidates(&editor)).contains(first));
    QVERIFY(A::n2r(&editor)->isEnabled());
    QCOMPARE(A::c2a(&editor)->isEnabled(), n - 1 > expected.size());
    QVERIFY(!A::applyButton(&editor)->isEnabled());
    editor.close();
  }

  void removeAddApplyAndOk() {
    ScriptedSeam seam;
    const int n = 12, width = 2;
    const QString file = dir.filePath("editVC"), picture = dir.filePath("editND.png");
    const System original = makeVoronoiFile(n, file);
    QVERIFY(original.size() == size_t(n) && !original[2].empty());
    ModifyNSDialog editor;
    QSignalSpy modified(&editor, &ModifyNSDialog::modified);
    QSignalSpy finished(&editor, qOverload<>(&ModifyNSDialog::finished));
    editor.N = n;
    editor.c = file;
    editor.n = picture;
    QVERIFY(editor.show());
    editor.itemActivated(2);

    QStringList expected;
    for (int k : original[2]) expected << label(k, width);
    expected.sort();
    QCOMPARE(items(A::neighbours(&editor)), expected);
    const QStringList candidates = items(A::candidates(&editor));
    QVERIFY(!candidates.contains(label(2, width)));
    for (const QString &x : expected) QVERIFY(!candidates.contains(x));
    QCOMPARE(candidates.size() + expected.size() + 1, n);

    // Remove the first neighbour k and apply.
    const int k = expected.first().toInt() - 1;
    select(A::neighbours(&editor), label(k, width));
    A::n2r(&editor)->click();
    QCOMPARE(items(A::removals(&editor)), QStringList{label(k, width)});
    QVERIFY(A::applyButton(&editor)->isEnabled());
    A::applyButton(&editor)->click();
    const System &ns = A::system(&editor);
    QCOMPARE(std::count(ns[2].begin(), ns[2].end(), k), 0);
    QCOMPARE(std::count(ns[size_t(k)].begin(), ns[size_t(k)].end(), 2), 0);
    QVERIFY(items(A::candidates(&editor)).contains(label(k, width)));
    QVERIFY(!A::applyButton(&editor)->isEnabled());

    // Add a candidate c and press OK without Apply: OK applies it.
    const int c = candidates.first().toInt() - 1;
    select(A::candidates(&editor), label(c, width));
    A::c2a(&editor)->click();
    QFile::remove(picture);
    A::okButton(&editor)->click();
    QVERIFY(!editor.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(modified.count(), 1);
    QVERIFY(completeFile(picture));  // redrawn

    const System saved = loadSystem(file);
    QCOMPARE(saved.size(), size_t(n));
    QVERIFY(symmetric(saved));
    QCOMPARE(std::count(saved[2].begin(), saved[2].end(), k), 0);
    QCOMPARE(saved[2].back(), c);  // appended at the end
    QCOMPARE(saved[size_t(c)].back(), 2);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void cancelAndUnchangedOkWriteNothing() {
    ScriptedSeam seam;
    const int n = 9;
    const QString file = dir.filePath("cancelVC");
    const System original = makeVoronoiFile(n, file);
    const QByteArray before = bytes(file);
    ModifyNSDialog editor;
    QSignalSpy modified(&editor, &ModifyNSDialog::modified);
    editor.N = n;
    editor.c = file;
    editor.n = dir.filePath("cancelND.png");

    QVERIFY(editor.show());
    removeAllNeighboursOf(editor, 4);
    QVERIFY(A::system(&editor)[4].empty());
    A::cancelButton(&editor)->click();
    QVERIFY(!editor.isVisible());
    QCOMPARE(bytes(file), before);

    // Reopening shows the system of the file again.
    QVERIFY(editor.show());
    QCOMPARE(A::system(&editor), original);
    editor.itemActivated(4);
    editor.itemActivated(4);  // the individual already shown: nothing
    A::okButton(&editor)->click();
    QCOMPARE(bytes(file), before);
    QCOMPARE(modified.count(), 0);

    // Escape closes like Cancel.
    QVERIFY(editor.show());
    QSignalSpy finished(&editor, qOverload<>(&ModifyNSDialog::finished));
    QTest::keyClick(&editor, Qt::Key_Escape);
    QVERIFY(!editor.isVisible());
    QCOMPARE(finished.count(), 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void switchingWithPendingListsAsks() {
    ScriptedSeam seam;
    const int n = 9;
    const QString file = dir.filePath("askVC");
    const System original = makeVoronoiFile(n, file);
    ModifyNSDialog editor;
    editor.N = n;
    editor.c = file;
    editor.n = dir.filePath("askND.png");
    QVERIFY(editor.show());
    editor.itemActivated(0);
    A::neighbours(&editor)->item(0)->setSelected(true);
    A::n2r(&editor)->click();
    seam.expectQuestion("Neighborhood system changed!\nDo you want to apply your changes?", false);
    editor.itemActivated(1);
    QCOMPARE(A::system(&editor), original);  // dropped
    A::neighbours(&editor)->item(0)->setSelected(true);
    const int k = A::neighbours(&editor)->item(0)->text().toInt() - 1;
    A::n2r(&editor)->click();
    seam.expectQuestion("Neighborhood system changed!", true);
    editor.itemActivated(0);
    QCOMPARE(std::count(A::system(&editor)[1].begin(), A::system(&editor)[1].end(), k), 0);
    editor.itemActivated(3);  // nothing pending: no question
    editor.close();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: Apply disabled itself and Qt passed its focus on to Cancel,
  // an auto-default button; the next Enter cancelled and the applied edits
  // were silently lost.
  void enterAfterApplyKeepsTheEdits() {
    ScriptedSeam seam;
    const int n = 12;
    const QString file = dir.filePath("enterVC");
    makeVoronoiFile(n, file);
    ModifyNSDialog editor;
    QSignalSpy modified(&editor, &ModifyNSDialog::modified);
    QSignalSpy finished(&editor, qOverload<>(&ModifyNSDialog::finished));
    editor.N = n;
    editor.c = file;
    editor.n = dir.filePath("enterND.png");
    QVERIFY(editor.show());
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QVERIFY(A::okButton(&editor)->isDefault());
    QVERIFY(!A::cancelButton(&editor)->autoDefault());
    QVERIFY(!A::applyButton(&editor)->autoDefault());

    editor.itemActivated(2);
    const int k = A::neighbours(&editor)->item(0)->text().toInt() - 1;
    A::neighbours(&editor)->item(0)->setSelected(true);
    A::n2r(&editor)->click();
    QTest::mouseClick(A::applyButton(&editor), Qt::LeftButton);
    QVERIFY(!A::applyButton(&editor)->isEnabled());
    QVERIFY(QApplication::focusWidget() != A::cancelButton(&editor));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!editor.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(modified.count(), 1);  // closed by OK, which saved the edit
    const System saved = loadSystem(file);
    QCOMPARE(std::count(saved[2].begin(), saved[2].end(), k), 0);

    // Enter on a focused Cancel does nothing: the edits stay in the editor.
    QVERIFY(editor.show());
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    removeAllNeighboursOf(editor, 5);
    A::cancelButton(&editor)->setFocus();
    QTest::keyClick(A::cancelButton(&editor), Qt::Key_Return);
    QTest::keyClick(A::cancelButton(&editor), Qt::Key_Enter);
    QVERIFY(editor.isVisible());
    // Nor does Enter in a list press the default OK.
    A::candidates(&editor)->setFocus();
    QTest::keyClick(A::candidates(&editor), Qt::Key_Return);
    QVERIFY(editor.isVisible());
    QVERIFY(A::system(&editor)[5].empty());
    QCOMPARE(finished.count(), 1);
    editor.close();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a failed save on OK closed the editor and said nothing but a
  // line on standard error; the edits were lost.
  void failedSaveKeepsTheEditorOpen() {
    ScriptedSeam seam;
    const int n = 9;
    const QString file = dir.filePath("failVC"), picture = dir.filePath("failND.png");
    makeVoronoiFile(n, file);
    QVERIFY(writeFile(picture, "the old picture"));
    QVERIFY(writeFile(dir.filePath("plain"), "a file, not a folder"));
    ModifyNSDialog editor;
    QSignalSpy modified(&editor, &ModifyNSDialog::modified);
    QSignalSpy finished(&editor, qOverload<>(&ModifyNSDialog::finished));
    QSignalSpy failed(&editor, &ModifyNSDialog::saveFailed);
    editor.N = n;
    editor.c = file;
    editor.n = picture;
    QVERIFY(editor.show());
    removeAllNeighboursOf(editor, 4);

    // Also as root: a path whose parent is a regular file cannot be written.
    const QString unwritable = dir.filePath("plain/failVC");
    editor.c = unwritable;
    seam.expectWarning("Cannot save the neighborhood system:\nCannot open file");
    A::okButton(&editor)->click();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(editor.isVisible());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(modified.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains("plain/"));
    QVERIFY(editor.lastError().contains("Cannot open file"));
    QVERIFY(A::system(&editor)[4].empty());
    QCOMPARE(bytes(picture), QByteArray("the old picture"));  // not replaced alone
    QVERIFY(QDir(dir.path()).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden).isEmpty());

    // Once the file can be written, OK saves the same edits.
    editor.c = file;
    A::okButton(&editor)->click();
    QVERIFY(!editor.isVisible());
    QCOMPARE(modified.count(), 1);
    QVERIFY(loadSystem(file)[4].empty());
    QVERIFY(bytes(picture).startsWith("\x89PNG"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // On a full disk OK names the file that could not be written and the
  // system's reason; both old files stay whole, nothing half-written is left
  // and the editor keeps the edits. The picture is written first; the
  // Voronoi file of many individuals is larger than it.
  void fullDiskSaysWhichFileAndWhy_data() {
    QTest::addColumn<int>("individuals");
    QTest::addColumn<bool>("pictureFails");
    QTest::newRow("neighbourhood picture") << 9 << true;
    QTest::newRow("Voronoi file") << 3000 << false;
  }
  void fullDiskSaysWhichFileAndWhy() {
    QFETCH(int, individuals);
    QFETCH(bool, pictureFails);
    ScriptedSeam seam;
    const QString folder = dir.filePath(QStringLiteral("full%1").arg(individuals));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/fullVC", picture = folder + "/fullND.png";
    const System ns = makeVoronoiFile(individuals, file);
    {  // the picture as the editor draws it, for its size
      std::vector<SPoint> points;
      std::vector<bool> keep;
      std::vector<double> minMax, scale;
      std::vector<CEdge> edges;
      System loaded;
      QVERIFY(CVoronoi::LoadVoronoi(points, keep, minMax, scale, edges, loaded, file.toStdString()));
      QVERIFY(CVoronoi::DrawNeighborhoodSystem(points, scale, loaded, true, picture.toStdString()));
    }
    const QByteArray oldFile = bytes(file), oldPicture = bytes(picture);
    rlim_t limit = 0;
    if (!pictureFails) {
      QVERIFY2(oldFile.size() > oldPicture.size() + oldPicture.size() / 10, "no limit between the files");
      limit = rlim_t(oldFile.size() + oldPicture.size()) / 2;
    }
    ModifyNSDialog editor;
    QSignalSpy failed(&editor, &ModifyNSDialog::saveFailed);
    editor.N = individuals;
    editor.c = file;
    editor.n = picture;
    QVERIFY(editor.show());
    removeAllNeighboursOf(editor, 0);
    const QString failing = pictureFails ? picture : file;
    seam.expectWarning("Cannot save the neighborhood system:\nCannot write file " + failing + ": ");
    {
      FileSizeLimit full(limit);
      QVERIFY(full.active());
      A::okButton(&editor)->click();
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY2(editor.lastError().contains("File too large"), qPrintable(editor.lastError()));
    QCOMPARE(failed.count(), 1);
    QVERIFY(editor.isVisible());
    QVERIFY(A::system(&editor)[0].empty());
    QVERIFY(bytes(file) == oldFile);
    QVERIFY(bytes(picture) == oldPicture);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"fullND.png", "fullVC"}));
    editor.close();
    QCOMPARE(loadSystem(file), ns);
  }

  void mainWindowShowsWhyTheEditsWereNotSaved() {
    ScriptedSeam seam;
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString P = QFileInfo(dir.path()).canonicalFilePath() + "/saveproj";
    QVERIFY(QDir().mkpath(P));
    QVERIFY(writeGridProject(P));
    FENKGUI w;
    w.show();
    A a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    a.updateMenus();
    a.action("modifyAct")->trigger();
    ModifyNSDialog *editor = a.editor();
    QVERIFY(editor->isVisible());
    editor->itemActivated(0);
    A::neighbours(editor)->item(0)->setSelected(true);
    A::n2r(editor)->click();
    QVERIFY(writeFile(P + "/plain", "x"));
    editor->c = P + "/plain/pop.txtVC";
    seam.expectWarning("Cannot save the neighborhood system");
    A::okButton(editor)->click();
    QVERIFY(editor->isVisible());
    QVERIFY(a.modifying());
    QVERIFY(a.info()->toPlainText().contains("Cannot open file " + P + "/plain/"));
    QVERIFY(a.info()->toPlainText().contains("The neighborhood system was not saved."));
    editor->close();
    QVERIFY(!a.modifying());
    QDir::setCurrent(cwd);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // The picture being edited stays in sight: with room in the workspace the
  // editor opens beside it; without, it opens over the main window as before.
  void editorOpensBesideThePicture() {
    ScriptedSeam seam;
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString P = QFileInfo(dir.path()).canonicalFilePath() + "/besideproj";
    QVERIFY(QDir().mkpath(P));
    QVERIFY(writeGridProject(P));
    FENKGUI w;
    w.resize(1900, 1050);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    A a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    a.updateMenus();
    auto global = [](QWidget *x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
    a.action("modifyAct")->trigger();
    ModifyNSDialog *editor = a.editor();
    QVERIFY(editor->isVisible());
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    GraphWindow *picture = a.windows<GraphWindow>().first();
    const QRect shown = global(picture->widget()).intersected(global(picture->viewport()));
    QVERIFY(!shown.isEmpty());
    QVERIFY2(!editor->frameGeometry().intersects(shown), "the editor covers the picture");
    QVERIFY(global(a.workspace()->viewport()).contains(editor->frameGeometry()));
    QCOMPARE(A::combo(editor)->currentText(), QString("01"));
    QVERIFY(A::neighbours(editor)->count() > 0);
    editor->close();

    // A workspace smaller than the picture: the editor opens over the main
    // window again.
    w.resize(800, 700);
    QTRY_COMPARE(w.width(), 800);
    a.action("modifyAct")->trigger();
    QVERIFY(editor->isVisible());
    QVERIFY(w.frameGeometry().contains(editor->frameGeometry()));
    editor->close();
    QDir::setCurrent(cwd);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }


  // Regression: on screens 1600 and 1920 wide the editor opened two thirds
  // of the screen wide, too wide for the room beside the picture, and the
  // workspace was too low for it below: it stayed over the lower half of the
  // picture. Each screen is the offscreen screen of a child process (the
  // editor's first size follows the screen, not the main window), its main
  // window maximised, with the example data.
  void editorBesideThePictureOnCommonScreens_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("beside");
    QTest::newRow("1600x1000") << QSize(1600, 1000) << true;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << true;
    QTest::newRow("2560x1440") << QSize(2560, 1440) << true;
    QTest::newRow("1024x768, too small for both") << QSize(1024, 768) << false;
  }
  void editorBesideThePictureOnCommonScreens() {
    QFETCH(QSize, screen);
    QFETCH(bool, beside);
    const QString config = dir.filePath("screen.json");
    QVERIFY(writeFile(config, QStringLiteral("{\"screens\": [{\"name\": \"S\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                             "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                                  .arg(screen.width())
                                  .arg(screen.height())
                                  .toUtf8()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    env.insert(kScreenCheck, QStringLiteral("%1x%2 %3").arg(screen.width()).arg(screen.height()).arg(beside));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
  }

  void unusableFilesAreRefused() {
    const QString file = dir.filePath("refuseVC");
    makeVoronoiFile(9, file);
    ModifyNSDialog editor;
    editor.N = 10;  // one list short
    editor.c = file;
    QVERIFY(!editor.show());
    QVERIFY(!editor.isVisible());
    editor.N = 9;
    editor.c = dir.filePath("absentVC");
    QVERIFY(!editor.show());
    QVERIFY(!editor.isVisible());
  }

  void mainWindowReloadsThePictureThroughALink() {
    ScriptedSeam seam;
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString P = QFileInfo(dir.path()).canonicalFilePath() + "/proj";
    QVERIFY(QDir().mkpath(P));
    QVERIFY(QFile::link(P, dir.path() + "/plink"));
    QVERIFY(writeGridProject(P));

    FENKGUI w;
    w.show();
    A a{w};
    QVERIFY(a.loadProject(dir.path() + "/plink/study.tp"));
    a.updateMenus();
    QVERIFY(a.action("modifyAct")->isEnabled());
    a.action("modifyAct")->trigger();
    ModifyNSDialog *editor = a.editor();
    QVERIFY(editor->isVisible());
    QVERIFY(a.modifying());
    QVERIFY(!a.action("modifyAct")->isEnabled());
    QVERIFY(!a.action("quitAct")->isEnabled());
    QVERIFY(completeFile(P + "/pop.txtVC"));
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QPointer<GraphWindow> before = a.windows<GraphWindow>().first();
    QCOMPARE(before->currentFile(), P + "/pop.txtND.png");

    editor->itemActivated(0);
    A::neighbours(editor)->item(0)->setSelected(true);
    A::n2r(editor)->click();
    A::okButton(editor)->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a.modifying());
    QVERIFY(a.action("modifyAct")->isEnabled());
    QVERIFY(before.isNull());  // closed and opened again
    const auto graphs = a.windows<GraphWindow>();
    QCOMPARE(graphs.size(), 1);
    QCOMPARE(graphs.first()->currentFile(), P + "/pop.txtND.png");

    // A Voronoi file with the wrong number of lists: the editor is not shown.
    makeVoronoiFile(9, P + "/pop.txtVC");
    a.action("modifyAct")->trigger();
    QVERIFY(!editor->isVisible());
    QVERIFY(!a.modifying());
    QVERIFY(a.info()->toPlainText().contains("Cannot modify neighborhood system!"));
    QVERIFY(a.info()->toPlainText().contains("does not hold one neighbor list for each of the 12 individuals"));
    QDir::setCurrent(cwd);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

// Run in the child process of editorBesideThePictureOnCommonScreens: the
// maximised main window on the screen the parent chose, the example data's
// neighbourhood picture and the editor.
class EditorOnScreenCheck : public QObject {
  Q_OBJECT
private slots:
  void editorAndPicture() {
    const QStringList setting = qEnvironmentVariable(kScreenCheck).split(' ');
    QCOMPARE(setting.size(), 2);
    const bool beside = setting[1] == "1";
    const QStringList wh = setting[0].split('x');
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(wh[0].toInt(), wh[1].toInt()));
    ScriptedSeam seam;
    QTemporaryDir work, dir;
    QDir::setCurrent(work.path());
    const QString P = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QFile::copy(QStringLiteral(FENK_SOURCE_DIR) + "/examples/example.txt", P + "/example.txt"));
    Project p;  // as examples/README.md describes the file
    p.data = "example.txt";
    p.N = "40";
    p.D = "0";
    p.A = "2";
    p.L = "8";
    p.C = "0";
    p.R = "0";
    p.nQualVar = "1";
    p.nQuantVar = "1";
    p.hasSpatialCoord = true;
    nameDataFiles(p);
    QVERIFY(writeProjectFile(P + "/study.tp", p, {}));
    FENKGUI w;
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    A a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    a.updateMenus();
    a.action("modifyAct")->trigger();
    ModifyNSDialog *editor = a.editor();
    QVERIFY(editor->isVisible());
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    GraphWindow *picture = a.windows<GraphWindow>().first();
    auto global = [](QWidget *x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
    const QRect shown = global(picture->widget()).intersected(global(picture->viewport()));
    const QRect frame = editor->frameGeometry();
    const QString where = QStringLiteral("picture shown at (%1,%2 %3x%4), editor at (%5,%6 %7x%8)")
                              .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                              .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    if (beside) {
      QCOMPARE(shown.size(), picture->widget()->size());  // the whole picture
      QVERIFY2(!frame.intersects(shown), qPrintable(where));
      QVERIFY2(global(a.workspace()->viewport()).contains(frame), qPrintable(where));
      // Still the whole editor: every list and button is there.
      QVERIFY(editor->width() >= editor->minimumSizeHint().width());
      QVERIFY(A::neighbours(editor)->isVisible());
      QVERIFY(A::okButton(editor)->isVisible());
    } else {
      // No room: it opens over the main window, as it always has.
      QVERIFY2(w.frameGeometry().contains(frame), qPrintable(where));
    }
    editor->close();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

int main(int argc, char **argv) {
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kScreenCheck)) {
    EditorOnScreenCheck check;
    return QTest::qExec(&check, argc, argv);
  }
  ModifyNSTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "modifyns_test.moc"
