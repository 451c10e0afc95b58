// fenkbatch on the one-node test cluster, with the real sbatch, squeue and
// scancel: a batch registers its runs with their criteria, each run's files
// are those of a local fenk run of its recorded command and seed, a
// cancelled run and a failed run are not registered, and refusals leave the
// project as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "ClusterBatch.h"
#include "cluster_project.h"
#include "cluster_support.h"
#include "project.h"

using namespace cluster_test;

namespace {

class FenkbatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSimProject(dir.path(), 20, 6, &project, &projectFile));
  }

  bool clusterHere() {
    std::string why;
    if (ClusterAvailable(&why)) return true;
    skipWhy = why;
    return false;
  }

  Ran submit(const QStringList &more, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    return RunFenkbatch(QStringList{"submit", "--project=" + projectFile} + more, env);
  }

  // status --tsv's rows after its header: run, K, seed, job, state, command.
  QList<QStringList> statusRows(Ran *ran = nullptr) {
    const Ran r = RunFenkbatch({"status", "--project=" + projectFile, "--tsv"});
    if (ran) *ran = r;
    QList<QStringList> rows;
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) rows.append(lines.at(i).split('\t'));
    return rows;
  }

  // Polls status until every run's state is one of `settled`, at most 3 min.
  QList<QStringList> waitFor(const QStringList &settled) {
    QElapsedTimer t;
    t.start();
    QList<QStringList> rows;
    while (t.elapsed() < 180000) {
      rows = statusRows();
      bool all = !rows.isEmpty();
      for (const QStringList &r : rows) all = all && r.size() == 6 && settled.contains(r.at(4));
      if (all) return rows;
      QThread::msleep(500);
    }
    ADD_FAILURE() << "runs not settled in time";
    return rows;
  }

  QTemporaryDir dir;
  Project project;
  QString projectFile;
  std::string skipWhy;
};

TEST_F(FenkbatchTest, ABatchRegistersItsRunsAsLocalRunsOfTheirCommandsAndSeeds) {
  if (!clusterHere()) GTEST_SKIP() << skipWhy;
  // With missing data left out: fenk gets -M with the project's value.
  const Ran s = submit({"--K=2-3", "--runs-per-K=2", "--sweeps=60", "--burn-in=20", "--mem=64M", "--missing-out"});
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  EXPECT_TRUE(s.out.startsWith("Job ")) << s.out.toStdString();
  const QList<QStringList> rows = waitFor({"registered", "failed", "ended"});
  ASSERT_EQ(rows.size(), 4);
  Project read;
  PredictionCodes codes;
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  ASSERT_EQ(read.runs.size(), 4);
  EXPECT_EQ(read.i, 4);
  const QStringList Ks = {"2", "2", "3", "3"};
  for (int i = 0; i < 4; ++i) {
    const QStringList &row = rows.at(i);
    EXPECT_EQ(row.at(4), "registered") << row.join(' ').toStdString();
    const ::Run &run = read.runs.at(i);
    EXPECT_EQ(run.name, row.at(0));
    EXPECT_EQ(run.K, Ks.at(i));
    EXPECT_FALSE(run.DIC.isEmpty());
    EXPECT_FALSE(run.L.isEmpty());
    EXPECT_FALSE(run.COR.isEmpty());
    EXPECT_TRUE(run.missingOut);
    EXPECT_TRUE(row.at(5).endsWith(" -M-9")) << row.at(5).toStdString();

    // The recorded command with the recorded seed, run here into the same
    // folder, writes the same bytes.
    const QString runDir = dir.path() + "/" + run.name, moved = runDir + ".cluster";
    ASSERT_TRUE(QDir().rename(runDir, moved));
    ASSERT_TRUE(QDir().mkdir(runDir));
    QList<QByteArray> words =
        FileBytes(dir.path() + "/lake_BATCH_000001/tasks/" + QString::number(i)).split('\0');
    words.removeLast();
    ASSERT_EQ(words.at(1), row.at(2).toUtf8());
    QStringList args;
    for (int w = 3; w < words.size(); ++w) args << QString::fromUtf8(words.at(w));
    QProcess local;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GSL_RNG_SEED", row.at(2));
    local.setProcessEnvironment(env);
    local.start(QString::fromUtf8(words.at(2)), args);
    ASSERT_TRUE(local.waitForFinished(120000));
    ASSERT_EQ(local.exitCode(), 0);
    const QStringList files = Listing(moved);
    EXPECT_GE(files.size(), 6);
    EXPECT_EQ(Listing(runDir), files);
    for (const QString &f : files)
      EXPECT_TRUE(FileBytes(moved + "/" + f) == FileBytes(runDir + "/" + f)) << f.toStdString();
  }
}

