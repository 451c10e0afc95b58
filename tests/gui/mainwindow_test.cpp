// Scenarios on the real main window: start-up, creating, saving, closing and
// reopening projects, deleting runs, quitting while an engine runs, help.
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>

#include "fenkguiaccess.h"
#include "filesizelimit.h"
#include "newprojectdialog.h"
#include "runs/runbatch.h"
#include "testsupport.h"

namespace {
// Three diploid individuals, two loci, one extra column, no coordinates.
const char *const plainData = "a 1 2\na 1 1\nb 2 2\nb 2 1\nc 1 1\nc 2 2\n";
// Eight individuals in the one-row layout, coordinates, two diploid loci.
const char *const spatialData =
    "i1 0 0 1 2 1 1\n"
    "i2 10 1 2 2 1 2\n"
    "i3 20 0 1 1 2 2\n"
    "i4 5 9 1 2 2 2\n"
    "i5 15 10 2 2 1 1\n"
    "i6 0 20 1 1 1 2\n"
    "i7 10 19 2 1 2 1\n"
    "i8 20 21 1 2 1 2\n";

// n individuals of spatialData's layout on a jittered grid.
QByteArray manyIndividuals(int n) {
  QByteArray data;
  for (int i = 0; i < n; ++i)
    data += QStringLiteral("i%1 %2 %3 1 2 1 1\n")
                .arg(i + 1)
                .arg((i % 50) * 10 + (i * 7) % 5)
                .arg((i / 50) * 10 + (i * 3) % 4)
                .toUtf8();
  return data;
}

QStringList texts(QTreeWidgetItem *item) {
  QStringList list;
  for (int k = 0; k < item->childCount(); ++k) list << item->child(k)->text(0);
  return list;
}
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir *dir = nullptr;
  QTemporaryDir *work = nullptr;
  QString P;  // project directory (canonical)
  QString oldCwd;

  // Fills the new-project dialog from the scripted exec.
  void scriptNewProject(ScriptedSeam &seam, bool coordinates, const QString &name = "study") {
    const QString data = P + "/pop.txt";
    seam.expectExec([=](QDialog *d) {
      auto *dialog = qobject_cast<NewProjectDialog *>(d);
      if (!dialog) return int(QDialog::Rejected);
      dialog->nameLineEdit->setText(name);
      dialog->pathLineEdit->setText(P);
      dialog->dataLineEdit->setText(data);
      dialog->cLineEdit->setText("1");
      dialog->lLineEdit->setText("2");
      dialog->coordCheckBox->setChecked(coordinates);
      dialog->specialCheckBox->setChecked(coordinates);
      dialog->nLineEdit->setText(coordinates ? "8" : "3");
      dialog->accept();
      return dialog->result();
    });
    if (!coordinates) seam.expectWarning("Note that spatial coordinates are mandatory");
  }

  void createProject(ScriptedSeam &seam, FenkGuiTestAccess &a, bool coordinates) {
    writeFile(P + "/pop.txt", coordinates ? spatialData : plainData);
    scriptNewProject(seam, coordinates);
    a.action("newProjectAct")->trigger();
  }

  // The project of spatialData as the new-project dialog records it.
  void spatialProject(Project &p) {
    p.path = P;
    p.data = "pop.txt";
    p.hasSpatialCoord = true;
    p.sp = true;
    p.N = "8";
    p.D = "0";
    p.A = "2";
    p.L = "2";
    p.C = "1";
    p.R = "0";
    p.nQualVar = p.nQuantVar = "0";
    nameDataFiles(p);
  }

