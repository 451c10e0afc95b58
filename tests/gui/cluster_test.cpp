// Cluster batches in the shell. With stand-ins of sbatch, squeue and
// scancel on the PATH: the run dialog and the cluster options reach the
// batch, the dock follows the runs' states, finished runs are registered in
// the order of their numbers, a cancel removes its run, and a refusal of
// sbatch leaves the project as it was. With the one-node test cluster: the
// shell registers a batch that fenkbatch submitted, opened while it runs
// and after it has finished.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>

#include "ClusterBatch.h"
#include "fenkguiaccess.h"
#include "runs/clusterdialog.h"
#include "runs/newrundialog.h"
#include "rundialogfill.h"
#include "simproject.h"
#include "testsupport.h"

using fenkcluster::rememberedOptions;

namespace {

// The stand-in squeue's answer, replaced whole: the shell's squeue runs beside
// the test, and a file truncated then written could be read empty between
// the two (every task then seems to have left the queue).
bool setQueue(const QString &path, const QByteArray &text) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stand-ins: sbatch prints the job id in $FAKE_JOB (or refuses when
// $FAKE_SBATCH_REFUSAL is set), squeue prints $FAKE_QUEUE's file, scancel
// notes its arguments in $FAKE_LOG.
const char *const kSbatch =
    "#!/bin/sh\n"
    "if [ -n \"$FAKE_SBATCH_REFUSAL\" ]; then echo \"$FAKE_SBATCH_REFUSAL\" >&2; exit 1; fi\n"
    "printf '%s %s\\n' \"$(pwd)\" \"$*\" >> \"$FAKE_LOG\"\n"
    "echo \"$FAKE_JOB\"\n";
const char *const kSqueue = "#!/bin/sh\n[ -f \"$FAKE_QUEUE\" ] && cat \"$FAKE_QUEUE\"\nexit 0\n";
const char *const kScancel = "#!/bin/sh\necho \"scancel $*\" >> \"$FAKE_LOG\"\n";

bool clusterHere(QString *why) {
  const QString conf = qEnvironmentVariable("SLURM_CONF");
  if (conf.isEmpty() || !QFileInfo(conf).isFile()) {
    *why = "no test cluster (run through ctest)";
    return false;
  }
  const QString note = qEnvironmentVariable("FENK_CLUSTER_DIR") + "/unavailable";
  if (QFileInfo::exists(note)) {
    *why = QString::fromUtf8(contents(note)).trimmed();
    return false;
  }
  return true;
}

}  // namespace

class ClusterTest : public QObject {
  Q_OBJECT
  QTemporaryDir *tmp = nullptr;
  QString P, fake, simData, oldCwd;
  QByteArray oldPath;

  void createProject(ScriptedSeam &seam, FenkGuiTestAccess &a) {
    QVERIFY(QFile::copy(simData, P + "/pop.txt"));
    seam.expectExec([this](QDialog *d) { return fillSimProject(d, {"lake", P, P + "/pop.txt"}); });
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
  }

  // K 2 to 3, two runs each; the cluster options as given.
  static void scriptBatch(ScriptedSeam &seam, std::function<void(ClusterDialog *)> options) {
    seam.expectExec([](QDialog *d) { return fillRunDialog(d, false, "2", "2", "3"); });
    seam.expectExec([options](QDialog *d) {
      auto *dialog = qobject_cast<ClusterDialog *>(d);
      if (!dialog) return int(QDialog::Rejected);
      options(dialog);
      dialog->accept();
      return dialog->result();
    });
  }

  void leaveResults(const QString &batch, int task, const QString &run) {
    QVERIFY(writeFile(batch + "/status/" + QString::number(task), "0\n"));
    for (const char *suffix : {"LH.png", "AL.txt", "DIC.txt", "COR.txt", "AP.png", "TR.txt"})
      QVERIFY(writeFile(P + "/" + run + "/pop.txt" + suffix, QByteArray::number(10 + task) + "\n"));
  }

  // The states the dock shows, run by run.
  static QStringList shownStates(FenkGuiTestAccess &a) {
    QStringList states;
    QTreeWidget *tree = a.clusterPanel()->tree;
    for (int b = 0; b < tree->topLevelItemCount(); ++b)
      for (int r = 0; r < tree->topLevelItem(b)->childCount(); ++r) states << tree->topLevelItem(b)->child(r)->text(4);
    return states;
  }