#ifdef FENK_ADM_STANDIN
TEST_F(FenkbatchTest, AdmixtureRunsRunFenkAdmWithTheShellsCommandLine) {
  if (!clusterHere()) GTEST_SKIP() << skipWhy;
  // The Voronoi file that the shell makes; the stand-in only names it.
  QFile voronoi(dir.path() + "/" + project.c);
  ASSERT_TRUE(voronoi.open(QIODevice::WriteOnly));
  voronoi.close();
  const QString log = dir.path() + "/../standin-log";
  ASSERT_TRUE(QDir().mkpath(log));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FENKADM_STANDIN_LOG", log);  // sbatch passes the environment on
  const Ran s = submit({"--K=3", "--admixture", "--sweeps=60", "--burn-in=20", "--mem=64M",
                        "--fenk-adm=" FENK_ADM_STANDIN},
                       env);
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  const QList<QStringList> rows = waitFor({"registered", "failed", "ended"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).at(4), "registered");
  Project read;
  PredictionCodes codes;
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  ASSERT_EQ(read.runs.size(), 1);
  EXPECT_EQ(read.runs.at(0).T, "with Admixture");
  EXPECT_EQ(read.runs.at(0).admMod, "CAR");
  EXPECT_EQ(read.runs.at(0).DIC, "200.1");
  // The stand-in got the task's arguments, word for word.
  QList<QByteArray> task = FileBytes(dir.path() + "/lake_BATCH_000001/tasks/0").split('\0');
  QList<QByteArray> got = FileBytes(log + "/1.args").split('\0');
  task.removeLast();
  EXPECT_EQ(task.mid(3), got.mid(0, got.size() - 1));
  EXPECT_TRUE(task.contains("-v" + (dir.path() + "/" + project.c).toUtf8()));
  QDir(log).removeRecursively();
}
#endif

TEST_F(FenkbatchTest, CancelledAndFailedRunsAreNotRegistered) {
  if (!clusterHere()) GTEST_SKIP() << skipWhy;
  // Two long runs: the first is cancelled, then the rest of the batch.
  Ran s = submit({"--K=2", "--runs-per-K=2", "--sweeps=50000000", "--burn-in=10", "--mem=64M"});
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  waitFor({"running"});
  const QString first = project.baseName() + "_RUN_000001";
  Ran c = RunFenkbatch({"cancel", "--project=" + projectFile, "--run=" + first});
  ASSERT_EQ(c.status, 0) << c.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/" + first));
  c = RunFenkbatch({"cancel", "--project=" + projectFile});
  ASSERT_EQ(c.status, 0) << c.err.toStdString();
  QList<QStringList> rows = waitFor({"cancelled"});
  ASSERT_EQ(rows.size(), 2);

  // An engine that is not on the nodes: failed, its log kept and shown.
  s = submit({"--K=2", "--sweeps=60", "--burn-in=20", "--mem=64M", "--fenk=/nonexistent/fenk"});
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  rows = waitFor({"cancelled", "failed"});
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows.at(2).at(4), "failed");
  const Ran plain = RunFenkbatch({"status", "--project=" + projectFile});
  EXPECT_TRUE(plain.out.contains("exit code 127")) << plain.out.toStdString();
  EXPECT_TRUE(plain.out.contains("/nonexistent/fenk")) << plain.out.toStdString();
  EXPECT_TRUE(plain.out.contains("logs/0.log")) << plain.out.toStdString();
  EXPECT_TRUE(QFileInfo(dir.path() + "/" + rows.at(2).at(0)).isDir());

  Project read;
  PredictionCodes codes;
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  EXPECT_TRUE(read.runs.isEmpty());
  EXPECT_EQ(read.i, 3);
}

