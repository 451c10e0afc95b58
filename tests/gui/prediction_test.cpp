// Prediction for new data: the options dialog's checks, the shell's outputs
// against `fenk -predict` (tables byte for byte, charts pixel for pixel; same
// run, new data, generator type and seed), and failures that cost a run or a
// call but never the shell.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <functional>

#include <sys/stat.h>

#include "fenkguiaccess.h"
#include "runs/predictoptiondialog.h"
#include "runs/runsummary.h"
#include "runs/summarydialog.h"
#include "testsupport.h"

namespace {

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A chart as it is seen: its size and pixels, as the engine's output identity
// test compares charts. Its compressed bytes are not compared: the same rows
// were seen compressed two ways, a few runs in a hundred under load.
QImage picture(const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGBA8888); }

// The seed both sides use: the shell's generator is set to it, fenk reads it
// from GSL_RNG_SEED (its first generator of the process takes it as is).
constexpr unsigned long kSeed = 4242;
// A second seed, whose tables differ from those of the first.
constexpr unsigned long kSecondSeed = 99;
// The seed of the fenk runs that make the runs' coefficients: fixed, so that
// every run of this test predicts from the same runs.
constexpr unsigned long kRunSeed = 17;

struct RunSpec {
  const char *name;
  bool adm;
  int K;
  int T;
};
// Runs 1-3 are real fenk runs; 4 (admixture) and 5 (short beta file) have
// hand-written beta files.
const RunSpec kRuns[] = {{"lake_RUN_000001", false, 3, 1}, {"lake_RUN_000002", false, 2, 2},
                         {"lake_RUN_000003", false, 4, 0}, {"lake_RUN_000004", true, 2, 1},
                         {"lake_RUN_000005", false, 3, 1}};

// Six new individuals after one header row, one identifier column, then the
// qualitative code, the quantitative value and x y.
const char kNewData[] =
    "id qual quant x y\n"
    "a 1 0.3 0.2 0.8\n"
    "b 2 -0.5 0.6 0.1\n"
    "\n"
    "c 3 1.2 0.9 0.9\n"
    "d 2 0.0 0.4 0.5\n"
    "e 1 -1.0 0.1 0.3\n"
    "f 3 0.7 0.7 0.6\n";

QStringList treeTexts(QTreeWidget *tree) {
  QStringList texts;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) texts << (*it)->text(0);
  return texts;
}

}  // namespace

class PredictionTest : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  QString root, P, newData;

  QString runDir(int k) const { return P + "/" + kRuns[k].name; }
  QString output(int k, const QString &code, const char *ext) const {
    return runDir(k) + "/pop.txtPPM_" + code + ext;
  }

  Project project() const {
    Project p;
    p.name = "lake.tp";
    p.path = P;
    p.data = "pop.txt";
    p.hasSpatialCoord = true;
    nameDataFiles(p);
    p.N = "30";
    p.D = "0";
    p.A = "2";
    p.L = "6";
    p.nQuantVar = "1";
    p.nQualVar = "1";
    p.M = "-9";
    p.R = "0";
    p.C = "0";
    for (const RunSpec &s : kRuns) {
      Run r;
      r.name = s.name;
      r.q = s.adm;
      r.K = QString::number(s.K);
      r.trendDegree = QString::number(s.T);
      r.hasCovariates = true;
      p.runs << r;
    }
    p.i = p.runs.size();
    return p;
  }

  void openProject(FenkGuiTestAccess &a) {
    a.project() = project();
    a.projectFile() = P + "/lake.tp";
    a.projectOpen() = true;
  }

  static void setOptions(FENKGUI &w, const QString &data, const QString &code, bool plot,
                         const QStringList &runs, const QString &n = "6", const QString &r = "1",
                         const QString &c = "1") {
    SummaryDialog *d = w.runSummary()->dialog();
    d->predictDataPath = data;
    d->predictN = n;
    d->predictR = r;
    d->predictC = c;
    d->predictCode = code;
    d->predictPlot = plot;
    d->predictDataColumns = "5";
    d->predictListWidget->clear();
    d->predictListWidget->addItems(runs);
  }

  // fenk -predict on run k with the shell's generator type and the seed.
  void commandLine(int k, const QString &newFile, const QString &out, unsigned long seed = kSeed) {
    const RunSpec &s = kRuns[k];
    QProcess fenk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GSL_RNG_TYPE", "ranlxs2");
    env.insert("GSL_RNG_SEED", QString::number(seed));
    fenk.setProcessEnvironment(env);
    fenk.start(FENK_BIN_DIR "/fenk",
               {"-predict", "-BETA" + runDir(k) + "/pop.txtbetaHat.txt", "-newF" + newFile, "-newN6", "-newR1",
                "-newC1", "-X1", "-XL1", QStringLiteral("-T%1").arg(s.T), QStringLiteral("-K%1").arg(s.K),
                s.adm ? "-admy" : "-admn", "-o" + out, "-F" + P + "/pop.txt", "-N30", "-A2", "-L6", "-r0", "-c0",
                "-spn"});
    QVERIFY(fenk.waitForFinished(60000));
    QVERIFY2(fenk.exitStatus() == QProcess::NormalExit && fenk.exitCode() == 0,
             fenk.readAllStandardOutput().constData());
  }