  static QStringList runNames(FenkGuiTestAccess &a) {
    QStringList names;
    for (const Run &r : a.project().runs) names << r.name;
    return names;
  }

private slots:
  void initTestCase() {
    simData = sharedSimData();
    QVERIFY(!simData.isEmpty());
  }

  void init() {
    tmp = new QTemporaryDir;
    const QString root = QFileInfo(tmp->path()).canonicalFilePath();
    P = root + "/my project\tdir";
    fake = root + "/bin";
    QVERIFY(QDir().mkpath(P) && QDir().mkpath(fake));
    oldPath = qgetenv("PATH");
    // The shell writes coordinates.txt into its current folder.
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
  }
  void cleanup() {
    QDir::setCurrent(oldCwd);
    qputenv("PATH", oldPath);
    for (const char *v : {"FAKE_JOB", "FAKE_QUEUE", "FAKE_LOG", "FAKE_SBATCH_REFUSAL"}) qunsetenv(v);
    delete tmp;
    tmp = nullptr;
  }

  void batchFromTheShell() {
    Watchdog dog(240);
    for (auto [name, text] : {std::pair{"sbatch", kSbatch}, {"squeue", kSqueue}, {"scancel", kScancel}}) {
      QVERIFY(writeFile(fake + "/" + name, text));
      QFile::setPermissions(fake + "/" + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", fake.toLocal8Bit() + ":" + oldPath);
    qputenv("FAKE_JOB", "4242");
    qputenv("FAKE_LOG", (fake + "/log").toLocal8Bit());
    qputenv("FAKE_QUEUE", (fake + "/queue").toLocal8Bit());

    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    createProject(seam, a);
    a.clusterWatch()->setInterval(3600000);  // looks only when the test asks
    scriptBatch(seam, [](ClusterDialog *d) {
      d->partitionLineEdit->setText("short");
      d->timeLineEdit->setText("0:10:00");
      d->beforeEdit->setPlainText("module load gsl\n");
      d->seedCheckBox->setChecked(true);
      d->seedLineEdit->setText("100");
    });
    // As sbatch leaves them: every task pending.
    QVERIFY(setQueue(fake + "/queue", "4242_0 PENDING\n4242_1 PENDING\n4242_2 PENDING\n4242_3 PENDING\n"));
    a.action("runOnClusterAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(!a.clusterSubmitting(), 30000);

    const QString batch = P + "/lake_BATCH_000001";
    QCOMPARE(contents(batch + "/job").trimmed(), QByteArray("4242"));
    QCOMPARE(contents(fake + "/log"), (batch + " --parsable batch.sh\n").toLocal8Bit());
    const QByteArray script = contents(batch + "/batch.sh");
    QVERIFY(script.contains("#SBATCH --partition=short\n"));
    QVERIFY(script.contains("#SBATCH --time=0:10:00\n"));
    QVERIFY(script.contains("\nmodule load gsl\n"));
    QCOMPARE(a.project().i, 4);
    Project saved;
    PredictionCodes codes;
    QVERIFY(readProjectFile(a.projectFile(), saved, codes));
    QCOMPARE(saved.i, 4);
    // Remembered for the project: the next batch counts seeds on from this
    // one's last (it started at 100 again, and repeated its runs bit for
    // bit), and the next run dialog opens with the range of K asked for.
    QCOMPARE(rememberedOptions(a.projectFile()).partition, QString("short"));
    QCOMPARE(rememberedOptions(a.projectFile()).seed, 104u);
    QCOMPARE(a.defaultRun().fromK, QString("2"));
    QCOMPARE(a.defaultRun().toK, QString("3"));
    QVERIFY(a.info()->toPlainText().contains("Cluster job 4242: 4 runs"));

    // Queued and running as squeue says; run 1 finishes before run 0.
    // Results before the queue, as a task leaves them: a look in between
    // never sees a task that is in neither.
    leaveResults(batch, 1, "lake_RUN_000002");
    QVERIFY(setQueue(fake + "/queue", "4242_0 RUNNING\n4242_2 PENDING\n4242_3 PENDING\n"));
    a.clusterWatch()->lookSoon();
    QTRY_COMPARE_WITH_TIMEOUT(shownStates(a), QStringList({"running", "finished", "queued", "queued"}), 20000);
    QVERIFY(a.project().runs.isEmpty());
    // Run 0 ends: both are registered, in their order.
    leaveResults(batch, 0, "lake_RUN_000001");
    QVERIFY(setQueue(fake + "/queue", "4242_2 PENDING\n4242_3 RUNNING\n"));
    a.clusterWatch()->lookSoon();
    QTRY_COMPARE_WITH_TIMEOUT(runNames(a), QStringList({"lake_RUN_000001", "lake_RUN_000002"}), 20000);
    QCOMPARE(a.project().runs.at(1).DIC, QString("11"));
    QCOMPARE(a.project().runs.at(1).K, QString("2"));
    QCOMPARE(a.projectRunsItem()->childCount(), 2);
    // Saved in a turn of its own, then marked.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(batch + "/registered/1"), 20000);
    QVERIFY(readProjectFile(a.projectFile(), saved, codes));
    QCOMPARE(saved.runs.size(), 2);
    QVERIFY(a.action("summarizeAct")->isEnabled());

    // Cancel the queued run 2 from the dock: scancel, its folder gone.
    QTRY_COMPARE_WITH_TIMEOUT(shownStates(a), QStringList({"registered", "registered", "queued", "running"}),
                              20000);
    QTreeWidget *tree = a.clusterPanel()->tree;
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    QVERIFY(a.clusterPanel()->cancelButton->isEnabled());
    seam.expectQuestion("cancel lake_RUN_000003", true);
    a.clusterPanel()->cancelButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(batch + "/cancelled/2"), 20000);
    QVERIFY(contents(fake + "/log").contains("scancel 4242_2\n"));
    // Its folder stays until the queue shows the task ended.
    QVERIFY(QFileInfo::exists(P + "/lake_RUN_000003"));
    QVERIFY(setQueue(fake + "/queue", "4242_3 RUNNING\n"));
    a.clusterWatch()->lookSoon();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(P + "/lake_RUN_000003"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shownStates(a), QStringList({"registered", "registered", "cancelled", "running"}),
                              20000);

    // sbatch refuses the next batch: nothing is kept or reserved.
    const QStringList before = QDir(P).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    qputenv("FAKE_SBATCH_REFUSAL", "sbatch: error: invalid partition specified: nowhere");
    QString offeredSeed;
    scriptBatch(seam, [&offeredSeed](ClusterDialog *d) {
      offeredSeed = d->seedCheckBox->isChecked() ? d->seedLineEdit->text() : QString();
      d->partitionLineEdit->setText("nowhere");
    });
    seam.expectWarning("invalid partition specified: nowhere");
    a.action("runOnClusterAct")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!a.clusterSubmitting(), 30000);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(offeredSeed, QString("104"));
    QCOMPARE(a.project().i, 4);
    QCOMPARE(QDir(P).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }

  void shellRegistersABatchFenkbatchSubmitted() {
    QString why;
    if (!clusterHere(&why)) QSKIP(qPrintable(why));
    Watchdog dog(600);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    createProject(seam, a);
    const QString file = a.projectFile();
    a.closeProject();
    auto submit = [&](const QString &sweeps, int runs) {
      QProcess p;
      p.start(FENK_BIN_DIR "/fenkbatch", {"submit", "--project=" + file, "--K=2", "--runs-per-K=" + QString::number(runs),
                                          "--sweeps=" + sweeps, "--burn-in=20", "--mem=64M"});
      QVERIFY(p.waitForFinished(120000));
      QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    };
    // Opened while the batch runs: the shell registers its runs as they end.
    submit("4000", 2);
    QVERIFY(a.loadProject(file));
    a.clusterWatch()->setInterval(500);
    QTRY_COMPARE_WITH_TIMEOUT(runNames(a), QStringList({"lake_RUN_000001", "lake_RUN_000002"}), 240000);
    QVERIFY(!a.project().runs.at(0).DIC.isEmpty());
    a.closeProject();

    // Finished while no shell looked: registered on the next opening.
    submit("60", 1);
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(P + "/lake_BATCH_000003/status/0") && t.elapsed() < 120000) QTest::qWait(200);
    QVERIFY(QFileInfo::exists(P + "/lake_BATCH_000003/status/0"));
    QVERIFY(a.loadProject(file));
    QTRY_COMPARE_WITH_TIMEOUT(a.project().runs.size(), 3, 60000);
    QCOMPARE(a.project().runs.last().name, QString("lake_RUN_000003"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(ClusterTest)
#include "cluster_test.moc"