  // True when none of the Voronoi files of pop.txt, finished or not, is in P.
  bool noVoronoiFiles() {
    const QStringList files = QDir(P).entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : files)
      if (f.contains("pop.txtV") || f.contains("pop.txtN")) return false;
    return true;
  }

  // A project of plainData in `dir` (P by default) with the given number of
  // registered runs.
  Project plainProject(int runs) { return plainProject(runs, P); }
  Project plainProject(int runs, const QString &dir) {
    writeFile(dir + "/pop.txt", plainData);
    Project p;
    p.data = "pop.txt";
    p.N = "3";
    p.C = "1";
    p.v = p.n = p.c = "No";
    p.i = runs;
    for (int k = 1; k <= runs; ++k) {
      Run r;
      r.name = QStringLiteral("study_RUN_%1").arg(k, 6, 10, QLatin1Char('0'));
      r.K = QString::number(k + 1);
      r.T = "without Admixture";
      p.runs << r;
    }
    return p;
  }
  void writePlainProject(int runs, const QString &file) { QVERIFY(writeProjectFile(file, plainProject(runs), {})); }

  static QByteArray bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Opens the project file `file` in P, which holds `damaged`, and declines
  // the question: nothing opens and nothing in P is written.
  void declineDamagedProjectFile(ScriptedSeam &seam, FenkGuiTestAccess &a, const QString &file,
                                 const QByteArray &damaged) {
    const QStringList entries = QDir(P).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    seam.expectOpenFile(file);
    seam.expectQuestion("The project file " + file + " is damaged", false);
    a.action("openProjectAct")->trigger();
    QVERIFY(!a.projectOpen());
    QCOMPARE(bytes(file), damaged);
    QVERIFY(!QFileInfo::exists(file + ".damaged"));
    QVERIFY(!QFileInfo::exists(file + ".lock"));
    QCOMPARE(QDir(P).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
  }

private slots:
  void init() {
    dir = new QTemporaryDir;
    work = new QTemporaryDir;
    P = QFileInfo(dir->path()).canonicalFilePath();
    oldCwd = QDir::currentPath();
    QDir::setCurrent(work->path());  // "coordinates.txt" goes to the current directory
    QSettings("Kelvara", "FENK GUI").remove("recentProjectList");
  }
  void cleanup() {
    QDir::setCurrent(oldCwd);
    delete dir;
    delete work;
  }

  void startUpState() {
    ScriptedSeam seam;
    FENKGUI w;
    w.showMaximized();
    FenkGuiTestAccess a{w};
    QCOMPARE(w.windowTitle(), QString("FENK GUI"));
    QVERIFY(w.isMaximized());
    QCOMPARE(w.statusBar()->currentMessage(), QString("Ready"));
    QCOMPARE(a.tree()->topLevelItemCount(), 0);
    QVERIFY(a.info()->toPlainText().isEmpty());
    QVERIFY(a.info()->isReadOnly());
    QCOMPARE(a.info()->lineWrapMode(), QTextEdit::NoWrap);
    for (const char *name : {"newProjectAct", "openProjectAct", "quitAct", "openDataAct", "openGraphAct",
                             "openTextAct", "generateAct", "resampleAct", "computeGeoAct",
                             "clearInfoWindowAct", "referenceAct", "aboutAct"})
      QVERIFY2(a.action(name)->isEnabled(), name);
    for (const char *name : {"closeProjectAct", "saveProjectAct", "modifyAct", "runAct", "runOnClusterAct", "abortAct",
                             "summarizeAct", "closeAct", "closeAllAct", "tileAct", "cascadeAct",
                             "arrangeAct", "nextAct", "previousAct"})
      QVERIFY2(!a.action(name)->isEnabled(), name);
    for (int i = 0; i < 8; ++i) QVERIFY(!a.recent(i)->isVisible());
    // Every action with an icon has one drawn from the resources.
    QVERIFY(!a.action("newProjectAct")->icon().isNull());
    QVERIFY(QFile::exists(":/images/toolsgeo.png"));
    const auto docks = w.findChildren<QDockWidget *>();
    QCOMPARE(docks.size(), 3);  // Project, Information, Cluster Runs
    for (QDockWidget *dock : docks) QVERIFY(!(dock->features() & QDockWidget::DockWidgetClosable));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void clearingKeepsTheCourierFont() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.info()->append("x");
    a.action("clearInfoWindowAct")->trigger();
    QVERIFY(a.info()->toPlainText().isEmpty());
    QCOMPARE(a.info()->currentFont().family(), QString("Courier"));
    QCOMPARE(a.info()->currentFont().pointSize(), 9);
    QCOMPARE(a.info()->currentFont().weight(), QFont::Normal);
  }

  void createProjectWithoutCoordinates() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    createProject(seam, a, false);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    QVERIFY(completeFile(P + "/study.tp"));
    QCOMPARE(a.projectFile(), P + "/study.tp");
    QVERIFY(a.info()->toPlainText().contains("No Spatial Coordinates."));
    QVERIFY(!QFile::exists(QDir::current().filePath("coordinates.txt")));
    QCOMPARE(a.project().path, P);
    QCOMPARE(a.project().v, QString("No"));
    QCOMPARE(a.project().name, QString("study.tp"));

    QTreeWidgetItem *root = a.tree()->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->text(0), QString("study"));
    QVERIFY(root->isExpanded());
    QCOMPARE(texts(root), QStringList({"Project Information", "Data Information", "Data Format", "Project Runs"}));
    QVERIFY(texts(root->child(0)).contains("Project Name: study.tp"));
    QVERIFY(texts(root->child(0)).contains("Voronoi: No"));
    QVERIFY(texts(root->child(1)).contains("Spatial Coordinates: No"));
    // A narrow dock scrolls sideways instead of eliding the values.
    a.tree()->expandAll();
    a.tree()->resize(120, 300);
    QCoreApplication::processEvents();
    const QString longest = "Number of Quantitative Variables: 0";
    QVERIFY(texts(root->child(1)).contains(longest));
    QVERIFY(a.tree()->columnWidth(0) > a.tree()->fontMetrics().horizontalAdvance(longest));

    const auto tables = a.windows<DataWindow>();
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables[0]->currentFile(), P + "/pop.txt");
    QVERIFY(tables[0]->isVisible());
    QCOMPARE(tables[0]->rowCount(), 6);
    QCOMPARE(tables[0]->cellBackground(0, 0).color(), QColor(Qt::lightGray));
    QCOMPARE(tables[0]->cellBackground(0, 1).style(), Qt::NoBrush);

    QVERIFY(a.action("closeProjectAct")->isEnabled());
    QVERIFY(a.action("runAct")->isEnabled());
    QVERIFY(!a.action("saveProjectAct")->isEnabled());
    QVERIFY(!a.action("modifyAct")->isEnabled());
    QVERIFY(!a.action("summarizeAct")->isEnabled());
    QVERIFY(a.recent(0)->isVisible());
    QCOMPARE(a.recent(0)->text(), QString("Recent Project &1: study.tp"));
    QCOMPARE(w.windowTitle(), QString("FENK GUI"));
  }

  void createProjectWithCoordinates() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    // A Voronoi file already there is replaced only on the user's Yes.
    writeFile(P + "/pop.txt", spatialData);
    writeFile(P + "/pop.txtVC", "stale");
    scriptNewProject(seam, true);
    seam.expectQuestion("already holds a Voronoi file of pop.txt", true);
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    for (const char *suffix : {"VD.png", "ND.png", "VC"})
      QVERIFY2(completeFile(P + "/pop.txt" + suffix), suffix);
    QFile vc(P + "/pop.txtVC");
    QVERIFY(vc.open(QIODevice::ReadOnly));
    QVERIFY(vc.readAll().startsWith("Voronoi-1.0"));
    QVERIFY(a.info()->toPlainText().contains("Succeeded."));
    QFile coords(QDir::current().filePath("coordinates.txt"));
    QVERIFY(coords.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = coords.readAll().split('\n');
    QCOMPARE(lines.size(), 9);  // eight rows and the final newline
    QCOMPARE(lines[1], QByteArray("10\t1\t"));
    QVERIFY(a.action("modifyAct")->isEnabled());
    const auto tables = a.windows<DataWindow>();
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables[0]->cellBackground(0, 1).color(), QColor(78, 220, 185));  // coordinates
    QCOMPARE(tables[0]->cellBackground(0, 3).style(), Qt::NoBrush);  // genotypes
    // Present files are kept: a second call makes nothing and says nothing.
    a.info()->clear();
    QVERIFY(a.generateVNC());
    QVERIFY(a.info()->toPlainText().isEmpty());
  }

  void unreadableDataFailsWithoutEndingTheProgram() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.project().path = P;
    a.project().data = "absent.txt";
    a.project().hasSpatialCoord = true;
    a.project().N = "3";
    a.project().v = "absent.txtVD.png";
    a.project().n = "absent.txtND.png";
    a.project().c = "absent.txtVC";
    seam.expectWarning("Cannot open file");
    QVERIFY(!a.generateVNC());
    QVERIFY(a.info()->toPlainText().contains("Failed."));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: "NA" in a coordinate column gave "Succeeded." and a diagram
  // with every individual after it at one point.
  void badCoordinateWritesNothing() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QByteArray data = spatialData;
    data.replace("i3 20 0", "i3 NA 0");
    writeFile(P + "/pop.txt", data);
    spatialProject(a.project());
    const QString cause = "line 3: \"NA\" is not a number (x coordinate of individual 3)";
    seam.expectWarning(cause);
    QVERIFY(!a.generateVNC());
    QVERIFY(a.info()->toPlainText().contains(cause));
    QVERIFY(a.info()->toPlainText().contains("Failed."));
    QVERIFY(noVoronoiFiles());
    QVERIFY(!QFile::exists(QDir::current().filePath("coordinates.txt")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: the results of the Voronoi routines were ignored; their cause
  // went to standard error only.
  void voronoiFailureIsShown() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QByteArray data = spatialData;
    data.replace("i1 0 0", "i1 1e300 0").replace("i2 10 1", "i2 -1e300 1");
    writeFile(P + "/pop.txt", data);
    spatialProject(a.project());
    seam.expectWarning("- CVoronoi::GetVoronoi");
    QVERIFY(!a.generateVNC());
    QVERIFY(a.info()->toPlainText().contains("- CVoronoi::GetVoronoi"));
    QVERIFY(a.info()->toPlainText().contains("Failed."));
    QVERIFY(noVoronoiFiles());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: "coordinates.txt" replaced whatever the current folder held
  // under that name, a user's own file or the project's data file itself.
  // Now only the shell's own earlier file (also after a restart) is replaced
  // without a question, a file of the project never, any other on Yes.
  void coordinatesFileOfSomeoneElse_data() {
    QTest::addColumn<QString>("there");    // what the current folder holds
    QTest::addColumn<int>("answer");       // -1: no question; 0: No; 1: Yes
    QTest::addColumn<bool>("replaced");
    QTest::newRow("a user's file, No") << "user" << 0 << false;
    QTest::newRow("a user's file, Yes") << "user" << 1 << true;
    QTest::newRow("a dangling link, No") << "dangling" << 0 << false;
    QTest::newRow("the project's data file") << "data" << -1 << false;
    QTest::newRow("a link to the project's data file") << "link" << -1 << false;
    QTest::newRow("a link to the project's lock") << "lock" << -1 << false;
    QTest::newRow("a link to a kept copy of a damaged project file") << "damaged" << -1 << false;
    QTest::newRow("the shell's own, after a restart") << "own" << -1 << true;
    QTest::newRow("the shell's own, changed since") << "changed" << 0 << false;
    // Nothing reads the file: one that cannot be written is said, and the
    // Voronoi files are made all the same.
    QTest::newRow("a folder, Yes") << "folder" << 1 << false;
  }
  void coordinatesFileOfSomeoneElse() {
    QFETCH(QString, there);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    ScriptedSeam seam;
    QSettings("Kelvara", "FENK GUI").remove("writtenCoordinates");
    Project p;
    spatialProject(p);
    if (there == "data") {  // the project's folder is the current one
      QDir::setCurrent(P);
      p.data = "coordinates.txt";
      nameDataFiles(p);
    }
    const QString coords = QDir::current().filePath("coordinates.txt");
    const QString data = P + "/" + p.data;
    QVERIFY(writeFile(data, spatialData));
    if (there == "user") QVERIFY(writeFile(coords, "field 1 2.5 3.25\n"));
    if (there == "dangling") QVERIFY(QFile::link(P + "/absent.txt", coords));
    if (there == "link") QVERIFY(QFile::link(data, coords));
    const QString projectOwn = P + (there == "lock" ? "/study.tp.lock" : "/study.tp.damaged2");
    if (there == "lock" || there == "damaged") {
      QVERIFY(writeFile(projectOwn, "the project's own\n"));
      QVERIFY(QFile::link(projectOwn, coords));
    }
    if (there == "folder") QVERIFY(QDir().mkdir(coords));
    if (there == "own" || there == "changed") {
      FENKGUI earlier;  // an earlier session wrote it
      FenkGuiTestAccess e{earlier};
      e.project() = p;
      QVERIFY(e.generateVNC());
      QVERIFY(completeFile(coords));
      for (const char *suffix : {"VD.png", "ND.png", "VC"}) QVERIFY(QFile::remove(data + suffix));
      if (there == "changed") {
        QFile f(coords);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write("my note\n") == 8);
      }
    }
    struct stat before {};
    QVERIFY(lstat(QFile::encodeName(coords).constData(), &before) == 0);
    const QByteArray old = QFileInfo(coords).isSymLink() ? QByteArray() : bytes(coords);
    const QString oldLink = QFileInfo(coords).symLinkTarget();

    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.project() = p;
    a.projectFile() = P + "/study.tp";
    if (answer >= 0) seam.expectQuestion("coordinates.txt that FENK GUI did not write", answer == 1);
    QVERIFY(a.generateVNC());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    for (const char *suffix : {"VD.png", "ND.png", "VC"}) QVERIFY2(completeFile(data + suffix), suffix);
    QCOMPARE(bytes(data), QByteArray(spatialData));
    struct stat after {};
    QVERIFY(lstat(QFile::encodeName(coords).constData(), &after) == 0);
    if (replaced) {
      QVERIFY(S_ISREG(after.st_mode));
      QVERIFY(after.st_ino != before.st_ino);
      QVERIFY(bytes(coords).startsWith("0\t0\t\n10\t1\t\n"));
    } else {
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(QFileInfo(coords).symLinkTarget(), oldLink);
      if (oldLink.isEmpty()) QCOMPARE(bytes(coords), old);
      if (there == "lock" || there == "damaged") QCOMPARE(bytes(projectOwn), QByteArray("the project's own\n"));
      const QString said = there == "folder" ? "Cannot replace file " + coords + ": Is a directory"
                           : answer == 0     ? "is kept"
                                             : "a file of the project";
      QVERIFY2(a.info()->toPlainText().contains(said), qPrintable(a.info()->toPlainText()));
    }
    if (there == "folder") QVERIFY(QDir().rmdir(coords));
    QDir::setCurrent(work->path());
  }

  // On a full disk the Voronoi files are not replaced: the old ones stay
  // whole (also "coordinates.txt"), nothing half-written is left, and the
  // failure names the file and the system's reason. Each row lets the files
  // before the failing one through: a limit between their sizes. A
  // "coordinates.txt" that cannot be written is said in the information
  // window; the Voronoi files after it then meet the same full disk.
  void voronoiFilesOnAFullDisk_data() {
    QTest::addColumn<int>("individuals");
    QTest::addColumn<QString>("failing");  // coordinates.txt or the suffix after pop.txt
    QTest::newRow("coordinates.txt") << 8 << "coordinates.txt";
    QTest::newRow("Voronoi picture") << 8 << "VD.png";
    QTest::newRow("neighbourhood picture") << 8 << "ND.png";
    // The Voronoi file grows with the individuals, past the pictures.
    QTest::newRow("Voronoi file") << 3000 << "VC";
  }
  void voronoiFilesOnAFullDisk() {
    QFETCH(int, individuals);
    QFETCH(QString, failing);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    writeFile(P + "/pop.txt", individuals == 8 ? QByteArray(spatialData) : manyIndividuals(individuals));
    spatialProject(a.project());
    a.project().N = QString::number(individuals);
    QVERIFY(a.generateVNC());
    const QString coords = QDir::current().filePath("coordinates.txt");
    const QStringList files{coords, P + "/pop.txtVD.png", P + "/pop.txtND.png", P + "/pop.txtVC"};
    QList<QByteArray> old;
    for (const QString &f : files) old << bytes(f);
    const int k = failing == "coordinates.txt" ? 0 : files.indexOf(P + "/pop.txt" + failing);
    QVERIFY(k >= 0);
    // Written in this order; the limit stops the k-th and none before it.
    rlim_t limit = 0;
    if (k == 1) limit = 200;  // coordinates.txt of eight individuals passes
    for (int j = 1; j < k; ++j) limit = std::max<rlim_t>(limit, rlim_t(old[j].size()));
    if (k > 1) {
      QVERIFY2(rlim_t(old[k].size()) > limit + limit / 10, "no limit between the files");
      limit = (limit + rlim_t(old[k].size())) / 2;
    }
    const QString missing = k == 0 ? files[2] : files[k];
    QVERIFY(QFile::remove(missing));  // a missing file: all are made again
    seam.expectWarning("Cannot make the Voronoi files of this project");
    bool made;
    {
      FileSizeLimit full(limit);
      QVERIFY(full.active());
      made = a.generateVNC();
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(!made);
    QVERIFY(a.info()->toPlainText().contains("Failed."));
    const QString why = seam.messages.last();
    const QString first = files[k == 0 ? 1 : k];  // the first of the Voronoi files to fail
    QVERIFY2(why.contains("Cannot write file " + first + ": ") && why.contains("File too large"), qPrintable(why));
    if (k == 0) QVERIFY(a.info()->toPlainText().contains("Cannot write file " + coords + ": File too large"));
    for (int j = 0; j < files.size(); ++j)
      if (files[j] != missing) QVERIFY2(bytes(files[j]) == old[j], qPrintable(files[j]));
    QVERIFY(!QFileInfo::exists(missing));
    for (const QString &folder : {P, QDir::currentPath()}) {
      const QStringList left = QDir(folder).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden);
      QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }
  }

  // Regression: absurd counts in a hand-edited project file ended the shell
  // with an uncaught std::bad_alloc when the Voronoi files were built.
  void absurdCountsAreRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cause");
    QTest::newRow("N") << "N" << "2000000000" << "ends early (after line 8): missing extra column of individual 9";
    QTest::newRow("D") << "D" << "2147483647" << "ends early (after line 8): missing extra column of dummy individual 1";
    QTest::newRow("L") << "L" << "2000000000" << "ends early (after line 8): missing genotype of individual 1, column 54";
    QTest::newRow("A") << "A" << "2147483647" << "ends early (after line 8): missing genotype of individual 1, column 54";
    QTest::newRow("C") << "C" << "2147483647" << "ends early (after line 8): missing extra column of individual 1";
    QTest::newRow("N beyond int") << "N" << "99999999999" << "number of individuals N \"99999999999\" is not a whole number";
    QTest::newRow("negative") << "nQuantVar" << "-4" << "number of quantitative variables \"-4\" is not a whole number";
    QTest::newRow("no individuals") << "N" << "0" << "no individuals";
  }
  void absurdCountsAreRefused() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, cause);
    ScriptedSeam seam;
    writeFile(P + "/pop.txt", spatialData);
    Project p;
    spatialProject(p);
    QVERIFY(writeProjectFile(P + "/study.tp", p, {}));
    {  // edited by hand
      QSettings s(P + "/study.tp", QSettings::IniFormat);
      const QString full = (key == "R" || key == "C" ? "dataFormat/" : "dataInfo/") + key;
      QVERIFY(s.contains(full));
      s.setValue(full, value);
    }
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    a.updateMenus();
    seam.expectWarning(cause);
    a.action("modifyAct")->trigger();
    QVERIFY(!a.editor()->isVisible());
    QVERIFY(!a.modifying());
    QVERIFY(a.info()->toPlainText().contains(cause));
    QVERIFY(a.info()->toPlainText().contains("Cannot modify neighborhood system!"));
    QVERIFY(noVoronoiFiles());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void missingGeneratorIsReported() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    writeFile(P + "/pop.txt", spatialData);
    spatialProject(a.project());
    gsl_rng *kept = a.rng();
    a.rng() = nullptr;
    seam.expectWarning("random-number generator");
    QVERIFY(!a.generateVNC());
    a.rng() = kept;
    QVERIFY(a.info()->toPlainText().contains("random-number generator"));
    QVERIFY(noVoronoiFiles());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a second project on the same data file in the same folder
  // deleted the first project's Voronoi file, with its neighbourhood edits,
  // and built a new one without asking.
  void secondProjectOnTheSameDataAsks() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    createProject(seam, a, true);  // nothing there yet: no question
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QString vc = P + "/pop.txtVC", vd = P + "/pop.txtVD.png", nd = P + "/pop.txtND.png";
    const QByteArray file = bytes(vc), voronoi = bytes(vd), neighbours = bytes(nd);
    QVERIFY(file.startsWith("Voronoi-1.0"));

    // No keeps the file and its pictures.
    scriptNewProject(seam, true, "second");
    seam.expectQuestion("already holds a Voronoi file of pop.txt:\n" + vc, false);
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(a.projectFile(), P + "/second.tp");
    QCOMPARE(bytes(vc), file);
    QCOMPARE(bytes(vd), voronoi);
    QCOMPARE(bytes(nd), neighbours);
    QVERIFY(a.info()->toPlainText().contains("The Voronoi file pop.txtVC is kept."));
    QVERIFY(!a.info()->toPlainText().contains("Generating"));

    // Kept with a picture missing: the picture is drawn from the kept file.
    QVERIFY(QFile::remove(nd));
    scriptNewProject(seam, true, "third");
    seam.expectQuestion("already holds a Voronoi file of pop.txt", false);
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(bytes(vc), file);
    QCOMPARE(bytes(vd), voronoi);
    QVERIFY(bytes(nd).startsWith("\x89PNG"));
    QVERIFY(a.info()->toPlainText().contains("Succeeded."));

    // Yes replaces it, but only once the new files are written: a data file
    // that cannot be read leaves the old ones.
    QByteArray broken = spatialData;
    broken.replace("i5 15 10", "i5 15 NA");
    writeFile(P + "/pop.txt", broken);
    scriptNewProject(seam, true, "fourth");
    seam.expectQuestion("already holds a Voronoi file of pop.txt", true);
    seam.expectWarning("line 5: \"NA\" is not a number");
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(bytes(vc), file);
    QCOMPARE(bytes(vd), voronoi);
    QVERIFY(a.info()->toPlainText().contains("You may not be able to run this project!"));

    writeFile(P + "/pop.txt", spatialData);
    scriptNewProject(seam, true, "fifth");
    seam.expectQuestion("already holds a Voronoi file of pop.txt", true);
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.info()->toPlainText().contains("Succeeded."));
    QVERIFY(bytes(vc).startsWith("Voronoi-1.0"));
    QVERIFY(bytes(vc) != file);  // a new jitter
    const QStringList left = QDir(P).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
  }

  void saveCloseAndReopen() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    createProject(seam, a, false);
    QVERIFY(a.projectOpen());

    a.project().i = 5;
    a.codes().insert("new");
    a.projectModified() = true;
    a.updateMenus();
    QVERIFY(a.action("saveProjectAct")->isEnabled());
    a.action("saveProjectAct")->trigger();
    QVERIFY(!a.projectModified());
    QVERIFY(!a.action("saveProjectAct")->isEnabled());
    QCOMPARE(QSettings(P + "/study.tp", QSettings::IniFormat).value("runInfo/i").toInt(), 5);

    // A file that cannot be written is reported and the project stays modified.
    const QString file = a.projectFile();
    a.projectFile() = P + "/no/such/dir/study.tp";
    a.projectModified() = true;
    seam.expectWarning("Cannot save project file");
    a.saveProject();
    QVERIFY(a.projectModified());
    QVERIFY(a.action("saveProjectAct")->isEnabled());
    a.projectFile() = file;

    a.action("closeProjectAct")->trigger();
    QVERIFY(!a.projectOpen());
    QVERIFY(!a.projectModified());  // written on closing
    QCOMPARE(a.tree()->topLevelItemCount(), 0);
    QVERIFY(a.workspace()->subWindowList().isEmpty());
    QVERIFY(a.codes().empty());
    QVERIFY(!a.action("closeProjectAct")->isEnabled());

    QVERIFY(a.recent(0)->isVisible());
    a.recent(0)->trigger();
    QVERIFY(a.projectOpen());
    QCOMPARE(a.tree()->topLevelItem(0)->text(0), QString("study"));
    QCOMPARE(a.project().i, 5);
    QCOMPARE(a.codes().count("new"), size_t(1));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    DataWindow *table = a.windows<DataWindow>().first();
    a.recent(0)->trigger();  // the open project: nothing happens
    QCOMPARE(a.windows<DataWindow>().first(), table);

    // A project file with another signature cannot be opened.
    writeFile(P + "/other.tp", "projectSignature=Other\n");
    seam.expectOpenFile(P + "/other.tp");
    seam.expectWarning("Cannot open project!");
    a.action("openProjectAct")->trigger();
    QVERIFY(!a.projectOpen());

    // A recent project whose file is gone is dropped from the list.
    QVERIFY(QFile::rename(P + "/study.tp", P + "/moved.tp"));
    seam.expectWarning("Cannot open this recent project!\nIt will be removed from the recent project list.");
    a.recent(0)->trigger();
    QVERIFY(!a.projectOpen());
    QVERIFY(!a.recent(0)->isVisible());
    QVERIFY(QSettings("Kelvara", "FENK GUI").value("recentProjectList").toStringList().isEmpty());

    // Opening through the Open dialog; a cancelled dialog opens nothing.
    seam.expectOpenFile(QString());
    a.action("openProjectAct")->trigger();
    QVERIFY(!a.projectOpen());
    seam.expectOpenFile(P + "/moved.tp");
    a.action("openProjectAct")->trigger();
    QVERIFY(a.projectOpen());
    QCOMPARE(a.recent(0)->text(), QString("Recent Project &1: moved.tp"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void recentListKeepsEightNewestFirst() {
    ScriptedSeam seam;
    QStringList files;
    for (int k = 0; k < 9; ++k) {
      const QString sub = P + QStringLiteral("/p%1").arg(k);
      Project p;
      p.data = "pop.txt";
      p.C = "1";
      writeFile(sub + "/pop.txt", plainData);
      QVERIFY(writeProjectFile(sub + "/p.tp", p, {}));
      files << sub + "/p.tp";
    }
    FENKGUI w;
    FenkGuiTestAccess a{w};
    for (const QString &f : files) {
      a.closeProject();
      QVERIFY(a.loadProject(f));
    }
    const QStringList list = QSettings("Kelvara", "FENK GUI").value("recentProjectList").toStringList();
    QCOMPARE(list.size(), 8);
    QCOMPARE(list.first(), files.last());
    QVERIFY(!list.contains(files.first()));
    for (int i = 0; i < 8; ++i) QVERIFY(a.recent(i)->isVisible());
    QCOMPARE(a.recent(1)->data().toString(), files.at(7));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // The shell read the project file, then took its lock: runs that
  // fenkbatch status registered in between (it registers whenever it gets
  // the lock) were gone at the shell's next save. A registration tried
  // there, as fenkbatch tries it, now either finds the project locked or is
  // read by the shell.
  void runsRegisteredWhileTheShellOpensAreKept() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(2, file);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    bool registered = false;
    a.projectLockedHook() = [&registered](const QString &projectFile) {
      ProjectLock lock;
      if (lock.lock(projectFile) != ProjectLock::Locked) return;
      Project p;
      PredictionCodes codes;
      if (!readProjectFile(projectFile, p, codes)) return;
      Run r = p.runs.last();
      r.name = "study_RUN_000003";
      p.runs << r;
      p.i = 3;
      registered = writeProjectFile(projectFile, p, codes);
    };
    seam.expectOpenFile(file);
    a.action("openProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    a.projectModified() = true;
    a.saveProject();
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(file, back, codes));
    QCOMPARE(back.runs.size(), registered ? 3 : 2);
    QCOMPARE(a.project().runs.size(), back.runs.size());
    QVERIFY(!registered);  // the shell holds the lock before it reads
  }

  // A project file whose runs' count was garbled opened silently with no runs,
  // and the next save made the loss permanent. The user is asked first; the
  // file is written anew only after a copy of it was kept.
  void damagedProjectFileIsNeverMadeWorse() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(2, file);
    QByteArray damaged = bytes(file);
    QVERIFY(damaged.endsWith("\nsize=2\n"));
    damaged.replace(damaged.size() - 7, 6, "s\xffze=2");
    writeFile(file, damaged);

    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    // Declined: nothing opens, nothing is written, no second box.
    declineDamagedProjectFile(seam, a, file, damaged);
    if (QTest::currentTestFailed()) return;

    // Accepted: the runs present are opened and the damaged file is kept.
    seam.expectOpenFile(file);
    seam.expectQuestion("2 runs and 0 prediction codes", true);
    a.action("openProjectAct")->trigger();
    QVERIFY(a.projectOpen());
    QCOMPARE(a.project().runs.size(), 2);
    QCOMPARE(bytes(file + ".damaged"), damaged);
    a.projectModified() = true;
    a.saveProject();
    Project back;
    PredictionCodes codes;
    QStringList damage;
    QVERIFY(readProjectFile(file, back, codes, &damage));
    QCOMPARE(back.runs.size(), 2);
    QVERIFY(damage.isEmpty());
    QCOMPARE(bytes(file + ".damaged"), damaged);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A project file cut at a line end opened without a word: cut before the
  // counts it opened with none, cut before its runs it opened with no runs
  // and the next save dropped them. Each cut is now asked about, and No
  // writes nothing.
  void cutProjectFileIsAskedAbout_data() {
    QTest::addColumn<QByteArray>("before");  // the file ends right before this
    QTest::newRow("before the counts") << QByteArray("[dataInfo]\n");
    QTest::newRow("before the runs") << QByteArray("[runs]\n");
    QTest::newRow("before the runs' count") << QByteArray("size=2\n");
  }
  void cutProjectFileIsAskedAbout() {
    QFETCH(QByteArray, before);
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(2, file);
    QByteArray cut = bytes(file);
    const qsizetype at = cut.lastIndexOf("\n" + before);
    QVERIFY(at > 0);
    cut.truncate(at + 1);
    writeFile(file, cut);

    FENKGUI w;
    FenkGuiTestAccess a{w};
    declineDamagedProjectFile(seam, a, file, cut);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Two shells on one project each saved their own runs over the other's.
  // The second one is told who holds the project and does not open it; once
  // the first closes it, it opens.
  void secondShellCannotOpenAHeldProject() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(1, file);
    QVERIFY(QFile::link(file, P + "/link.tp"));
    FENKGUI first, second;
    FenkGuiTestAccess a{first}, b{second};
    QVERIFY(a.loadProject(file));
    QVERIFY(QFileInfo::exists(file + ".lock"));
    const QByteArray held = bytes(file);

    for (const QString &path : {file, P + "/link.tp"}) {
      seam.expectOpenFile(path);
      seam.expectWarning(" is open in another FENK GUI (process " +
                         QString::number(QCoreApplication::applicationPid()));
      b.action("openProjectAct")->trigger();
      QVERIFY(!b.projectOpen());
    }
    QCOMPARE(bytes(file), held);
    QVERIFY(a.projectOpen());

    a.closeProject();
    QVERIFY(!QFileInfo::exists(file + ".lock"));
    seam.expectOpenFile(file);
    b.action("openProjectAct")->trigger();
    QVERIFY(b.projectOpen());
    QCOMPARE(b.project().runs.size(), 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A FIFO or a link to /dev/zero at the lock's place froze the shell for
  // good at Open. It is reported at once like a held lock, naming the file to
  // remove, and left as it is.
  void lockThatIsNoPlainFileIsReportedAtOnce() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(1, file);
    const QString lockFile = file + ".lock";
    const QByteArray at = QFile::encodeName(lockFile);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    for (const char *kind : {"FIFO", "link to /dev/zero"}) {
      QVERIFY(kind[0] == 'F' ? ::mkfifo(at.constData(), 0600) == 0 : ::symlink("/dev/zero", at.constData()) == 0);
      seam.expectOpenFile(file);
      seam.expectWarning("The project study.tp is open in another FENK GUI (an unknown process).");
      {
        const Watchdog dog(30);
        a.action("openProjectAct")->trigger();
      }
      QVERIFY(!a.projectOpen());
      QVERIFY2(seam.finished(), qPrintable(seam.report()));
      QVERIFY(QFileInfo(lockFile).isSymLink() || QFileInfo(lockFile).exists());
      QVERIFY(::unlink(at.constData()) == 0);
    }
    // The warning names the lock file to remove.
    QVERIFY(::mkfifo(at.constData(), 0600) == 0);
    seam.expectOpenFile(file);
    seam.expectWarning("remove the lock file " + lockFile + ".");
    a.action("openProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A lock file that could not be made for any reason but a read-only folder
  // (a name too long, a full disk) let the project open unlocked, so that a
  // second shell could open it too. It is refused, saying why.
  void lockThatCannotBeMadeRefusesTheProject() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(1, file);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    seam.expectOpenFile(file);
    seam.expectWarning("Cannot make the lock file " + file + ".lock of the project study.tp!\nCannot write " + file +
                       ".lock: File too large\nThe project is not opened.");
    {
      FileSizeLimit full(0);
      QVERIFY(full.active());
      a.action("openProjectAct")->trigger();
    }
    QVERIFY(!a.projectOpen());
    QVERIFY(!QFileInfo::exists(file + ".lock"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A project file name of 248 bytes or more opened in two shells at once
  // (its lock could not be made) and could never be saved again. The longest
  // name that leaves room beside it is created, locked and saved; one byte
  // more is refused at New Project, at Open and from the recent list.
  void longProjectNameIsLockedOrRefused() {
    ScriptedSeam seam;
    const int longest = longestProjectFileName(P);
    const QString name(longest - 3, 'n');
    writeFile(P + "/pop.txt", plainData);
    {
      FENKGUI w, other;
      FenkGuiTestAccess a{w}, b{other};
      scriptNewProject(seam, false, name);
      a.action("newProjectAct")->trigger();
      QVERIFY(a.projectOpen());
      const QString file = P + "/" + name + ".tp";
      QCOMPARE(a.projectFile(), file);
      QVERIFY(QFileInfo::exists(file + ".lock"));
      seam.expectWarning(" is open in another FENK GUI (process ");
      QVERIFY(!b.loadProject(file));
      a.project().i = 4;
      a.projectModified() = true;
      a.saveProject();  // no warning: saved
      QVERIFY(!a.projectModified());
      QCOMPARE(QSettings(file, QSettings::IniFormat).value("runInfo/i").toInt(), 4);
      QVERIFY2(seam.finished(), qPrintable(seam.report()));
    }

    const QString tooLong = P + "/" + QString(longest - 2, 'n') + ".tp";
    FENKGUI w;
    FenkGuiTestAccess a{w};
    scriptNewProject(seam, true, QString(longest - 2, 'n'));
    seam.expectWarning("The project name is too long");
    a.action("newProjectAct")->trigger();
    QVERIFY(!a.projectOpen());
    QVERIFY(!QFileInfo::exists(tooLong));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    writePlainProject(1, tooLong);
    const QByteArray before = bytes(tooLong);
    const QString refused = QString("Cannot open the project %1!\nThe name of its file has %2 bytes; "
                                    "FENK GUI opens a project whose file name has at most %3 bytes")
                                .arg(tooLong).arg(longest + 1).arg(longest);
    seam.expectOpenFile(tooLong);
    seam.expectWarning(refused);
    a.action("openProjectAct")->trigger();
    QVERIFY(!a.projectOpen());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QSettings("Kelvara", "FENK GUI").setValue("recentProjectList", QStringList{tooLong});
    FENKGUI again;
    FenkGuiTestAccess r{again};
    seam.expectWarning(refused);  // told once, and the entry stays listed
    r.recent(0)->trigger();
    QVERIFY(!r.projectOpen());
    QVERIFY(r.recent(0)->isVisible());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(bytes(tooLong), before);
    QVERIFY(!QFileInfo::exists(tooLong + ".lock"));
  }

  // A shell that ends without closing its project releases it.
  void quittingReleasesTheProject() {
    ScriptedSeam seam;
    const QString file = P + "/study.tp";
    writePlainProject(0, file);
    {
      FENKGUI w;
      FenkGuiTestAccess a{w};
      QVERIFY(a.loadProject(file));
      QVERIFY(QFileInfo::exists(file + ".lock"));
    }
    QVERIFY(!QFileInfo::exists(file + ".lock"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Open Project given a FIFO froze the window, /dev/zero filled the memory.
  void openingWhatIsNoRegularFileIsRefused() {
    ScriptedSeam seam;
    const QString fifo = P + "/pipe.tp";
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    for (const QString &path : {fifo, QString("/dev/zero")}) {
      seam.expectOpenFile(path);
      seam.expectWarning("Cannot open project!");
      a.action("openProjectAct")->trigger();
      QVERIFY(!a.projectOpen());
    }
    QVERIFY(!QFileInfo::exists(fifo + ".lock"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a project file that could not be written (a full disk) was
  // said as "Cannot save project file ...!" alone, at a save and at New
  // Project. Now the file and the system's reason follow on the next line,
  // and no file is left in the project's place.
  // With no room at all, New Project fails at its lock file first, and says
  // so with the reason; with room for the lock only, at the project file.
  void projectFileThatCannotBeWrittenSaysWhy_data() {
    QTest::addColumn<bool>("newProject");
    QTest::addColumn<int>("room");
    QTest::newRow("save") << false << 0;
    QTest::newRow("new project") << true << 400;
    QTest::newRow("new project, no room for its lock") << true << 0;
  }
  void projectFileThatCannotBeWrittenSaysWhy() {
    QFETCH(bool, newProject);
    QFETCH(int, room);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString file = P + "/study.tp";
    QByteArray before;
    if (newProject) {
      QFile::remove(file);
      writeFile(P + "/pop.txt", plainData);
      scriptNewProject(seam, false);
    } else {
      writePlainProject(0, file);
      before = bytes(file);
      QVERIFY(a.loadProject(file));
      a.project().i = 7;
      a.projectModified() = true;
    }
    if (newProject && room == 0)
      seam.expectWarning("Cannot make the lock file " + file + ".lock of the project study.tp!\nCannot write " + file +
                         ".lock: File too large\nThe project is not opened.");
    else
      seam.expectWarning("Cannot save project file " + file + "!\nCannot write " + file + ": File too large");
    {
      FileSizeLimit full{rlim_t(room)};
      QVERIFY(full.active());
      if (newProject) a.action("newProjectAct")->trigger();
      else a.saveProject();
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(bytes(file), before);
    QCOMPARE(QFileInfo::exists(file), !newProject);
    QCOMPARE(a.projectOpen(), !newProject);
    if (!newProject) {
      QVERIFY(a.projectModified());
      a.projectModified() = false;
    }
  }

  // On a full disk the save renamed an empty file over the project without a
  // word. Needs a small tmpfs: skipped where one cannot be mounted.
  void saveOnAFullDiskKeepsTheProjectFile() {
    const QString disk = P + "/disk";
    QDir().mkpath(disk);
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=200k", "tmpfs", disk});
    if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
      QSKIP("cannot mount a small tmpfs here (needs root)");
    struct Unmount {
      QString dir;
      ~Unmount() { QProcess::execute("umount", {dir}); }
    } unmount{disk};

    ScriptedSeam seam;
    const QString file = disk + "/study.tp";
    QVERIFY(writeProjectFile(file, plainProject(0, disk), {}));
    const QByteArray before = bytes(file);
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadProject(file));
    {  // fill the disk
      QFile filler(disk + "/filler");
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'x');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
    for (int k = 0; k < 20; ++k) a.project().runs << Run();
    a.projectModified() = true;
    seam.expectWarning("Cannot save project file " + file + "!\nCannot write " + file + ": No space left on device");
    a.saveProject();
    QVERIFY(a.projectModified());
    QCOMPARE(bytes(file), before);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    a.projectModified() = false;
  }

  void deleteRunRemovesOnlyItsDirectory() {
    ScriptedSeam seam;
    Project p = plainProject(3);
    for (Run &r : p.runs) r.TR = r.name + "/pop.txtTR.txt";
    QVERIFY(writeProjectFile(P + "/study.tp", p, {}));
    writeFile(P + "/study_RUN_000001/pop.txtTR.txt", "r1");
    writeFile(P + "/study_RUN_000001/pop.txtAL.txt", "-1");
    writeFile(P + "/study_RUN_000002/pop.txtTR.txt", "r2");
    writeFile(P + "/elsewhere/keep.txt", "keep");
    QVERIFY(QFile::link(P + "/elsewhere", P + "/study_RUN_000003"));
    writeFile(P + "/study_RUN_000009/keep.txt", "not a run of the project");

    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    QTreeWidgetItem *root = a.tree()->topLevelItem(0);
    QTreeWidgetItem *runs = root->child(3);
    QCOMPARE(runs->text(0), QString("Project Runs"));
    QCOMPARE(runs->childCount(), 3);

    // Delete on the root, a group or a result line changes nothing.
    for (QTreeWidgetItem *item : {root, runs, runs->child(1)->child(runs->child(1)->childCount() - 1)}) {
      a.tree()->setCurrentItem(item);
      QTest::keyClick(a.tree(), Qt::Key_Delete);
    }
    QCOMPARE(a.tree()->topLevelItemCount(), 1);
    QCOMPARE(runs->childCount(), 3);
    QCOMPARE(a.project().runs.size(), 3);

    a.tree()->setCurrentItem(runs->child(0));
    seam.expectQuestion("Do you really want to delete the run study_RUN_000001?", true);
    QTest::keyClick(a.tree(), Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(P + "/study_RUN_000001"));
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000002/pop.txtTR.txt"));
    QCOMPARE(a.project().runs.size(), 2);
    QCOMPARE(runs->childCount(), 2);
    QCOMPARE(QSettings(P + "/study.tp", QSettings::IniFormat).value("runs/size").toInt(), 2);

    // A run whose directory is a symbolic link leaves the project; the link and its target stay.
    a.tree()->setCurrentItem(runs->child(1));
    QCOMPARE(runs->child(1)->text(0), QString("study_RUN_000003"));
    seam.expectQuestion("Do you really want to delete the run study_RUN_000003?", true);
    QTest::keyClick(a.tree(), Qt::Key_Delete);
    QCOMPARE(a.project().runs.size(), 1);
    QVERIFY(QFileInfo(P + "/study_RUN_000003").isSymLink());
    QVERIFY(QFileInfo::exists(P + "/elsewhere/keep.txt"));

    // Names that are no run of the project remove nothing.
    for (const char *name : {"study_RUN_000009", "../elsewhere", "study_RUN_000002/..", ""})
      a.deleteRunItem(name);
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000009/keep.txt"));
    QVERIFY(QFileInfo::exists(P + "/elsewhere/keep.txt"));
    QCOMPARE(a.project().runs.size(), 1);
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000002/pop.txtTR.txt"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // study.tp with two runs, each folder holding a result; the file's bytes.
  QByteArray writeTwoRunProject() {
    writePlainProject(2, P + "/study.tp");
    for (const QString name : {"study_RUN_000001", "study_RUN_000002"})
      writeFile(P + "/" + name + "/pop.txtTR.txt", "r");
    return bytes(P + "/study.tp");
  }
  // Shows the window, loads study.tp and makes its first run current.
  void loadWithFirstRunCurrent(FENKGUI &w, FenkGuiTestAccess &a) {
    w.show();
    QVERIFY(a.loadProject(P + "/study.tp"));
    a.tree()->setCurrentItem(a.projectRunsItem()->child(0));
  }

  // Delete on a run's node removed its folder at once, and the next run
  // became current, so a second press deleted that one too. Now it asks
  // (No keeps everything) and leaves "Project Runs" current.
  void deleteRunAsksFirst() {
    ScriptedSeam seam;
    const QByteArray saved = writeTwoRunProject();

    FENKGUI w;
    FenkGuiTestAccess a{w};
    loadWithFirstRunCurrent(w, a);
    if (QTest::currentTestFailed()) return;
    QTreeWidgetItem *runs = a.projectRunsItem();

    seam.expectQuestion("Do you really want to delete the run study_RUN_000001?", false);
    QTest::keyClick(a.tree(), Qt::Key_Delete);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(texts(runs), QStringList({"study_RUN_000001", "study_RUN_000002"}));
    QCOMPARE(a.tree()->currentItem(), runs->child(0));
    QCOMPARE(a.project().runs.size(), 2);
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000001/pop.txtTR.txt"));
    QCOMPARE(bytes(P + "/study.tp"), saved);

    seam.expectQuestion("Do you really want to delete the run study_RUN_000001?", true);
    QTest::keyClick(a.tree(), Qt::Key_Delete);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(!QFileInfo::exists(P + "/study_RUN_000001"));
    QCOMPARE(a.tree()->currentItem(), runs);
    // A second press lands on "Project Runs": no question, nothing goes.
    QTest::keyClick(a.tree(), Qt::Key_Delete);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(texts(runs), QStringList({"study_RUN_000002"}));
    QCOMPARE(a.project().runs.size(), 1);
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000002/pop.txtTR.txt"));
  }

  // Regression: when the project file could not be written (a full disk),
  // the run's folder was deleted all the same, and the project file went on
  // listing the run. Now the run stays whole: in the project, in its file,
  // in the tree and on the disk.
  void deleteRunOnAFullDiskKeepsTheRun() {
    ScriptedSeam seam;
    const QByteArray saved = writeTwoRunProject();
    FENKGUI w;
    FenkGuiTestAccess a{w};
    loadWithFirstRunCurrent(w, a);
    if (QTest::currentTestFailed()) return;
    seam.expectQuestion("Do you really want to delete the run study_RUN_000001?", true);
    seam.expectWarning("Cannot save project file " + P + "/study.tp!\nCannot write " + P +
                       "/study.tp: File too large\n\nThe run study_RUN_000001 is not deleted.");
    {
      FileSizeLimit full(0);
      QVERIFY(full.active());
      QTest::keyClick(a.tree(), Qt::Key_Delete);
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(texts(a.projectRunsItem()), QStringList({"study_RUN_000001", "study_RUN_000002"}));
    QCOMPARE(a.project().runs.size(), 2);
    QVERIFY(!a.projectModified());
    QVERIFY(QFileInfo::exists(P + "/study_RUN_000001/pop.txtTR.txt"));
    QCOMPARE(bytes(P + "/study.tp"), saved);
  }

  void projectTreeLayout() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    Project &p = a.project();
    p.name = "my.study.tp";
    p.path = P;
    p.data = "pop.txt";
    p.v = "pop.txtVD.png";
    p.n = "pop.txtND.png";
    p.hasGeo = true;
    p.geoData = P + "/geo.txt";
    p.hasSpatialCoord = true;
    p.N = "30", p.D = "2", p.A = "2", p.L = "6", p.nQualVar = "2", p.nQuantVar = "1", p.M = "-9";
    p.R = "1", p.C = "1";
    auto run = [&](const QString &name, bool q, const QString &admMod, const QString &scOpt, bool covariates) {
      Run r;
      r.name = name;
      r.q = q;
      r.T = q ? "with Admixture" : "without Admixture";
      r.admMod = admMod;
      r.K = "3", r.P = "0.6", r.scOpt = scOpt, r.trendDegree = "2", r.sigma = "1.0", r.D = "1.0";
      r.S = "1200", r.B = "200", r.NJ = true, r.DIC = "123.4", r.L = "-50", r.COR = "0.9";
      r.hasCovariates = covariates;
      const QString base = name + "/pop.txt";
      r.LH = base + "LH.png", r.IM = base + "IM.png", r.HC = base + "HC.png", r.AP = base + "AP.png";
      r.PPM = base + "PPM.png", r.PPMqual = base + "PPMqual.png", r.BH = base + "BH.png", r.TR = base + "TR.txt";
      p.runs << r;
    };
    run("my_RUN_000001", true, "CAR", "1.5", true);
    run("my_RUN_000002", false, "noAdm", "m", false);
    run("my_RUN_000003", true, "BYM", "x", false);
    a.codes() = {"b", "A", "c"};
    writeFile(P + "/my_RUN_000001/pop.txtPPM_A.png", "");
    writeFile(P + "/my_RUN_000001/pop.txtPPM_b.txt", "");
    writeFile(P + "/my_RUN_000001/pop.txtPPM_b.png.not", "");
    QVERIFY(a.populateTree());

    QCOMPARE(a.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *root = a.tree()->topLevelItem(0);
    QCOMPARE(root->text(0), QString("my"));
    QCOMPARE(texts(root->child(0)),
             QStringList({"Project Name: my.study.tp", "Project Path: " + P, "Project Data: pop.txt",
                          "Voronoi: pop.txtVD.png", "Neighborhood: pop.txtND.png",
                          "Geographic Distances: " + P + "/geo.txt"}));
    QCOMPARE(texts(root->child(1)),
             QStringList({"Number of Individuals: 30", "Number of Dummy Individuals: 2", "Ploidy: 2",
                          "Number of Loci: 6", "Number of Qualitative Variables: 2",
                          "Number of Quantitative Variables: 1", "Spatial Coordinates: Yes",
                          "Missing Data Value: -9"}));
    QCOMPARE(root->child(1)->child(4)->foreground(0).color(), QColor(255, 200, 65));
    QCOMPARE(root->child(1)->child(5)->foreground(0).color(), QColor(158, 228, 71));
    QCOMPARE(root->child(1)->child(6)->foreground(0).color(), QColor(78, 220, 185));
    QCOMPARE(root->child(1)->child(0)->foreground(0).style(), Qt::NoBrush);
    QCOMPARE(texts(root->child(2)), QStringList({"Number of Extra Rows: 1", "Number of Extra Columns: 1"}));
    for (int k = 0; k < 2; ++k) QCOMPARE(root->child(2)->child(k)->foreground(0).color(), QColor(192, 192, 192));
    QTreeWidgetItem *runs = root->child(3);
    QCOMPARE(runs->text(0), QString("Project Runs"));
    QCOMPARE(texts(runs), QStringList({"my_RUN_000001", "my_RUN_000002", "my_RUN_000003"}));
    QVERIFY(root->isExpanded());
    QVERIFY(!root->child(0)->isExpanded() && !runs->isExpanded());

    const QString b1 = "my_RUN_000001/pop.txt";
    QCOMPARE(texts(runs->child(0)),
             QStringList({"Used Admixture: Yes", "Admixture Model: CAR", "Maximal Number of Clusters: 3",
                          "Spatial Interaction Parameter (init. value): 0.6", "Scale Parameter: 1.5",
                          "Trend Degree: 2", "Initial CAR Variance: 1.0", "Parameter of Allele Freq. Model: 1.0",
                          "Total Number of Sweeps: 1200", "Burn In Number of Sweeps: 200",
                          "Continued Lowest DIC Run: No", "Started from Neighbour Joining Tree: Yes",
                          "DIC: 123.4", "Average Log-Likelihood: -50", "Log-Likelihood History: " + b1 + "LH.png",
                          "Initial Membership of Individuals: " + b1 + "IM.png",
                          "Hard Clustering: " + b1 + "HC.png", "Assignment Probabilities: " + b1 + "AP.png",
                          "Predicted Assignment Probabilities: " + b1 + "PPM.png",
                          "Predicted Assignment Probabilities for Each Qualitative Variable : " + b1 + "PPMqual.png",
                          "Correlation between Estimated and Predicted Probabilities: 0.9",
                          "Beta History: " + b1 + "BH.png", "Textual Results: " + b1 + "TR.txt",
                          "Prediction for New Data"}));
    QCOMPARE(texts(runs->child(0)->child(23)),
             QStringList({"Prediction for Data A: " + b1 + "PPM_A.png",
                          "Prediction for Data b (no plot): " + b1 + "PPM_b.txt"}));
    QCOMPARE(a.project().runs[0].predictionItem, runs->child(0)->child(23));

    const QString b2 = "my_RUN_000002/pop.txt";
    QCOMPARE(texts(runs->child(1)),
             QStringList({"Used Admixture: No", "Maximal Number of Clusters: 3", "Scale Parameter: Mean Distance",
                          "Trend Degree: 2", "Parameter of Allele Freq. Model: 1.0", "Total Number of Sweeps: 1200",
                          "Burn In Number of Sweeps: 200", "Continued Lowest DIC Run: No",
                          "Started from Neighbour Joining Tree: Yes", "DIC: 123.4", "Average Log-Likelihood: -50",
                          "Log-Likelihood History: " + b2 + "LH.png", "Assignment Probabilities: " + b2 + "AP.png",
                          "Textual Results: " + b2 + "TR.txt", "Prediction for New Data"}));
    QCOMPARE(runs->child(1)->child(14)->childCount(), 0);  // no prediction files of its own

    // BYM: no spatial interaction line; the maximal distance as scale.
    const QStringList third = texts(runs->child(2));
    QCOMPARE(third.mid(0, 5), QStringList({"Used Admixture: Yes", "Admixture Model: BYM",
                                           "Maximal Number of Clusters: 3", "Scale Parameter: Max Distance",
                                           "Trend Degree: 2"}));

    // Without a geographic file, coordinates, qualitative variables or codes.
    p.hasGeo = false;
    p.hasSpatialCoord = false;
    p.nQualVar = "0";
    p.v = p.n = "No";
    a.codes().clear();
    QVERIFY(a.populateTree());
    root = a.tree()->topLevelItem(0);
    QVERIFY(!texts(root->child(0)).contains("Geographic Distances: " + P + "/geo.txt"));
    QVERIFY(texts(root->child(0)).contains("Voronoi: No"));
    const QStringList first = texts(root->child(3)->child(0));
    QVERIFY(!first.join("|").contains("Scale Parameter"));
    QVERIFY(first.contains("No Spatial Coordinates"));
    QVERIFY(!first.join("|").contains("Each Qualitative Variable"));
    QVERIFY(!first.contains("Prediction for New Data"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void doubleClickOpensWhatAnItemNames() {
    ScriptedSeam seam;
    writeFile(P + "/pop.txt", plainData);
    writeFile(P + "/geo.txt", "0 1 2\n1 0 3\n2 3 0\n");
    writeFile(P + "/study_RUN_000001/pop.txtTR.txt", "results\n");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(P + "/study_RUN_000001/pop.txtAP.png"));
    Project p;
    p.data = "pop.txt", p.N = "3", p.A = "2", p.L = "2", p.C = "1", p.R = "0";
    p.nQualVar = "0", p.nQuantVar = "0", p.v = p.n = p.c = "No";
    p.hasGeo = true;
    p.geoData = P + "/geo.txt";
    Run r;
    r.name = "study_RUN_000001";
    r.T = "without Admixture";
    r.TR = r.name + "/pop.txtTR.txt";
    r.AP = r.name + "/pop.txtAP.png";
    p.runs << r;
    QVERIFY(writeProjectFile(P + "/study.tp", p, {}));
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadProject(P + "/study.tp"));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QTreeWidgetItem *root = a.tree()->topLevelItem(0);
    auto find = [&](const QString &prefix) -> QTreeWidgetItem * {
      const auto items = a.tree()->findItems(prefix, Qt::MatchStartsWith | Qt::MatchRecursive);
      return items.isEmpty() ? nullptr : items.first();
    };
    auto open = [&](const QString &prefix) {
      QTreeWidgetItem *item = find(prefix);
      QVERIFY2(item, qPrintable(prefix));
      emit a.tree()->itemDoubleClicked(item, 0);
    };
    open("Project Data: ");  // the table is open already: activated, the message stays
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QCOMPARE(w.statusBar()->currentMessage(), QString("hasrefcol F "));
    open("Assignment Probabilities: ");
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QCOMPARE(a.windows<GraphWindow>().first()->currentFile(), P + "/study_RUN_000001/pop.txtAP.png");
    open("Textual Results: ");
    QCOMPARE(a.windows<TextWindow>().size(), 1);
    QCOMPARE(a.windows<TextWindow>().first()->toPlainText(), QString("results\n"));
    open("Geographic Distances: ");  // a ".txt" file, shown as a plain table
    QCOMPARE(a.windows<DataWindow>().size(), 2);
    QCOMPARE(a.windows<DataWindow>().last()->currentFile(), P + "/geo.txt");
    QCOMPARE(a.windows<DataWindow>().last()->cellBackground(0, 0).style(), Qt::NoBrush);
    QCOMPARE(a.windows<TextWindow>().size(), 1);
    for (const char *inert : {"Ploidy: ", "Voronoi: ", "Project Runs", "study_RUN_000001", "Data Format"})
      open(inert);
    emit a.tree()->itemDoubleClicked(root, 0);
    QCOMPARE(a.workspace()->subWindowList().size(), 4);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void quitWhileAProcessRuns() {
    ScriptedSeam seam;
    auto *w = new FENKGUI;
    w->show();
    FenkGuiTestAccess a{*w};
    w->runBatch()->process()->start("sleep", {"30"});
    QVERIFY(w->runBatch()->process()->waitForStarted(5000));
    QCoreApplication::processEvents();
    QCOMPARE(w->runBatch()->state(), QProcess::Running);
    QVERIFY(!a.action("newProjectAct")->isEnabled());
    const qint64 pid = w->runBatch()->process()->processId();
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));

    // Ctrl+Q asks as closing the window does (Quit was disabled during a
    // run, so the key did nothing and said nothing).
    QVERIFY(a.action("quitAct")->isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(w));
    seam.expectQuestion("Project is running. Do you really want to quit?", false);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(w->isVisible());
    QCOMPARE(w->runBatch()->process()->state(), QProcess::Running);

    seam.expectQuestion("Project is running. Do you really want to quit?", false);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    seam.expectQuestion("Project is running. Do you really want to quit?", true);
    QVERIFY(w->close());
    delete w;  // kills the engine; its last signals must not reach the window
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    QCoreApplication::processEvents();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void quitWhileEditing() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    a.modifying() = true;
    a.updateMenus();
    QVERIFY(!a.action("quitAct")->isEnabled());
    seam.expectQuestion("You are modifying the neighborhood system.\nDo you really want to quit?", false);
    QVERIFY(!w.close());
    QVERIFY(a.modifying());
    seam.expectQuestion("You are modifying the neighborhood system.", true);
    QVERIFY(w.close());
    QVERIFY(!a.modifying());  // the editor's finished() cleared it
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void idleCloseAsksNothing() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    a.action("quitAct")->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void aboutBox() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QString title;
    seam.expectExec([&](QDialog *d) {
      title = d->windowTitle();
      return int(QDialog::Accepted);
    });
    a.action("aboutAct")->trigger();
    QCOMPARE(title, QString("About FENK GUI"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void referenceManual() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString manual = QCoreApplication::applicationDirPath() + "/manual.pdf";
    QFile::remove(manual);
    writeFile(QDir::current().filePath("manual.pdf"), "%PDF");  // the current directory does not count
    seam.expectWarning("Reference manual is missing!");
    a.action("referenceAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    QVERIFY(writeFile(manual, "%PDF-1.4\n"));
    seam.expectUrl();
    a.action("referenceAct")->trigger();
    QCOMPARE(seam.urls.size(), 1);
    QCOMPARE(seam.urls.first(), QUrl::fromLocalFile(manual));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    // Regression: without a program for PDF files the desktop opened
    // nothing and the menu item seemed to do nothing; now the user is told
    // where the manual is.
    seam.expectUrl(false);
    seam.expectWarning("The manual is " + manual);
    a.action("referenceAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    // A missing manual names the place it belongs, as does a folder there.
    QFile::remove(manual);
    QVERIFY(QDir().mkdir(manual));
    seam.expectWarning("Reference manual is missing!\nIt belongs at " + manual);
    a.action("referenceAct")->trigger();
    QVERIFY(QDir().rmdir(manual));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void workspaceReusesWindowsByCanonicalPath() {
    ScriptedSeam seam;
    writeFile(P + "/t.txt", "1 2\n3 4\n");
    QVERIFY(QFile::link(P, P + "/link"));
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    QVERIFY(a.loadData(P + "/t.txt"));
    QCOMPARE(w.statusBar()->currentMessage(), P + "/t.txt Loaded");
    QVERIFY(QDir(P).mkdir("sub"));
    QVERIFY(a.loadData(P + "/sub/../t.txt"));
    QVERIFY(a.loadData(P + "/link/t.txt"));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    a.loadText(P + "/t.txt");  // another class: its own window
    QCOMPARE(a.windows<TextWindow>().size(), 1);
    seam.expectWarning("Cannot load graph file " + P + "/t.txt!");
    a.loadGraph(P + "/t.txt");
    QCOMPARE(a.windows<GraphWindow>().size(), 0);
    seam.expectOpenFile(QString());
    a.action("openDataAct")->trigger();  // cancelled: nothing
    QCOMPARE(a.workspace()->subWindowList().size(), 2);
    seam.expectWarning("Cannot load data file " + P + "/none.txt!");
    QVERIFY(!a.loadData(P + "/none.txt"));
    QCOMPARE(a.workspace()->subWindowList().size(), 2);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a FIFO or /dev/zero opened as a document (File > Open, a
  // run's file in the project tree) froze the shell or grew without end.
  // Each window refuses what is not a regular file with its usual warning.
  void documentsAreRegularFilesOnly() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    const QString fifo = P + "/fifo.png";
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &name : {fifo, QString("/dev/zero"), P}) {
      seam.expectWarning("Cannot load data file " + name + "!");
      QVERIFY(!a.loadData(name));
      seam.expectWarning("Cannot load text file " + name + "!");
      a.loadText(name);
      seam.expectWarning("Cannot load graph file " + name + "!");
      a.loadGraph(name);
      QVERIFY2(seam.finished(), qPrintable(name + ": " + seam.report()));
    }
    QCOMPARE(a.workspace()->subWindowList().size(), 0);
    // A picture is still read by its content, whatever its name says.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(P + "/picture.jpg", "PNG"));
    a.loadGraph(P + "/picture.jpg");
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void windowMenuListsTheDocuments() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    FenkGuiTestAccess a{w};
    a.updateWindowMenu();
    QCOMPARE(a.windowMenu()->actions().size(), 10);  // fixed entries only
    QStringList files;
    for (int k = 0; k < 10; ++k) {
      files << P + QStringLiteral("/t%1.txt").arg(k);
      writeFile(files.last(), "1 2\n");
      QVERIFY(a.loadData(files.last()));
    }
    a.updateWindowMenu();
    const QList<QAction *> entries = a.windowMenu()->actions().mid(10);
    QCOMPARE(entries.size(), 10);
    QCOMPARE(entries[0]->text(), "&1 " + files[0]);
    QCOMPARE(entries[8]->text(), "&9 " + files[8]);
    QCOMPARE(entries[9]->text(), "10 " + files[9]);
    QVERIFY(entries[9]->isChecked());  // the last opened is active
    QVERIFY(!entries[0]->isChecked());
    entries[2]->trigger();
    QCOMPARE(a.workspace()->activeSubWindow()->widget(), a.windows<DataWindow>().at(2));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: Ctrl+F6 and Ctrl+Shift+F6 did nothing until the Window menu
  // had been opened once, and from then on Ctrl+F4 was ambiguous with the
  // sub-window's own Close and closed nothing.
  void windowShortcutsWork() {
    ScriptedSeam seam;
    FENKGUI w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    FenkGuiTestAccess a{w};
    for (int k = 0; k < 3; ++k) {
      const QString file = P + QStringLiteral("/k%1.txt").arg(k);
      writeFile(file, "1 2\n");
      QVERIFY(a.loadData(file));
    }
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
      QWidget *target = QApplication::focusWidget();
      QTest::keyClick(target ? target : &w, key, modifiers);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QMdiSubWindow *third = a.workspace()->activeSubWindow();
    QVERIFY(third);
    press(Qt::Key_F6, Qt::ControlModifier);
    QVERIFY(a.workspace()->activeSubWindow() != third);
    press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(a.workspace()->activeSubWindow(), third);
    press(Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(a.workspace()->subWindowList().size(), 2);
    a.updateWindowMenu();  // the menu has been shown
    press(Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(a.workspace()->subWindowList().size(), 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: Window > Cascade (QMdiArea's own cascade) shrank every
  // document window to a thumbnail, about 100 x 80 pixels for a picture.
  void cascadeKeepsThePreferredSizes() {
    ScriptedSeam seam;
    FENKGUI w;
    w.resize(1200, 900);
    w.show();
    FenkGuiTestAccess a{w};
    QImage small(400, 300, QImage::Format_RGB32), large(3000, 2000, QImage::Format_RGB32);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    QVERIFY(small.save(P + "/small.png") && large.save(P + "/large.png"));
    QByteArray table;
    for (int i = 0; i < 6; ++i) table += "id 10.5 20.25 1 2 1 2\n";
    writeFile(P + "/t.txt", table);
    writeFile(P + "/r.txt", "a few lines\nof results\n");
    a.loadGraph(P + "/small.png");
    QVERIFY(a.loadData(P + "/t.txt"));
    a.loadText(P + "/r.txt");
    a.loadGraph(P + "/large.png");
    QMdiSubWindow *active = a.workspace()->activeSubWindow();
    a.action("cascadeAct")->trigger();
    QCoreApplication::processEvents();

    const QRect area = a.workspace()->viewport()->rect();
    const auto subs = a.workspace()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(subs.size(), 4);
    for (QMdiSubWindow *sub : subs) {
      QVERIFY(!sub->isMaximized());
      QVERIFY2(area.contains(sub->geometry()), qPrintable(sub->windowTitle()));
    }
    // The whole small picture, table and text are shown; the large picture
    // fills the workspace from its place in the cascade.
    QVERIFY(subs[0]->widget()->width() >= 400 && subs[0]->widget()->height() >= 300);
    auto *t = qobject_cast<DataWindow *>(subs[1]->widget());
    QVERIFY(t);
    QVERIFY(t->viewport()->width() >= t->horizontalHeader()->length());
    QVERIFY(t->viewport()->height() >= t->verticalHeader()->length());
    QVERIFY(subs[2]->widget()->width() >= subs[2]->widget()->sizeHint().width());
    QCOMPARE(subs[3]->geometry().bottomRight(), area.bottomRight());
    QVERIFY(subs[0]->pos() != subs[1]->pos());
    QCOMPARE(a.workspace()->activeSubWindow(), active);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void dataWindowColoursTheColumnGroups() {
    ScriptedSeam seam;
    writeFile(P + "/d.txt",
              "h1 h2 h3 h4 h5 h6 h7 h8\n"
              "h1 h2\n"
              "r1 r2 r3 r4 r5 r6 r7 r8\n"
              "a 1 2 3 4 5 6 7\n"
              "b 1 2 3 4 5 6\n");
    const QColor none = QColor(), light(0xc0, 0xc0, 0xc0), grey(0xa0, 0xa0, 0xa4), qual(255, 221, 65),
                 quant(158, 228, 71), spatial(78, 220, 185);
    auto colour = [](DataWindow &d, int i, int j) {
      const QBrush b = d.cellBackground(i, j);
      return b.style() != Qt::NoBrush ? b.color() : QColor();
    };
    {  // two extra rows, a recessive row and one extra column
      DataWindow d(nullptr, 1, 2, true, false, 0, 0, false);
      QVERIFY(d.loadFile(P + "/d.txt"));
      QCOMPARE(d.rowCount(), 5);
      QCOMPARE(d.columnCount(), 8);
      for (int j = 0; j < 8; ++j) QCOMPARE(colour(d, 2, j), light);
      QCOMPARE(d.cellText(1, 2), QString());  // a short row leaves its last cells empty
      QCOMPARE(colour(d, 3, 0), light);
      QCOMPARE(colour(d, 3, 1), none);
    }
    {  // one extra column, one qualitative, two quantitative, coordinates
      DataWindow d(nullptr, 1, 0, false, false, 1, 2, true);
      QVERIFY(d.loadFile(P + "/d.txt"));
      const QList<QColor> row = {light, qual, quant, quant, spatial, spatial, none, none};
      for (int j = 0; j < 8; ++j) QCOMPARE(colour(d, 3, j), row[j]);
      QCOMPARE(d.cellText(4, 7), QString());
    }
    {  // a reference column after the extra column
      DataWindow d(nullptr, 1, 0, false, true, 1, 0, false);
      QVERIFY(d.loadFile(P + "/d.txt"));
      const QList<QColor> row = {light, grey, qual, none};
      for (int j = 0; j < 4; ++j) QCOMPARE(colour(d, 3, j), row[j]);
      const QModelIndex cell = d.model()->index(3, 1);
      QVERIFY(!(d.model()->flags(cell) & Qt::ItemIsEditable));
      QCOMPARE(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()), Qt::Alignment(Qt::AlignCenter));
    }
    {  // Counts near INT_MAX from a hand-edited project: the group ends were summed in
       // int, which overflowed, and the qualitative columns lost their colour.
      DataWindow d(nullptr, 1, INT_MAX, true, false, INT_MAX, 2, true);
      QVERIFY(d.loadFile(P + "/d.txt"));
      for (int i = 0; i < 5; ++i) QCOMPARE(colour(d, i, 1), light);
      DataWindow e(nullptr, 1, 0, false, false, INT_MAX, 2, true);
      QVERIFY(e.loadFile(P + "/d.txt"));
      const QList<QColor> row = {light, qual, qual, qual, qual, qual, qual, qual};
      for (int j = 0; j < 8; ++j) QCOMPARE(colour(e, 3, j), row[j]);
    }
    {  // zeros and false colour nothing
      DataWindow d(nullptr, 0, 0, false, false, 0, 0, false);
      QVERIFY(d.loadFile(P + "/d.txt"));
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j) QCOMPARE(colour(d, i, j), none);
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void imageZoomLimits() {
    ScriptedSeam seam;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(P + "/i.png"));
    GraphWindow g;
    QVERIFY(g.loadFile(P + "/i.png"));
    QCOMPARE(g.windowTitle(), P + "/i.png");
    QAction *zoomIn = nullptr, *normal = nullptr;
    for (QAction *act : g.findChildren<QAction *>()) {
      if (act->text() == "Zoom &In (25%)") zoomIn = act;
      if (act->text() == "&Normal Size") normal = act;
    }
    QVERIFY(zoomIn && normal);
    for (int k = 0; k < 7; ++k) zoomIn->trigger();
    QVERIFY(zoomIn->isEnabled());
    zoomIn->trigger();
    QVERIFY(!zoomIn->isEnabled());
    normal->trigger();
    QCOMPARE(g.currentScale(), 1.0);
    QVERIFY(!zoomIn->isEnabled());
    seam.expectWarning("Cannot load graph file");
    writeFile(P + "/no.png", "not an image");
    QVERIFY(!g.loadFile(P + "/no.png"));
    QCOMPARE(g.currentFile(), P + "/i.png");
    QVERIFY(g.loadFile(QString()));  // an empty name loads nothing but succeeds
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