private slots:
  void initTestCase() {
    root = QFileInfo(tmp.path()).canonicalFilePath();
    P = root + "/lake project";
    newData = P + "/new data.txt";
    QVERIFY(QDir().mkpath(P));
    QCOMPARE(QProcess::execute(FENK_BIN_DIR "/fenksim", {"--quiet", "--seed=7", "--N=30", "--L=6", "--coords",
                                                        "--qual=1", "--quant=1", "--out=" + P + "/pop.txt"}),
             0);
    QVERIFY(writeFile(newData, kNewData));
    for (int k = 0; k < 3; ++k) {
      QVERIFY(QDir().mkpath(runDir(k)));
      const RunSpec &s = kRuns[k];
      QProcess fenk;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("GSL_RNG_SEED", QString::number(kRunSeed));
      fenk.setProcessEnvironment(env);
      fenk.start(FENK_BIN_DIR "/fenk",
                 {"-Fpop.txt", "-N30", "-A2", "-L6", "-X1", "-XL1", QStringLiteral("-K%1").arg(s.K), "-D1.0",
                  "-S60", "-B20", QStringLiteral("-T%1").arg(s.T), "-r0", "-c0", "-d0", "-i" + P, "-o" + runDir(k),
                  "-spn", "-rcn"});
      QVERIFY(fenk.waitForFinished(120000));
      QCOMPARE(fenk.exitCode(), 0);
      QVERIFY(QFileInfo(runDir(k) + "/pop.txtbetaHat.txt").size() > 0);
    }
    // Admixture, K = 2, trend degree 1: two clusters of 6 coefficients.
    QVERIFY(writeFile(runDir(3) + "/pop.txtbetaHat.txt",
                      "0.2 0.5 -0.3 0.1 0.8 -0.4\n-0.1 -0.6 0.2 -0.3 -0.5 0.9\n"));
    // Needs 2 x 6 coefficients; holds 3.
    QVERIFY(writeFile(runDir(4) + "/pop.txtbetaHat.txt", "0.1 0.2 0.3\n"));
  }

  // The options dialog's checks, in their order; a passing case hands the
  // individuals' column count (extra columns included) to prediction.
  void optionsDialog_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields");  // N, R, C, code
    QTest::addColumn<QString>("refusal");     // empty: accepted
    QTest::addColumn<QString>("columns");
    const QByteArray tenAfterTwo = "h1\nh2 h2 h2 h2 h2 h2 h2\n" + QByteArray("i 1 2.5 3 4\n").repeated(10);
    const QByteArray blanks = "h\n  \t \n" + QByteArray("i 1 2 3\n\n").repeated(4);
    QByteArray short5 = "h\n" + QByteArray("i 1 2 3 4\n").repeated(4) + "i 1 2 3\n" + "i 1 2 3 4\n";
    QTest::newRow("two header rows") << tenAfterTwo << QStringList{"10", "2", "1", "run a"} << "" << "5";
    QTest::newRow("header rows not given")
        << tenAfterTwo << QStringList{"10", "0", "1", ""}
        << "there should be totally 10 rows in the data file,\nbut I detected that there are actually 12 rows."
        << "";
    QTest::newRow("blank lines not counted") << blanks << QStringList{"4", "1", "0", "x"} << "" << "4";
    QTest::newRow("fifth individual short")
        << short5 << QStringList{"6", "1", "0", "x"}
        << "different numbers of columns at line 2 (5 columns) and 6 (4 columns)" << "";
    QTest::newRow("no individuals") << tenAfterTwo << QStringList{"0", "2", "0", "x"}
                                    << "Invalid Number of Individuals" << "";
    QTest::newRow("empty extra rows") << tenAfterTwo << QStringList{"10", "", "", "x"}
                                      << "Invalid Number of Extra Rows" << "";
    QTest::newRow("empty extra columns") << tenAfterTwo << QStringList{"10", "2", "", "x"}
                                         << "Invalid Number of Extra Columns" << "";
    QTest::newRow("code with /") << tenAfterTwo << QStringList{"10", "2", "0", "a/b"} << "cannot contain" << "";
    QTest::newRow("code with \\") << tenAfterTwo << QStringList{"10", "2", "0", "a\\b"} << "cannot contain" << "";
    QTest::newRow("missing file") << QByteArray() << QStringList{"10", "2", "0", "x"}
                                  << "The specified data file does not exist." << "";
  }
  void optionsDialog() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    QFETCH(QString, refusal);
    QFETCH(QString, columns);
    ScriptedSeam seam;
    const QString path = root + "/options.txt";
    QFile::remove(path);
    if (!file.isEmpty()) QVERIFY(writeFile(path, file));
    PredictOptionDialog dialog;
    dialog.setState("", "", "", "", "", true);
    QVERIFY(!dialog.viewDataPushButton->isEnabled());
    QVERIFY(dialog.plotCheckBox->isChecked());
    dialog.setState(path, fields[0], fields[1], fields[2], fields[3], false);
    QVERIFY(dialog.viewDataPushButton->isEnabled());
    QVERIFY(!dialog.plotCheckBox->isChecked());
    if (!refusal.isEmpty()) seam.expectWarning(refusal);
    dialog.accept();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(dialog.result(), refusal.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (refusal.isEmpty()) {
      QVERIFY(dialog.dataColLineEdit);
      QCOMPARE(dialog.dataColLineEdit->text(), columns);
      QVERIFY(dialog.dataColLineEdit->isHidden());
    } else {
      QCOMPARE(dialog.nLineEdit->text(), fields[0]);  // left as typed
    }
  }

  // Regression: a FIFO as the new data froze the shell in "View..." and in
  // the check of its shape. Both refuse it now.
  void optionsDialogRefusesAFifo() {
    ScriptedSeam seam;
    const QString fifo = root + "/fifo.txt";
    QFile::remove(fifo);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PredictOptionDialog dialog;
    dialog.setState(fifo, "10", "0", "0", "x", false);
    seam.expectWarning("Cannot load data file " + fifo + "!");
    dialog.viewDataPushButton->click();
    seam.expectWarning("The specified data file does not exist.");
    dialog.accept();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QFile::remove(fifo);
  }

  // Each run predicted by the shell equals fenk -predict on the same run,
  // new data and seed: the membership table byte for byte, the chart pixel for pixel
  // (without admixture, K 2..4, trend degrees 0..2; with admixture). The
  // code is recorded once, saved with the project, offered once as a source,
  // and every reuse warns.
  void shellEqualsCommandLine() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    openProject(a);
    QVERIFY(a.rng());
    QComboBox *sources = w.runSummary()->dialog()->assignmentComboBox;
    for (int k = 0; k < 4; ++k) {
      seam.expectInformation(" PredictRuns - same");
      if (k > 0) seam.expectWarning("The code \"same\" was used before");
      seam.expectInformation(" Success! ");
      gsl_rng_set(a.rng(), kSeed);
      setOptions(w, newData, "same", true, {kRuns[k].name});
      QVERIFY(a.predictRuns());
      QVERIFY2(seam.finished(), qPrintable(seam.report()));

      const QString cli = root + QStringLiteral("/cli%1").arg(k);
      commandLine(k, newData, cli);
      const QByteArray table = contents(output(k, "same", ".txt"));
      QVERIFY(table.startsWith("Predicted Clustering Probabilities for Samples"));
      QCOMPARE(table, contents(cli + ".txt"));
      QVERIFY(completeFile(output(k, "same", ".png")));
      const QImage chart = picture(output(k, "same", ".png"));
      QVERIFY(!chart.isNull());
      QCOMPARE(chart, picture(cli + ".png"));

      QCOMPARE(a.codes(), PredictionCodes({"same"}));
      QCOMPARE(sources->findText("Predicted (same)"), sources->count() - 1);
      QCOMPARE(sources->itemData(sources->count() - 1).toString(), QString("PPM_same.txt"));
    }
    QCOMPARE(sources->count(), 1);
    Project back;
    PredictionCodes saved;
    QVERIFY(readProjectFile(P + "/lake.tp", back, saved));
    QCOMPARE(saved, PredictionCodes({"same"}));

    // Reusing the code without plot replaces the chosen runs' outputs (no
    // stale chart beside the new table); the others keep theirs. The shell
    // draws from its generator as it stands: set to a second seed, the
    // table is fenk's for that seed, not the first one again.
    const QByteArray before = contents(output(0, "same", ".txt"));
    seam.expectInformation(" PredictRuns - same");
    seam.expectWarning("the other runs keep theirs");
    seam.expectInformation(" Success! ");
    gsl_rng_set(a.rng(), kSecondSeed);
    setOptions(w, newData, "same", false, {kRuns[0].name, kRuns[1].name});
    QVERIFY(a.predictRuns());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(completeFile(output(0, "same", ".txt")));
    commandLine(0, newData, root + "/second", kSecondSeed);
    QCOMPARE(contents(output(0, "same", ".txt")), contents(root + "/second.txt"));
    QVERIFY(contents(output(0, "same", ".txt")) != before);
    QVERIFY(!QFileInfo::exists(output(0, "same", ".png")));
    QVERIFY(!QFileInfo::exists(output(1, "same", ".png")));
    QVERIFY(completeFile(output(2, "same", ".png")));
    const QStringList tree = treeTexts(a.tree());
    QVERIFY(tree.contains("Prediction for Data same (no plot): lake_RUN_000001/pop.txtPPM_same.txt"));
    QVERIFY(tree.contains("Prediction for Data same: lake_RUN_000003/pop.txtPPM_same.png"));
    QCOMPARE(sources->count(), 1);
  }

  // Failures cost the call or the failing run, never the shell; the other
  // runs' outputs are written, and a code is recorded only after a success.
  void failures() {
    struct Case {
      const char *what;
      QString code;
      QStringList runs;
      QStringList messages;  // after " PredictRuns - <code>"; W: warning, I: information
      bool attempted;
      QList<int> written;  // runs with complete outputs of the code
      QString infoLine;    // in the information window
      std::function<void()> before, after;
      QString data;
      QString columnsC = "1";
    };
    const QString moved = P + "/moved away.txt";
    const QString badLevel = root + "/bad level.txt";
    QVERIFY(writeFile(badLevel, QByteArray(kNewData).replace("e 1 -1.0", "e 7 -1.0")));
    const QString grown = root + "/grown.txt";
    const QString all = P + "/pop.txt", hidden = P + "/pop.txt.hidden";
    const QList<Case> cases = {
        {"code with /", "x/y", {kRuns[0].name}, {"W:cannot contain"}, false, {}, {}, {}, {}, newData},
        {"code with \\", "x\\y", {kRuns[0].name}, {"W:cannot contain"}, false, {}, {}, {}, {}, newData},
        {"new data moved", "m", {kRuns[0].name}, {"W:The specified data file does not exist."}, false, {}, {},
         {}, {}, moved},
        {"new data grew",
         "g",
         {kRuns[0].name},
         {"W:no longer has 1 extra rows followed by 6 rows"},
         false,
         {},
         {},
         [&] { writeFile(grown, QByteArray(kNewData) + "g 1 0 0 0\n"); },
         {},
         grown},
        {"columns not the project's",
         "c",
         {kRuns[0].name},
         {"W:There are 5 columns in the new data file: \n0 extra columns, \n5 columns"},
         false,
         {},
         {},
         {},
         {},
         newData,
         "0"},
        {"no run chosen", "n", {}, {"W:No run selected for prediction"}, false, {}, {}, {}, {}, newData},
        {"project data moved",
         "p",
         {kRuns[0].name},
         {"I:Error while loading info."},
         false,
         {},
         "Cannot open file",
         [&] { QFile::rename(all, hidden); },
         [&] { QFile::rename(hidden, all); },
         newData},
        {"unknown level", "u", {kRuns[0].name}, {"I:Problem while loading data."}, false, {},
         "a level the training data file lacks", {}, {}, badLevel},
        {"only a short beta file", "s", {kRuns[4].name}, {"I:Sorry, prediction failed for runs lake_RUN_000005"},
         true, {}, "lake_RUN_000005: Beta file", {}, {}, newData},
        {"short beta file among good runs",
         "part",
         {kRuns[4].name, kRuns[0].name, "lake_RUN_000099", kRuns[3].name},
         {"I:Sorry, prediction failed for runs lake_RUN_000005, lake_RUN_000099"},
         true,
         {0, 3},
         "lake_RUN_000099 is not a run of this project",
         // An earlier table of this code in the failing run would pass for
         // this prediction's: it goes.
         [&] { writeFile(output(4, "part", ".txt"), "stale\n"); },
         {},
         newData},
    };
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    openProject(a);
    for (const Case &c : cases) {
      seam.reset();
      a.info()->clear();
      if (c.before) c.before();
      seam.expectInformation(" PredictRuns - " + c.code);
      for (const QString &m : c.messages)
        m.startsWith("W:") ? seam.expectWarning(m.mid(2)) : seam.expectInformation(m.mid(2));
      setOptions(w, c.data, c.code, true, c.runs, "6", "1", c.columnsC);
      const bool attempted = a.predictRuns();
      if (c.after) c.after();
      QVERIFY2(seam.finished(), qPrintable(QString(c.what) + ": " + seam.report()));
      QVERIFY2(attempted == c.attempted, c.what);
      for (int k = 0; k < 5; ++k) {
        const bool expected = c.written.contains(k);
        QVERIFY2(completeFile(output(k, c.code, ".txt")) == expected, c.what);
        QVERIFY2(completeFile(output(k, c.code, ".png")) == expected, c.what);
        if (!expected) QVERIFY2(!QFileInfo::exists(output(k, c.code, ".txt")), c.what);
      }
      QVERIFY2(a.codes().count(c.code) == (c.written.isEmpty() ? 0u : 1u), c.what);
      const bool offered = w.runSummary()->dialog()->assignmentComboBox->findText("Predicted (" + c.code + ")") >= 0;
      QVERIFY2(offered == !c.written.isEmpty(), c.what);
      if (!c.infoLine.isEmpty())
        QVERIFY2(a.info()->toPlainText().contains(c.infoLine), qPrintable(a.info()->toPlainText()));
    }
    QVERIFY(QFileInfo::exists(all));
    // Only the code of the partly successful call was saved.
    Project back;
    PredictionCodes saved;
    QVERIFY(readProjectFile(P + "/lake.tp", back, saved));
    QCOMPARE(saved, PredictionCodes({"part"}));

    // The shell goes on predicting after every failure.
    seam.reset();
    seam.expectInformation(" PredictRuns - after");
    seam.expectInformation(" Success! ");
    setOptions(w, newData, "after", false, {kRuns[1].name});
    QVERIFY(a.predictRuns());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(completeFile(output(1, "after", ".txt")));
  }

  // Without qualitative covariates no level sets are read: the project's data
  // file may be gone. Equal to fenk -predict -XL0 on the same seed.
  void noQualitativeCovariates() {
    const QString all = P + "/pop.txt", hidden = P + "/pop.txt.hidden";
    const QString quantOnly = root + "/quant only.txt";
    QVERIFY(writeFile(quantOnly, "id quant x y\na 0.3 0.2 0.8\nb -0.5 0.6 0.1\nc 1.2 0.9 0.9\n"
                                 "d 0.0 0.4 0.5\ne -1.0 0.1 0.3\nf 0.7 0.7 0.6\n"));
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    openProject(a);
    a.project().nQualVar = "0";
    QVERIFY(QFile::rename(all, hidden));
    seam.expectInformation(" PredictRuns - q0");
    seam.expectInformation(" Success! ");
    gsl_rng_set(a.rng(), kSeed);
    setOptions(w, quantOnly, "q0", true, {kRuns[0].name});
    const bool attempted = a.predictRuns();
    QVERIFY(QFile::rename(hidden, all));
    QVERIFY(attempted);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    // Run 1's beta file holds 2 x 6 numbers; this design uses 2 x 4 of them.
    QProcess fenk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GSL_RNG_TYPE", "ranlxs2");
    env.insert("GSL_RNG_SEED", QString::number(kSeed));
    fenk.setProcessEnvironment(env);
    const QString cli = root + "/cliq0";
    fenk.start(FENK_BIN_DIR "/fenk", {"-predict", "-BETA" + runDir(0) + "/pop.txtbetaHat.txt",
                                      "-newF" + quantOnly, "-newN6", "-newR1", "-newC1", "-X1", "-XL0", "-T1",
                                      "-K3", "-admn", "-o" + cli});
    QVERIFY(fenk.waitForFinished(60000));
    QCOMPARE(fenk.exitCode(), 0);
    QCOMPARE(contents(output(0, "q0", ".txt")), contents(cli + ".txt"));
    QVERIFY(completeFile(output(0, "q0", ".png")));
    const QImage chart = picture(output(0, "q0", ".png"));
    QVERIFY(!chart.isNull());
    QCOMPARE(chart, picture(cli + ".png"));
  }
};

FENK_GUI_TEST_MAIN(PredictionTest)
#include "prediction_test.moc"
