// The coordinates generator: the form's checks in order as a table, its
// buttons, and the slot end to end on the main window (exact output of a
// seeded run, refusals that write nothing, windows of a re-run, a result of a
// million values shown, a chart that cannot be written).
#include <gsl/gsl_randist.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "fenkguiaccess.h"
#include "filesizelimit.h"
#include "newprojectdialog.h"
#include "tools/generatedialog.h"
#include "testsupport.h"
#include "toolwait.h"

namespace {
// Two regions: 3 individuals around (5, 5) and 1 at (20, 5).
const char *const regions = "3 0 10 0 0 10 2\n1\t20 20 0   5 5 0\n";
// N = 3, D = 1, A = 2, R = 2, C = 1, L = 2: ten rows, the last eight with three fields.
const char *const genes =
    "loc1 loc2\n"
    "header of any length here\n"
    "i1\t12 15\n"
    "i1  13  14\n"
    "\n"
    "i2 1 2\ni2 3 4\n"
    "---\n"
    "i3 5 6\ni3 7 8\n"
    "d1 0 0\nd1 0 0\n";

QString g(double v) { return QString::number(v, 'g', 6); }

// The form's fields from "name=value" items; $D is the test folder.
void fill(GenerateDialog *d, const QStringList &changes, const QString &D) {
  QMap<QString, QLineEdit *> edits{{"sf", d->sfLineEdit}, {"gf", d->gfLineEdit}, {"rf", d->rfLineEdit},
                                    {"N", d->nLineEdit},  {"D", d->dLineEdit},   {"A", d->aLineEdit},
                                    {"L", d->lLineEdit},  {"R", d->rLineEdit},   {"C", d->cLineEdit}};
  const QStringList base = {"sf=$D/regions.txt", "gf=$D/genes.txt", "rf=$D/out.second.txt", "N=3", "D=1",
                            "A=2", "L=2", "R=2", "C=1"};
  for (const QStringList &list : {base, changes})
    for (const QString &item : list) {
      const int eq = item.indexOf('=');
      const QString key = item.left(eq), value = item.mid(eq + 1).replace("$D", D);
      if (key == "showResult") d->showResult->setChecked(value == "1");
      else if (key == "showCoords") d->showCoords->setChecked(value == "1");
      else edits.value(key)->setText(value);
    }
}

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

class GenerateTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString D;

  // The inputs every case must leave as they were.
  void checkInputsIntact() {
    QCOMPARE(contents(D + "/regions.txt"), QByteArray(regions));
    QCOMPARE(contents(D + "/genes.txt"), QByteArray(genes));
  }

