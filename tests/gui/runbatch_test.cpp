// Run batches on the real main window: the engines started from the current
// directory (the real ./fenk, and a test-only stand-in as ./fenkAdm that
// records its arguments and fails, crashes or waits on request), the
// registration of finished runs, abort, failed starts, and the engines'
// argument lists.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "simproject.h"
#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "enginecommand.h"
#include "runs/newrundialog.h"
#include "runs/runbatch.h"
#include "rundialogfill.h"
#include "testsupport.h"

namespace {

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString firstLineOf(const QString &path) {
  const QByteArray all = contents(path);
  const qsizetype end = all.indexOf('\n');
  return QString::fromLatin1(end < 0 ? all : all.left(end));
}

// The fields of a run that the project file keeps.
QStringList storedFields(const Run &r) {
  return {r.name, QString::number(r.q), QString::number(r.updateParameters), QString::number(r.updatePsiParameter),
          QString::number(r.hasCovariates), r.T, r.admMod, r.K, r.P, r.trendDegree, r.D, r.sigma, r.scOpt, r.S,
          r.B, QString::number(r.C), QString::number(r.NJ), r.map, r.LH, r.L, r.AL, r.DIC, r.fDIC, r.COR, r.fCOR,
          r.IM, r.HC, r.AP, r.PPM, r.PPMqual, r.TR, r.BH};
}

QStringList runNames(const Project &p) {
  QStringList names;
  for (const Run &r : p.runs) names << r.name;
  return names;
}

// What the run dialog is given.
struct Batch {
  Batch(bool admixture, const QString &runs, const QString &K, const QString &toK = {}, bool continuation = false)
      : admixture(admixture), runs(runs), K(K), toK(toK), continuation(continuation) {}
  bool admixture;
  QString runs, K, toK;  // toK empty: one number of clusters
  bool continuation;
};

// Answers every question only once a condition holds: the engine's run can
// end (and be registered) while the abort question is open.
class LateAnswerSeam : public ScriptedSeam {
public:
  std::function<void()> beforeAnswer;
  bool message(QWidget *parent, Kind kind, const QString &text) override {
    if (kind == Question && beforeAnswer) beforeAnswer();
    return ScriptedSeam::message(parent, kind, text);
  }
};

}  // namespace

class RunBatchTest : public QObject {
  Q_OBJECT
  QString simData;    // made once by fenksim
  QTemporaryDir *tmp = nullptr;
  QString P;          // project directory: its name holds a blank and a tab
  QString engines;    // current directory during a test: ./fenk and ./fenkAdm
  QString log;        // the stand-in's records
  QString oldCwd;
  const QString name = "lake";

  QString runDir(int k) const { return P + QStringLiteral("/lake_RUN_%1").arg(k, 6, 10, QLatin1Char('0')); }
  QString record(int n) const { return log + QStringLiteral("/%1.args").arg(n); }
  // The arguments the stand-in got at its n-th start.
  QStringList arguments(int n) const {
    QStringList list;
    for (const QByteArray &a : contents(record(n)).split('\0')) list << QString::fromLocal8Bit(a);
    if (!list.isEmpty()) list.removeLast();  // after the last terminator
    return list;
  }

  // 30 diploid individuals on 2 rows each, one quantitative covariate, x y
  // coordinates, 6 loci: the new-project dialog as a user fills it.
  void createProject(ScriptedSeam &seam, FenkGuiTestAccess &a) {
    QVERIFY(QFile::copy(simData, P + "/pop.txt"));
    seam.expectExec([this](QDialog *d) { return fillSimProject(d, {name, P, P + "/pop.txt"}); });
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    QCOMPARE(a.project().path, P);
  }

  // Scripts the run dialog; tiny runs.
  static void scriptRun(ScriptedSeam &seam, const Batch &b) {
    seam.expectExec(
        [b](QDialog *d) { return fillRunDialog(d, b.admixture, b.runs, b.K, b.toK, b.continuation); });
  }