TEST_F(FenkbatchTest, RefusalsLeaveTheProjectAsItWas) {
  if (!clusterHere()) GTEST_SKIP() << skipWhy;
  const QByteArray before = FileBytes(projectFile);
  const QStringList listing = Listing(dir.path());
  const QStringList batch = {"--K=2", "--sweeps=60", "--burn-in=20", "--mem=64M"};

  // No sbatch on the PATH.
  QProcessEnvironment noSlurm = QProcessEnvironment::systemEnvironment();
  noSlurm.insert("PATH", dir.path() + "/nothing-here");
  // A controller that does not answer: the test cluster's configuration
  // with a port nothing listens on.
  QFile conf(qEnvironmentVariable("SLURM_CONF"));
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(conf.readAll());
  text.replace(QRegularExpression("(?m)^SlurmctldPort=.*$"), "SlurmctldPort=9");
  if (!text.contains("SlurmctldPort=9")) text.prepend("SlurmctldPort=9\n");
  const QString deadConf = dir.path() + "/../dead-slurm.conf";
  QFile dead(deadConf);
  ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
  dead.write(text.toUtf8());
  dead.close();
  QProcessEnvironment noController = QProcessEnvironment::systemEnvironment();
  noController.insert("SLURM_CONF", deadConf);

  struct Case {
    const char *what;
    QStringList args;
    QProcessEnvironment env;
    const char *says;
  } cases[] = {
      {"sbatch missing", batch, noSlurm, "sbatch cannot be run"},
      {"controller down", batch, noController, "sbatch refused the batch"},
      {"K out of range", {"--K=1", "--sweeps=60", "--burn-in=20"}, QProcessEnvironment::systemEnvironment(),
       "number of clusters"},
      {"burn-in", {"--K=2", "--sweeps=60", "--burn-in=60"}, QProcessEnvironment::systemEnvironment(), "larger"},
      {"time", {"--K=2", "--time=2h"}, QProcessEnvironment::systemEnvironment(), "time limit"},
  };
  for (const Case &c : cases) {
    const Ran r = submit(c.args, c.env);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.err.contains(c.says)) << c.what << ": " << r.err.toStdString();
    EXPECT_EQ(FileBytes(projectFile), before) << c.what;
    EXPECT_EQ(Listing(dir.path()), listing) << c.what;
  }
  QFile::remove(deadConf);

  // The project open in the shell: submit and cancel are refused, status
  // lists and says who registers.
  {
    ProjectLock shell;
    ASSERT_EQ(shell.lock(projectFile), ProjectLock::Locked);
    const Ran r = submit(batch);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("open in the shell")) << r.err.toStdString();
    const Ran c = RunFenkbatch({"cancel", "--project=" + projectFile});
    EXPECT_EQ(c.status, 1);
    const Ran st = RunFenkbatch({"status", "--project=" + projectFile});
    EXPECT_EQ(st.status, 0);
    EXPECT_TRUE(st.out.contains("which registers the finished runs")) << st.out.toStdString();
  }
  EXPECT_EQ(FileBytes(projectFile), before);
  EXPECT_EQ(Listing(dir.path()), listing);

  // A dry run writes the batch and submits nothing.
  const Ran d = submit(batch + QStringList{"--dry-run"});
  ASSERT_EQ(d.status, 0) << d.err.toStdString();
  EXPECT_TRUE(QFileInfo(dir.path() + "/lake_BATCH_000001/batch.sh").isFile());
  EXPECT_EQ(FileBytes(projectFile), before);
  EXPECT_TRUE(statusRows().isEmpty());
}

// A batch whose sbatch answer was lost is found by its job's name; a task
// that left the queue without a status (scancel by hand) keeps its folder;
// the batch submitted again by hand from its folder is followed, and its run
// registered. --hold keeps each job pending until the test releases it (-H).
TEST_F(FenkbatchTest, ABatchIsFollowedByItsJobNameAfterItsIdWasLostAndWhenSubmittedAgainByHand) {
  if (!clusterHere()) GTEST_SKIP() << skipWhy;
  const Ran s = submit({"--K=2", "--sweeps=60", "--burn-in=20", "--mem=64M", "--sbatch-arg=-H"});
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  const QString batch = dir.path() + "/lake_BATCH_000001";
  const QByteArray first = FileBytes(batch + "/job").trimmed();
  ASSERT_FALSE(first.isEmpty());
  ASSERT_TRUE(QFile::remove(batch + "/job"));
  QList<QStringList> rows = statusRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).at(4), "queued");
  EXPECT_EQ(FileBytes(batch + "/job").trimmed(), first);

  // Ended outside fenkbatch, with no status: not ended at once, nor removed.
  ASSERT_EQ(RunCommand({"scancel", first.toStdString()}).status, 0);
  rows = waitFor({"unconfirmed", "cancelled", "ended"});
  EXPECT_TRUE(QFileInfo(dir.path() + "/" + rows.at(0).at(0)).isDir());
  EXPECT_FALSE(QFileInfo::exists(batch + "/cancelled/0"));

  // Submitted again by hand, as its script says, then released.
  QProcess sbatch;
  sbatch.setWorkingDirectory(batch);
  sbatch.start("sbatch", {"--parsable", "batch.sh"});
  ASSERT_TRUE(sbatch.waitForFinished(60000));
  ASSERT_EQ(sbatch.exitCode(), 0) << sbatch.readAllStandardError().toStdString();
  const std::string second = QString::fromUtf8(sbatch.readAllStandardOutput()).section(';', 0, 0).trimmed().toStdString();
  ASSERT_NE(second, first.toStdString());
  rows = waitFor({"queued"});
  ASSERT_EQ(RunCommand({"scontrol", "release", second}).status, 0);
  rows = waitFor({"registered", "failed", "ended"});
  EXPECT_EQ(rows.at(0).at(4), "registered");
  Project read;
  PredictionCodes codes;
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  ASSERT_EQ(read.runs.size(), 1);
  EXPECT_FALSE(read.runs.at(0).DIC.isEmpty());
}

}  // namespace