  // Runs the slot with the form filled from `changes` and OK pressed.
  // `warnings` are the boxes expected after the form closed.
  void runGenerate(FENKGUI &w, ScriptedSeam &seam, const QStringList &changes,
                   const QStringList &warnings = {}) {
    const QString folder = D;
    seam.expectExec([&, folder](QDialog *dlg) {
      auto *d = qobject_cast<GenerateDialog *>(dlg);
      fill(d, changes, folder);
      return d->validate() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    for (const QString &text : warnings) seam.expectWarning(text);
    QVERIFY(runTool(FenkGuiTestAccess{w}.action("generateAct")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The file a seeded run must write: region 1 draws X then Y per individual,
  // region 2 (one individual) is its centre.
  QByteArray expectedOutput(unsigned long seed) {
    gsl_rng *ref = gsl_rng_alloc(gsl_rng_ranlxs2);
    gsl_rng_set(ref, seed);
    QStringList xy;
    for (int i = 0; i < 3; ++i) {
      const double x = 5 + gsl_ran_gaussian(ref, 10.0 / 3), y = 5 + gsl_ran_gaussian(ref, 2);
      xy << g(x) + " " + g(y);
    }
    gsl_rng_free(ref);
    xy << "20 5";
    const char *rows[4][2] = {{"i1 %1 12 15 \n", "i1 %1 13 14 \n"},
                              {"i2 %1 1 2 \n", "i2 %1 3 4 \n"},
                              {"i3 %1 5 6 \n", "i3 %1 7 8 \n"},
                              {"d1 %1 0 0 \n", "d1 %1 0 0 \n"}};
    QString text = "loc1 loc2\nheader of any length here\n";
    for (int i = 0; i < 4; ++i)
      for (const char *row : rows[i]) text += QString::fromLatin1(row).arg(xy[i]);
    return text.toLatin1();
  }

private slots:
  void initTestCase() {
    D = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(D + "/regions.txt", regions));
    QVERIFY(writeFile(D + "/genes.txt", genes));
    QVERIFY(writeFile(D + "/regions.png", regions));
    QVERIFY(writeFile(D + "/six.txt", "3 0 10 0 0 10\n1 20 20 0 5 5 0\n"));
    QVERIFY(writeFile(D + "/norows.txt", "\n  --\n"));
    QVERIFY(QDir().mkpath(D + "/sub"));
  }

  void checks_data() {
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("warning");  // empty: accepted
    auto row = [](const char *name, QStringList changes, const char *warning) {
      QTest::newRow(name) << changes << QString::fromUtf8(warning);
    };
    row("valid", {}, "");
    row("four individuals without dummies", {"N=4", "D=0"}, "");
    row("spatial file without rows passes", {"sf=$D/norows.txt"}, "");
    row("missing spatial file", {"sf=$D/none.txt"}, "The specified spatial information file does not exist.");
    row("empty spatial field", {"sf="}, "The specified spatial information file does not exist.");
    row("spatial row of six fields", {"sf=$D/six.txt"},
        "For the spatial information file, there should be exactly 7 columns on each row.\n\n"
        "The correct format is as following:\n"
        "Number-of-Individuals-in-Region X-Min X-Max X-Sigma Y-Min Y-Max Y-Sigma");
    row("missing genetic file", {"gf=$D/none.txt"}, "The specified genetic information file does not exist.");
    row("no individuals", {"N=0"}, "Invalid Number of Individuals");
    row("empty individuals", {"N="}, "Invalid Number of Individuals");
    row("negative dummies", {"D=-1"}, "Invalid Number of Dummy Individuals");
    row("ploidy 0", {"A=0"}, "Invalid Ploidy");
    row("no loci", {"L=0"}, "Invalid Number of Loci");
    row("negative extra rows", {"R=-1"}, "Invalid Number of Extra Rows");
    row("extra columns not a number", {"C=x"}, "Invalid Number of Extra Columns");
    row("rows do not add up", {"D=0"},
        "According to your input, there should be totally 8 rows in the\n"
        "genetic information file, but I detected that there are actually 10 rows.");
    row("largest counts: no overflow", {"N=2147483647", "D=2147483647", "A=2147483647"},
        "there should be totally 9223372028264841220 rows");
    row("fields do not add up", {"L=3"},
        "According to your input, there should be 4 columns in the data area of\n"
        "the genetic information file, but I detected that there are actually 3 columns.");
    row("without extra rows the header is data", {"R=0", "N=5", "D=0"},
        "there should be 3 columns in the data area of\n"
        "the genetic information file, but I detected that there are actually 2 columns.");
    row("result folder missing", {"rf=$D/nowhere/out.txt"}, "The specified result PATH does not exist.");
    row("empty result", {"rf="}, "The specified result PATH does not exist.");
    row("result is the genetic file", {"rf=$D/sub/../genes.txt"}, "is one of the input files");
    row("result is the spatial file", {"rf=$D/regions.txt"}, "is one of the input files");
    row("chart would replace an input", {"sf=$D/regions.png", "rf=$D/regions.out.txt"},
        "would replace the result file or an input file");
    row("chart would replace the result", {"rf=$D/out.png"}, "would replace the result file or an input file");
  }
  void checks() {
    QFETCH(QStringList, changes);
    QFETCH(QString, warning);
    ScriptedSeam seam;
    if (!warning.isEmpty()) seam.expectWarning(warning);
    GenerateDialog d;
    fill(&d, changes, D);
    QCOMPARE(d.validate(), warning.isEmpty());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    if (warning.isEmpty() && !changes.contains("sf=$D/norows.txt")) {
      QCOMPARE(d.sfNumRow, 2);
      QCOMPARE(d.resultPath, D);
      QCOMPARE(d.resultBase, QString("out"));
      QCOMPARE(d.chartPath(), D + "/out.png");
    }
    QVERIFY(!QFileInfo::exists(D + "/out.second.txt"));
    checkInputsIntact();
  }

  void formDefaultsAndButtons() {
    ScriptedSeam seam;
    GenerateDialog d;
    QCOMPARE(d.windowTitle(), QString("Generate Spatial Coordinates"));
    QCOMPARE(d.dLineEdit->text(), QString("0"));
    QCOMPARE(d.aLineEdit->text(), QString("2"));
    QVERIFY(d.nLineEdit->text().isEmpty() && d.lLineEdit->text().isEmpty());
    QVERIFY(d.showResult->isChecked() && d.showCoords->isChecked());
    QVERIFY(!d.aCheckBox->isChecked());
    QVERIFY(!d.viewSFilePushButton->isEnabled() && !d.viewGFilePushButton->isEnabled());
    d.sfLineEdit->setText("x");
    QVERIFY(d.viewSFilePushButton->isEnabled());
    d.sfLineEdit->clear();
    QVERIFY(!d.viewSFilePushButton->isEnabled());
    // A View on a file that does not exist warns; Browse fills the field and
    // remembers the folder for the next Browse.
    // View shows an existing file as a table in a modal viewer.
    d.sfLineEdit->setText(D + "/regions.txt");
    int viewedRows = -1;
    seam.expectExec([&](QDialog *viewer) {
      if (viewer->windowTitle() != "Spatial Information File") return int(QDialog::Rejected);
      if (auto *table = viewer->findChild<DataWindow *>()) viewedRows = table->rowCount();
      return int(QDialog::Rejected);
    });
    d.viewSFilePushButton->click();
    QCOMPARE(viewedRows, 2);
    d.sfLineEdit->clear();
    d.gfLineEdit->setText(D + "/none.txt");
    seam.expectWarning("The specified genetic information file does not exist.");
    d.viewGFilePushButton->click();
    seam.expectOpenFile(D + "/sub/../regions.txt");
    seam.expectSaveFile(D + "/res.txt");
    const QList<QPushButton *> browse = [&] {
      QList<QPushButton *> list;
      for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == "Browse...") list << b;
      return list;
    }();
    QCOMPARE(browse.size(), 3);
    browse[0]->click();
    QCOMPARE(d.sfLineEdit->text(), D + "/sub/../regions.txt");
    QCOMPARE(QDir(d.commonPath).canonicalPath(), D);
    browse[2]->click();
    QCOMPARE(d.rfLineEdit->text(), D + "/res.txt");
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    // OK with a failing check keeps the form open with what was typed.
    d.gfLineEdit->setText(D + "/genes.txt");
    d.show();
    seam.expectWarning("Invalid Number of Individuals");
    d.accept();
    QVERIFY(d.isVisible());
    QCOMPARE(d.sfLineEdit->text(), D + "/sub/../regions.txt");
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void seededRunWritesTheExactFileAndShowsBoth() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    gsl_rng_set(a.rng(), 2024);
    runGenerate(w, seam, {});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(contents(D + "/out.second.txt"), expectedOutput(2024));
    QVERIFY(completeFile(D + "/out.png"));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QCOMPARE(a.windows<DataWindow>()[0]->rowCount(), 10);
    checkInputsIntact();

    // A re-run replaces the windows of the old output with the new one.
    runGenerate(w, seam, {});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QList<DataWindow *> data = a.windows<DataWindow>();
    QCOMPARE(data.size(), 1);
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    const QList<QByteArray> firstRow = contents(D + "/out.second.txt").split('\n').at(2).split(' ');
    QCOMPARE(data[0]->cellText(2, 1).toLatin1(), firstRow.at(1));
    QCOMPARE(data[0]->cellText(2, 2).toLatin1(), firstRow.at(2));
    QVERIFY(contents(D + "/out.second.txt") != expectedOutput(2024));
    QFile::remove(D + "/out.second.txt");
    QFile::remove(D + "/out.png");
  }

  void showOptionsOff() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    runGenerate(w, seam, {"showResult=0", "showCoords=0", "rf=$D/quiet.txt"});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(completeFile(D + "/quiet.txt"));
    QVERIFY(completeFile(D + "/quiet.png"));
    QVERIFY(a.workspace()->subWindowList().isEmpty());
    QFile::remove(D + "/quiet.txt");
    QFile::remove(D + "/quiet.png");
  }

  void refusalsWriteNothing_data() {
    QTest::addColumn<QByteArray>("spatial");
    QTest::addColumn<QString>("warning");
    const QString total = "Total number of individuals specified in the spatial information file\n"
                          "DOES NOT match that specified in the genetic information file!";
    const QString error = "Error in the spatial information file " + D + "/bad.txt!";
    QTest::newRow("counts add up to less") << QByteArray("2 0 10 0 0 10 2\n1 20 20 0 5 5 0\n") << total;
    QTest::newRow("counts add up to more") << QByteArray("4 0 10 0 0 10 2\n1 20 20 0 5 5 0\n") << total;
    QTest::newRow("no regions") << QByteArray("\n") << total;
    QTest::newRow("count 0") << QByteArray("0 0 10 0 0 10 2\n4 20 20 0 5 5 0\n") << error;
    QTest::newRow("X-Min > X-Max") << QByteArray("3 10 0 0 0 10 2\n1 20 20 0 5 5 0\n") << error;
    QTest::newRow("Y-Min > Y-Max") << QByteArray("3 0 10 0 10 0 2\n1 20 20 0 5 5 0\n") << error;
    QTest::newRow("negative sigma") << QByteArray("3 0 10 -1 0 10 2\n1 20 20 0 5 5 0\n") << error;
    QTest::newRow("not a number") << QByteArray("3 0 ten 0 0 10 2\n1 20 20 0 5 5 0\n") << error;
    QTest::newRow("nan") << QByteArray("3 0 10 0 0 nan 2\n1 20 20 0 5 5 0\n") << error;
  }
  void refusalsWriteNothing() {
    QFETCH(QByteArray, spatial);
    QFETCH(QString, warning);
    QVERIFY(writeFile(D + "/bad.txt", spatial));
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    gsl_rng_set(a.rng(), 5);
    runGenerate(w, seam, {"sf=$D/bad.txt"}, {warning});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(!QFileInfo::exists(D + "/out.second.txt"));
    QVERIFY(!QFileInfo::exists(D + "/out.png"));
    QVERIFY(a.workspace()->subWindowList().isEmpty());
    QCOMPARE(contents(D + "/bad.txt"), spatial);
    checkInputsIntact();
    // Nothing was drawn from the generator.
    gsl_rng *ref = gsl_rng_alloc(gsl_rng_ranlxs2);
    gsl_rng_set(ref, 5);
    QCOMPARE(gsl_rng_get(a.rng()), gsl_rng_get(ref));
    gsl_rng_free(ref);
  }

  // A result of any size is shown when asked for: above a million cells it
  // used to be written only, with a line in the information window.
  void wideResultShown() {
    // One haploid individual with a million loci: a million and three values.
    QByteArray row = "i1";
    row.reserve(2000010);
    for (int i = 0; i < 1000000; ++i) row += " 1";
    row += " 2\n";
    QVERIFY(writeFile(D + "/wide.txt", row));
    QVERIFY(writeFile(D + "/one.txt", "1 0 1 0 0 1 0\n"));
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    runGenerate(w, seam,
                {"sf=$D/one.txt", "gf=$D/wide.txt", "rf=$D/wide.out.txt", "N=1", "D=0", "A=1", "L=1000001", "R=0"});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(contents(D + "/wide.out.txt").startsWith("i1 0.5 0.5 1 1 "));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    const QAbstractItemModel *m = a.windows<DataWindow>().first()->model();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->columnCount(), 1000004);
    QCOMPARE(m->index(0, 1).data().toString(), QString("0.5"));
    QCOMPARE(m->index(0, 1000003).data().toString(), QString("2"));
    QVERIFY(a.info()->toPlainText().isEmpty());
    QFile::remove(D + "/wide.out.txt");
    QFile::remove(D + "/wide.out.png");
  }

  // Regression: a chart that could not be written (a folder in its place, a
  // full disk) left the new result file beside the old chart, and a full
  // disk was reported without its reason. Now the result file and its chart
  // are one set: on any failure both stay as they were (or absent), and the
  // warning names the file and the system's reason.
  void resultFileAndChartAsOneSet_data() {
    QTest::addColumn<QString>("before");  // "none", "files" (earlier pair) or "folder" (at the chart)
    QTest::addColumn<int>("limit");       // file-size limit in bytes, 0 for none
    QTest::addColumn<bool>("wide");       // a result file larger than its chart
    QTest::addColumn<QStringList>("warning");
    const QString chart = "Cannot draw the coordinates chart " + D + "/blocked.png!";
    const QString either = "The result file " + D + "/blocked.txt was not written either.";
    QTest::newRow("a folder where the chart goes")
        << "folder" << 0 << false << QStringList{chart, "Is a directory", either};
    QTest::newRow("no room for the chart")
        << "files" << 4000 << false << QStringList{chart, "File too large", either};
    QTest::newRow("no room for the chart, nothing earlier")
        << "none" << 4000 << false << QStringList{chart, "File too large", either};
    QTest::newRow("no room for the result file")
        << "files" << 36000 << true
        << QStringList{"The result file " + D + "/blocked.txt was not written:\nCannot write file " + D +
                       "/blocked.txt: File too large."};
  }
  void resultFileAndChartAsOneSet() {
    QFETCH(QString, before);
    QFETCH(int, limit);
    QFETCH(bool, wide);
    QFETCH(QStringList, warning);
    QFile::remove(D + "/blocked.txt");
    QFile::remove(D + "/blocked.png");
    QDir(D + "/blocked.png").removeRecursively();
    if (before == "folder") QVERIFY(QDir().mkpath(D + "/blocked.png"));
    if (before != "none") QVERIFY(writeFile(D + "/blocked.txt", "earlier result\n"));
    if (before == "files") QVERIFY(writeFile(D + "/blocked.png", "earlier chart\n"));
    QStringList changes = {"rf=$D/blocked.txt"};
    if (wide) {  // 2000 loci: about 48 KB of result for a chart of about 22 KB
      QByteArray genes = "header\n";
      for (const char *name : {"i1", "i1", "i2", "i2", "i3", "i3", "d1", "d1"}) {
        genes += name;
        for (int l = 0; l < 2000; ++l) genes += " 12";
        genes += '\n';
      }
      QVERIFY(writeFile(D + "/wide.genes.txt", genes));
      changes << "gf=$D/wide.genes.txt" << "L=2000" << "R=1";
    }
    // The chart's size follows the drawn coordinates: a fixed seed keeps it
    // the same every run.
    const unsigned long seed = 2;
    if (wide) {  // the row's premise: under `limit` the chart fits, the result file does not
      ScriptedSeam seam;
      FENKGUI w;
      gsl_rng_set(FenkGuiTestAccess{w}.rng(), seed);
      runGenerate(w, seam, changes + QStringList{"rf=$D/premise.txt", "showResult=0", "showCoords=0"});
      QVERIFY2(seam.finished(), qPrintable(seam.report()));
      const qint64 chart = QFileInfo(D + "/premise.png").size(), result = QFileInfo(D + "/premise.txt").size();
      QVERIFY2(chart > 0 && chart < limit && result > limit,
               qPrintable(QString("chart %1 bytes, result file %2 bytes, room %3").arg(chart).arg(result).arg(limit)));
      QVERIFY(QFile::remove(D + "/premise.png") && QFile::remove(D + "/premise.txt"));
    }
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    gsl_rng_set(a.rng(), seed);
    seam.expectExec([&](QDialog *dlg) {
      auto *d = qobject_cast<GenerateDialog *>(dlg);
      fill(d, changes, D);
      return d->validate() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    seam.expectWarning(warning.first());
    {
      FileSizeLimit full(limit > 0 ? rlim_t(limit) : RLIM_INFINITY);
      QVERIFY(full.active());
      QVERIFY(runTool(FenkGuiTestAccess{w}.action("generateAct")));
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    for (const QString &part : warning) QVERIFY2(seam.messages.last().contains(part), qPrintable(seam.messages.last()));
    QCOMPARE(contents(D + "/blocked.txt"), before == "none" ? QByteArray("<missing>") : "earlier result\n");
    if (before == "folder") QVERIFY(QFileInfo(D + "/blocked.png").isDir());
    else QCOMPARE(contents(D + "/blocked.png"), before == "files" ? QByteArray("earlier chart\n") : "<missing>");
    QCOMPARE(QDir(D).entryList({".*blocked*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    QVERIFY(a.windows<DataWindow>().isEmpty() && a.windows<GraphWindow>().isEmpty());
    checkInputsIntact();
    QFile::remove(D + "/blocked.txt");
    QFile::remove(D + "/blocked.png");
    QDir(D + "/blocked.png").removeRecursively();
  }

  // The first half of the tools' round trip: a generated file is a data file
  // with coordinates that a new project accepts and builds its Voronoi files on.
  void generatedFileMakesAProjectWithVoronoiFiles() {
    // "coordinates.txt" goes to the current folder: a fresh one, not the build tree.
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const QString P = D + "/proj";
    QVERIFY(writeFile(P + "/regions.txt", "2 0 10 0 0 10 0\n2 20 30 0 20 30 0\n"));
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    gsl_rng_set(a.rng(), 11);
    runGenerate(w, seam, {"sf=$D/proj/regions.txt", "rf=$D/proj/gen.txt", "showResult=0", "showCoords=0"});
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(completeFile(P + "/gen.txt"));
    seam.expectExec([=](QDialog *d) {
      auto *dialog = qobject_cast<NewProjectDialog *>(d);
      if (!dialog) return int(QDialog::Rejected);
      dialog->nameLineEdit->setText("trip");
      dialog->pathLineEdit->setText(P);
      dialog->dataLineEdit->setText(P + "/gen.txt");
      dialog->nLineEdit->setText("3");
      dialog->dLineEdit->setText("1");
      dialog->lLineEdit->setText("2");
      dialog->rLineEdit->setText("2");
      dialog->cLineEdit->setText("1");
      dialog->coordCheckBox->setChecked(true);
      dialog->accept();
      return dialog->result();
    });
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    QVERIFY(a.info()->toPlainText().contains("Succeeded."));
    for (const char *suffix : {"VD.png", "ND.png", "VC"})
      QVERIFY2(completeFile(P + "/gen.txt" + suffix), suffix);
    a.closeProject();
    QDir::setCurrent(cwd);
  }

  void cancelDoesNothing() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    gsl_rng_set(a.rng(), 9);
    seam.expectExec([](QDialog *) { return int(QDialog::Rejected); });
    QVERIFY(runTool(a.action("generateAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!QFileInfo::exists(D + "/out.second.txt"));
  }
};

FENK_GUI_TEST_MAIN(GenerateTest)
#include "generate_test.moc"