  static void setModes(const char *modes) { qputenv("FENKADM_STANDIN_MODES", modes); }

private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(FENK_ADM_STANDIN).isExecutable(), FENK_ADM_STANDIN);
    simData = sharedSimData();
    QVERIFY(!simData.isEmpty());
  }

  void init() {
    tmp = new QTemporaryDir;
    const QString root = QFileInfo(tmp->path()).canonicalFilePath();
    P = root + "/my project\tdir";
    engines = root + "/engines";
    log = root + "/log";
    QVERIFY(QDir().mkpath(P) && QDir().mkpath(engines) && QDir().mkpath(log));
    QVERIFY(QFile::link(FENK_BIN_DIR "/fenk", engines + "/fenk"));
    QVERIFY(QFile::link(FENK_ADM_STANDIN, engines + "/fenkAdm"));
    qputenv("FENKADM_STANDIN_LOG", log.toLocal8Bit());
    setModes("ok");
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(engines));
  }
  void cleanup() {
    QDir::setCurrent(oldCwd);
    delete tmp;
    tmp = nullptr;
  }

  // K from 2 to 4, three runs each, with the real engine.
  void batchWithMultipleK() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    scriptRun(seam, {false, "3", "2", "4"});
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(batch->size(), qint64(9));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 120000);

    // Headings: a paragraph "\n\n" (three line breaks in the plain text)
    // before every heading but the first.
    const QString text = a.info()->toPlainText();
    QVERIFY2(text.startsWith("Run 1 of 9 Runs without Admixture:\n"), qPrintable(text.left(200)));
    for (int k = 2; k <= 9; ++k) {
      const QString heading = QStringLiteral("Run %1 of 9 Runs without Admixture:\n").arg(k);
      QVERIFY2(text.contains("Exit Status: 0.\n\n\n\n\n" + heading), qPrintable(heading));
    }
    QVERIFY(!text.contains("Run 10 of"));

    const Project &p = a.project();
    QStringList names, ks;
    for (int k = 1; k <= 9; ++k) names << QStringLiteral("lake_RUN_%1").arg(k, 6, 10, QLatin1Char('0'));
    QCOMPARE(runNames(p), names);
    for (const Run &r : p.runs) {
      ks << r.K;
      const QString dir = P + "/" + r.name + "/pop.txt";
      QVERIFY(QFileInfo(P + "/" + r.name).isDir());
      QVERIFY2(!r.L.isEmpty() && !r.DIC.isEmpty() && !r.COR.isEmpty(), qPrintable(r.name));
      QCOMPARE(r.L, firstLineOf(dir + "AL.txt"));
      QCOMPARE(r.DIC, firstLineOf(dir + "DIC.txt"));
      QCOMPARE(r.COR, firstLineOf(dir + "COR.txt"));
      QCOMPARE(r.AL, r.name + "/pop.txtAL.txt");
      QVERIFY(r.hasCovariates);
      QCOMPARE(r.trendDegree, QString("1"));
    }
    QCOMPARE(ks, QStringList({"2", "2", "2", "3", "3", "3", "4", "4", "4"}));
    QCOMPARE(p.i, 9);

    QTreeWidgetItem *runsItem = a.projectRunsItem();
    QVERIFY(runsItem);
    QStringList nodes;
    for (int k = 0; k < runsItem->childCount(); ++k) nodes << runsItem->child(k)->text(0);
    QCOMPARE(nodes, names);

    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), back, codes));
    QCOMPARE(back.i, 9);
    QCOMPARE(back.runs.size(), p.runs.size());
    for (int k = 0; k < p.runs.size(); ++k) QCOMPARE(storedFields(back.runs.at(k)), storedFields(p.runs.at(k)));

    // The next dialog opens with the last run's K as the lower bound and
    // keeps the range.
    QStringList shown;
    seam.expectExec([&](QDialog *d) {
      auto *dialog = qobject_cast<NewRunDialog *>(d);
      if (dialog)
        shown << dialog->runsLineEdit->text() << dialog->kLineEdit->text()
              << QString::number(dialog->scriptCheckBox->isChecked()) << dialog->toKLineEdit->text();
      return int(QDialog::Rejected);
    });
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(shown, QStringList({"3", "4", "1", "4"}));
  }

  // What the stand-in receives, from a project whose path holds a blank and
  // a tab; the echo in the information window quotes values with a blank.
  void admixtureEngineGetsExactArguments() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    scriptRun(seam, {true, "1", "3"});
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 30000);
    const QString out = runDir(1);
    const QStringList expected = {"-Fpop.txt", "-N30", "-A2", "-L6", "-K3", "-P0.6", "-D1.0", "-S60", "-B20",
                                  "-T1", "-r0", "-c0", "-d0", "-i" + P, "-o" + out, "-p", "-v" + P + "/pop.txtVC",
                                  "-x1.0", "-g", "-jn", "-spn", "-un", "-scm", "-m", "-upn", "-rcn", "-X1", "-XL0"};
    QCOMPARE(arguments(1), expected);
    QVERIFY(a.info()->toPlainText().contains("./fenkAdm -Fpop.txt -N30 -A2 -L6 -K3 -P0.6 -D1.0 -S60 -B20 -T1 -r0 "
                                             "-c0 -d0 -i\"" + P + "\" -o\"" + out + "\" -p -v\"" + P +
                                             "/pop.txtVC\" -x1.0 -g -jn -spn -un -scm -m -upn -rcn -X1 -XL0"));
    QCOMPARE(runNames(a.project()), QStringList({"lake_RUN_000001"}));
    // The criteria are first lines as text; COR.txt has no line break.
    const Run &r = a.project().runs.first();
    QCOMPARE(QStringList({r.L, r.DIC, r.COR}), QStringList({"-100.1", "200.1", "0.1"}));

    // Continuing the lowest-DIC run hands the CAR configuration to -p. Its
    // files agree with the run (K 3, trend 1, CAR), so nothing is asked.
    QVERIFY(writeFile(P + "/pop.txtCFadmCAR", "3 0.5 0.5\n"));
    QVERIFY(writeFile(P + "/pop.txtMDIC_admCAR", "200.1 3 1 1\n"));
    scriptRun(seam, {true, "1", "3", {}, true});
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 30000);
    QVERIFY(arguments(2).contains("-p" + P + "/pop.txtCFadmCAR"));
    QCOMPARE(a.project().runs.size(), 2);
    QVERIFY(a.project().runs.last().C);
  }

  // Abort in the middle of a batch of three: No changes nothing; Yes kills
  // the engine, removes the run's directory once the process has ended and
  // starts no further run. The run before it stays.
  void abortInTheMiddle() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    setModes("ok,wait,ok");
    scriptRun(seam, {true, "3", "2"});
    a.action("runAct")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.info()->toPlainText().contains("waiting"), 30000);
    QVERIFY(QFileInfo::exists(runDir(2) + "/pop.txtAL.txt"));

    seam.expectQuestion("Do you really want to abort the run(s)?", false);
    a.action("abortAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(batch->process()->state(), QProcess::Running);
    QCOMPARE(batch->index(), qint64(1));

    seam.expectQuestion("Do you really want to abort the run(s)?", true);
    a.action("abortAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->state() == QProcess::NotRunning, 30000);
    QTest::qWait(200);  // a further run would start at once
    QVERIFY(!QFileInfo::exists(runDir(2)));
    QVERIFY(QFileInfo(runDir(1)).isDir());
    QVERIFY(!QFileInfo::exists(runDir(3)));
    QVERIFY(!QFileInfo::exists(record(3)));
    QCOMPARE(runNames(a.project()), QStringList({"lake_RUN_000001"}));
    QCOMPARE(a.project().i, 2);
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), back, codes));
    QCOMPARE(back.i, 2);  // the aborted run's name is not given again
    const QString text = a.info()->toPlainText();
    QVERIFY(text.contains("Error: FENK (with Admixture) aborted or crashed.\n"));
    QVERIFY(text.contains("Exit Status: 1.\n"));
    QVERIFY(!text.contains("Run 3 of 3"));
    QVERIFY(a.action("runAct")->isEnabled());
    QVERIFY(!a.action("abortAct")->isEnabled());
  }

  // Quitting (Ctrl+Q, answered Yes) while the second run of a batch of
  // three goes on: the engine is killed and its run directory goes as Abort
  // removes it (a stub directory was left behind); the first run stays
  // registered and the counter on file keeps the quitted run's number.
  void quitMidRunLeavesNoStub() {
    ScriptedSeam seam;
    auto *w = new FENKGUI;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    FenkGuiTestAccess a{*w};
    const RunBatch *batch = w->runBatch();
    createProject(seam, a);
    setModes("ok,wait,ok");
    scriptRun(seam, {true, "3", "2"});
    a.action("runAct")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.info()->toPlainText().contains("waiting"), 30000);
    QVERIFY(QFileInfo::exists(runDir(2) + "/pop.txtAL.txt"));
    const qint64 pid = batch->process()->processId();
    const QString file = a.projectFile();

    seam.expectQuestion("Project is running. Do you really want to quit?", true);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(!w->isVisible());
    QVERIFY(!QFileInfo::exists(runDir(2)));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    delete w;
    QCoreApplication::processEvents();
    QTest::qWait(200);  // a further run would have started at once
    QVERIFY(!QFileInfo::exists(runDir(3)));
    QVERIFY(!QFileInfo::exists(record(3)));
    QVERIFY(QFileInfo::exists(runDir(1) + "/pop.txtTR.txt"));
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(file, back, codes));
    QCOMPARE(runNames(back), QStringList({"lake_RUN_000001"}));
    QCOMPARE(back.i, 2);
  }

  // The run ends while the abort question is open (the answer comes only
  // after its registration): the registered run keeps its directory, and
  // only a run that started since then is killed.
  void runEndsBeforeAbortIsAnswered_data() {
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<bool>("nextStarted");
    QTest::newRow("last run of the batch") << "1" << QByteArray("release") << false;
    QTest::newRow("a run followed by another") << "2" << QByteArray("release,wait") << true;
  }
  void runEndsBeforeAbortIsAnswered() {
    QFETCH(QString, runs);
    QFETCH(QByteArray, modes);
    QFETCH(bool, nextStarted);
    LateAnswerSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    setModes(modes.constData());
    scriptRun(seam, {true, runs, "2"});
    a.action("runAct")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record(1)) && batch->state() == QProcess::Running, 30000);
    bool waited = false;
    seam.beforeAnswer = [&] {
      writeFile(log + "/release", "");
      waited = QTest::qWaitFor(
          [&] {
            return a.project().runs.size() == 1 &&
                   (nextStarted ? QFileInfo::exists(record(2)) && batch->process()->state() == QProcess::Running
                                : batch->process()->state() == QProcess::NotRunning);
          },
          30000);
    };
    seam.expectQuestion("Do you really want to abort the run(s)?", true);
    a.action("abortAct")->trigger();
    QVERIFY(waited);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->state() == QProcess::NotRunning, 30000);
    QCOMPARE(runNames(a.project()), QStringList({"lake_RUN_000001"}));
    QVERIFY(QFileInfo::exists(runDir(1) + "/pop.txtTR.txt"));
    QVERIFY(!QFileInfo::exists(runDir(2)));
    QCOMPARE(a.info()->toPlainText().contains("aborted or crashed"), nextStarted);
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), back, codes));
    QCOMPARE(runNames(back), QStringList({"lake_RUN_000001"}));
  }

  // Runs that fail in a batch are not registered and the batch goes on:
  // output in two pieces, exit 1, exit 0 without DIC.txt, a success, then a
  // crash after all files were written. The last run's counter survives a
  // reopen, and names held by stale directories or links are skipped.
  void failingRunsInABatch() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    setModes("chunks,fail,missing,ok,crash");
    scriptRun(seam, {true, "5", "2"});
    a.action("runAct")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(a.info()->toPlainText().contains("part one</b> of a li"), 30000);
    QVERIFY(writeFile(log + "/go", ""));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 30000);

    const QString text = a.info()->toPlainText();
    // Each piece of output is a paragraph of its own, shown as plain text
    // (QTextEdit::append took a first line with a tag for HTML).
    QVERIFY2(text.contains("<b>part one</b> of a li\nne\n"), qPrintable(text));
    QVERIFY(text.contains("FENK (with Admixture) Exit Code: 1, FENK (with Admixture) Exit Status: 0.\n"));
    QVERIFY(text.contains("lake_RUN_000003 was not registered: " + runDir(3) + "/pop.txtDIC.txt is missing.\n"));
    QVERIFY(text.contains("Error: FENK (with Admixture) aborted or crashed.\n"));
    QVERIFY(text.contains("Run 5 of 5 Runs with Admixture:\n"));
    // Runs that ended with an exit code or a signal were not reported as
    // unregistered, unlike a run without its files.
    QVERIFY(text.contains("lake_RUN_000002 was not registered: the engine ended with exit code 1.\n"));
    QVERIFY(text.contains("lake_RUN_000005 was not registered: the engine was ended by a signal.\n"));
    QCOMPARE(text.count("was not registered"), 3);
    QCOMPARE(runNames(a.project()), QStringList({"lake_RUN_000001", "lake_RUN_000004"}));
    QCOMPARE(a.project().runs.last().DIC, QString("200.4"));
    for (int k = 2; k <= 5; ++k) QVERIFY2(QFileInfo(runDir(k) + "/pop.txtLH.png").exists(), qPrintable(runDir(k)));

    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), back, codes));
    QCOMPARE(back.i, 5);
    QCOMPARE(runNames(back), runNames(a.project()));
    const QString file = a.projectFile();
    a.closeProject();
    QVERIFY(a.loadProject(file));
    a.updateMenus();
    QCOMPARE(a.project().i, 5);

    QVERIFY(writeFile(runDir(6) + "/pop.txtDIC.txt", "stale\n"));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), runDir(7)));
    setModes("ok");
    scriptRun(seam, {true, "1", "2"});
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 30000);
    QCOMPARE(a.project().runs.last().name, QString("lake_RUN_000008"));
    QCOMPARE(a.project().i, 8);
    QCOMPARE(contents(runDir(6) + "/pop.txtDIC.txt"), QByteArray("stale\n"));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
  }

  // The Voronoi files are made once, before the batch starts: a
  // "coordinates.txt" of the user's in the current folder is asked about
  // there, and after No the batch runs whole and the file stays as it was.
  void coordinatesQuestionComesBeforeTheBatch() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    const QString coords = QDir::current().filePath("coordinates.txt");
    QVERIFY(QFile::remove(coords));
    QVERIFY(writeFile(coords, "my own\n"));
    QVERIFY(QFile::remove(P + "/pop.txtND.png"));  // made again at Run
    scriptRun(seam, {true, "2", "2"});
    seam.expectQuestion("coordinates.txt that FENK GUI did not write", false);
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->isOver(), 30000);
    QCOMPARE(runNames(a.project()), QStringList({"lake_RUN_000001", "lake_RUN_000002"}));
    QCOMPARE(contents(coords), QByteArray("my own\n"));
    QVERIFY(QFileInfo(P + "/pop.txtND.png").isFile());
  }

  // No ./fenk in the current directory: one error line, the empty run
  // directory goes, the batch stops and Run is available again. The line
  // alone did not say where fenk was looked for.
  void engineFailsToStart() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const RunBatch *batch = w.runBatch();
    createProject(seam, a);
    QVERIFY(QFile::remove(engines + "/fenk"));
    scriptRun(seam, {false, "3", "2"});
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(batch->state() == QProcess::NotRunning &&
                                 a.info()->toPlainText().contains("Error: Failed to start FENK (without Admixture).\n"),
                             30000);
    QTest::qWait(200);
    const QString text = a.info()->toPlainText();
    QCOMPARE(text.count("Failed to start"), 1);
    const QString besideShell = QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath();
    QVERIFY2(text.contains("Error: Failed to start FENK (without Admixture).\n\nThe engine fenk cannot be found or "
                           "is not executable in " + engines + " or in " + besideShell + ".\n"),
             qPrintable(text));
    QVERIFY(!text.contains("Run 2 of 3"));
    QVERIFY(!text.contains("Exit Code"));
    QVERIFY(!QFileInfo::exists(runDir(1)));
    QCOMPARE(a.project().i, 1);
    QVERIFY(a.project().runs.isEmpty());
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), back, codes));
    QCOMPARE(back.i, 1);
    QVERIFY(a.action("runAct")->isEnabled());
    QVERIFY(!a.action("abortAct")->isEnabled());
  }

  // Where fenk is found: ./fenk in the current folder first, then beside
  // the shell; only an executable file counts. A shell started from another
  // folder used to look in the current folder alone.
  void fenkIsLookedForHereThenBesideTheShell_data() {
    QTest::addColumn<QString>("here");    // what the current folder holds as fenk
    QTest::addColumn<QString>("beside");  // what the shell's folder holds as fenk
    QTest::addColumn<QString>("found");   // "here", "beside" or empty
    QTest::newRow("both: the current folder wins") << "engine" << "engine" << "here";
    QTest::newRow("only beside the shell") << "" << "engine" << "beside";
    QTest::newRow("not executable here") << "file" << "engine" << "beside";
    QTest::newRow("a folder here") << "folder" << "engine" << "beside";
    QTest::newRow("neither") << "" << "" << "";
    QTest::newRow("not executable anywhere") << "file" << "file" << "";
  }
  void fenkIsLookedForHereThenBesideTheShell() {
    QFETCH(QString, here);
    QFETCH(QString, beside);
    QFETCH(QString, found);
    const QString shell = QFileInfo(tmp->path()).canonicalFilePath() + "/shell";
    QVERIFY(QDir().mkpath(shell));
    QVERIFY(QFile::remove(engines + "/fenk"));
    auto put = [](const QString &what, const QString &path) {
      if (what == "engine") return QFile::link(FENK_BIN_DIR "/fenk", path);
      if (what == "file") return writeFile(path, "#!/bin/sh\n");  // readable, not executable
      if (what == "folder") return QDir().mkpath(path);
      return true;
    };
    QVERIFY(put(here, engines + "/fenk"));
    QVERIFY(put(beside, shell + "/fenk"));
    const EngineLocation where = locateFenk(shell);
    QCOMPARE(where.program, found == "here" ? QString("./fenk") : found == "beside" ? shell + "/fenk" : QString());
    const QStringList folders = found == "here" ? QStringList{engines} : QStringList{engines, shell};
    QCOMPARE(where.folders, folders);
    // The shell's own folder as the current one is named once.
    QVERIFY(QDir::setCurrent(shell));
    QCOMPARE(locateFenk(shell).folders, QStringList(shell));
  }

  // Counts reach the engines as arguments: a hand-edited project whose count
  // is not plain digits is refused before the dialog opens.
  void projectCountsMustBePlain_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    QTest::newRow("an option in the count") << "N" << "5 -K9" << true;
    QTest::newRow("group separator") << "L" << "1,000" << true;
    QTest::newRow("empty") << "nQuantVar" << "" << true;
    QTest::newRow("sign") << "D" << "+1" << true;
    QTest::newRow("leading blank") << "R" << " 0" << true;
    QTest::newRow("past INT_MAX") << "C" << "2147483648" << true;
    QTest::newRow("leading zero") << "nQualVar" << "00" << false;
    QTest::newRow("INT_MAX") << "N" << "2147483647" << false;
  }
  void projectCountsMustBePlain() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    Project &p = a.project();
    p.name = "lake.tp";
    p.path = P;
    p.data = "pop.txt";
    p.N = "30";
    p.A = "2";
    p.L = "6";
    p.nQuantVar = p.nQualVar = p.R = p.C = p.D = "0";
    QString *count = field == "N" ? &p.N : field == "L" ? &p.L : field == "D" ? &p.D : field == "R" ? &p.R
                     : field == "C" ? &p.C : field == "nQuantVar" ? &p.nQuantVar : &p.nQualVar;
    *count = value;
    a.projectOpen() = true;
    a.updateMenus();
    if (refused)
      seam.expectWarning(QStringLiteral("\"%1\" is not a whole number from 0 to 2147483647.").arg(value));
    else
      seam.expectExec([](QDialog *) { return int(QDialog::Rejected); });
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(p.i, 0);
  }

  // The batch on its own, without a window: where it stands, what stop()
  // kills and marks, and which result file is reported missing.
  void batchOnItsOwn() {
    QObject owner;
    RunBatch b(&owner);
    QCOMPARE(b.process()->parent(), &owner);
    QCOMPARE(b.process()->processChannelMode(), QProcess::MergedChannels);
    b.begin(3);
    QVERIFY(b.hasNext() && !b.isOver());
    b.advance();
    QCOMPARE(b.index(), qint64(1));
    QVERIFY(!b.stop());  // nothing runs: nothing killed, no run marked
    QVERIFY(!b.takeAborted());
    QVERIFY(!b.hasNext() && b.isOver());

    // Stopping a running engine kills it and marks its run, once.
    EngineCommand sleeper;
    sleeper.program = "sleep";
    sleeper.options = {{"30", {}}};
    b.begin(2);
    b.start(sleeper, {});
    QVERIFY(b.process()->waitForStarted(5000));
    b.recordState(b.process()->state());
    QVERIFY(!b.isOver());
    QVERIFY(b.stop());
    QVERIFY(b.process()->waitForFinished(5000));
    b.recordState(b.process()->state());
    QVERIFY(b.isOver());
    QVERIFY(b.takeAborted());
    QVERIFY(!b.takeAborted());

    // The first missing file in the order they are tested.
    const QString dir = QFileInfo(tmp->path()).canonicalFilePath() + "/";
    std::array<QString, RunBatch::ResultFileCount> files;
    for (int k = 0; k < RunBatch::ResultFileCount; ++k) {
      files[k] = dir + QString::number(k);
      QVERIFY(writeFile(files[k], "1\n"));
    }
    b.expectResults(files);
    QVERIFY(b.missingResult().isEmpty());
    QFile::remove(files[RunBatch::TR]);
    QFile::remove(files[RunBatch::DIC]);
    QCOMPARE(b.missingResult(), files[RunBatch::DIC]);
    QCOMPARE(b.result(RunBatch::AL), files[RunBatch::AL]);
  }

  void commandLines() {
    Project p;
    p.data = "pop.txt";
    p.path = "/p";
    p.N = "30";
    p.A = "2";
    p.L = "6";
    p.nQuantVar = "1";
    p.nQualVar = "0";
    p.R = p.C = p.D = "0";
    Run r;
    resetDefaultRun(r);
    r.K = "3";
    r.S = "60";
    r.B = "20";
    RunFiles f;
    f.runDirectory = "/p/lake_RUN_000001";
    f.voronoi = "/p/pop.txtVC";

    // The argument lists as (option, value) pairs; a case names the values it changes.
    using Options = QList<QPair<QString, QString>>;
    const Options fenk = {{"-F", "pop.txt"}, {"-N", "30"}, {"-A", "2"}, {"-L", "6"}, {"-X", "1"}, {"-XL", "0"},
                          {"-K", "3"},       {"-D", "1.0"}, {"-S", "60"}, {"-B", "20"}, {"-T", "1"}, {"-r", "0"},
                          {"-c", "0"},       {"-d", "0"},   {"-i", "/p"}, {"-o", "/p/lake_RUN_000001"},
                          {"-sp", "n"},      {"-rc", "n"}};
    const Options adm = {{"-F", "pop.txt"}, {"-N", "30"}, {"-A", "2"}, {"-L", "6"}, {"-K", "3"}, {"-P", "0.6"},
                         {"-D", "1.0"}, {"-S", "60"}, {"-B", "20"}, {"-T", "1"}, {"-r", "0"}, {"-c", "0"},
                         {"-d", "0"}, {"-i", "/p"}, {"-o", "/p/lake_RUN_000001"}, {"-p", ""},
                         {"-v", "/p/pop.txtVC"}, {"-x", "1.0"}, {"-g", ""}, {"-j", "n"}, {"-sp", "n"}, {"-u", "n"},
                         {"-sc", "m"}, {"-m", ""}, {"-up", "n"}, {"-rc", "n"}, {"-X", "1"}, {"-XL", "0"}};
    auto args = [](const Options &base, const QMap<QString, QString> &changes, const QStringList &extra = {}) {
      QStringList list;
      for (const auto &o : base) list << o.first + changes.value(o.first, o.second);
      return list + extra;
    };

    struct Case {
      const char *what;
      bool admixture;
      std::function<void(Project &, Run &, RunFiles &)> change;
      QStringList expected;
    };
    const QString odd = "/a b\tc\"d";  // blank, tab and a double quote
    const QList<Case> cases = {
        {"fenk: plain", false, [](Project &, Run &, RunFiles &) {}, args(fenk, {})},
        {"fenk: reference column last", false, [](Project &q, Run &, RunFiles &) { q.hasReferenceCol = true; },
         args(fenk, {}, {"-ref"})},
        {"fenk: no coordinates", false, [](Project &, Run &x, RunFiles &) { x.trendDegree = "-1"; },
         args(fenk, {{"-T", "-1"}})},
        {"fenk: blanks, tabs and quotes stay inside their argument", false,
         [&](Project &q, Run &, RunFiles &g) {
           q.data = "my \"pop\"\t1.txt";
           q.path = odd;
           g.runDirectory = odd + "/lake_RUN_000001";
         },
         args(fenk, {{"-F", "my \"pop\"\t1.txt"}, {"-i", odd}, {"-o", odd + "/lake_RUN_000001"}})},
        {"fenk: extra rows and columns, dummies, one row per individual, recessive row", false,
         [](Project &q, Run &, RunFiles &) {
           q.R = "3";
           q.C = "2";
           q.D = "5";
           q.sp = q.rc = true;
         },
         args(fenk, {{"-r", "3"}, {"-c", "2"}, {"-d", "5"}, {"-sp", "y"}, {"-rc", "y"}})},
        {"fenk: continuation has no place", false,
         [](Project &, Run &x, RunFiles &g) {
           x.C = true;
           g.configuration = "/p/pop.txtCFnoAdm";
         },
         args(fenk, {})},
        {"fenk: missing data left out, after the reference column", false,
         [](Project &q, Run &x, RunFiles &) {
           q.hasReferenceCol = true;
           q.M = "-9";
           x.missingOut = true;
         },
         args(fenk, {}, {"-ref", "-M-9"})},
        {"fenkAdm: empty map, distances and configuration are bare options", true,
         [](Project &, Run &, RunFiles &) {}, args(adm, {})},
        {"fenkAdm: no reference column option", true,
         [](Project &q, Run &, RunFiles &) { q.hasReferenceCol = true; }, args(adm, {})},
        {"fenkAdm: continuation, distances and map with blanks, tabs and quotes", true,
         [&](Project &q, Run &x, RunFiles &g) {
           q.path = odd;
           g.runDirectory = odd + "/lake_RUN_000001";
           g.voronoi = odd + "/pop.txtVC";
           g.configuration = odd + "/pop.txtCFadmCAR";
           q.geoData = "/g h/dist\t\"1\".txt";
           x.map = "/m n/map.txt";
         },
         args(adm, {{"-i", odd},
                    {"-o", odd + "/lake_RUN_000001"},
                    {"-p", odd + "/pop.txtCFadmCAR"},
                    {"-v", odd + "/pop.txtVC"},
                    {"-g", "/g h/dist\t\"1\".txt"},
                    {"-m", "/m n/map.txt"}})},
        {"fenkAdm: flags and parameters", true,
         [](Project &q, Run &x, RunFiles &) {
           x.NJ = x.updateParameters = x.updatePsiParameter = true;
           q.sp = q.rc = true;
           x.scOpt = "12.5";
           x.P = "0.3";
           x.sigma = "2.5";
           x.D = "0.5";
           x.trendDegree = "3";
         },
         args(adm, {{"-j", "y"}, {"-sp", "y"}, {"-u", "y"}, {"-sc", "12.5"}, {"-up", "y"}, {"-rc", "y"},
                    {"-P", "0.3"}, {"-x", "2.5"}, {"-D", "0.5"}, {"-T", "3"}})},
        {"fenkAdm: extra rows and columns, dummies, covariates", true,
         [](Project &q, Run &, RunFiles &) {
           q.R = "3";
           q.C = "2";
           q.D = "5";
           q.nQuantVar = "0";
           q.nQualVar = "2";
         },
         args(adm, {{"-r", "3"}, {"-c", "2"}, {"-d", "5"}, {"-X", "0"}, {"-XL", "2"}})},
    };
    for (const Case &c : cases) {
      Project q = p;
      Run x = r;
      RunFiles g = f;
      c.change(q, x, g);
      const EngineCommand command = c.admixture ? fenkAdmCommand(q, x, g) : fenkCommand(q, x, g);
      QCOMPARE(command.program, QString(c.admixture ? "./fenkAdm" : "./fenk"));
      const QStringList got = command.arguments();
      QVERIFY2(got == c.expected, qPrintable(QString("%1:\n got      %2\n expected %3")
                                                 .arg(c.what, got.join(" | "), c.expected.join(" | "))));
    }
  }
};

FENK_GUI_TEST_MAIN(RunBatchTest)
#include "runbatch_test.moc"
