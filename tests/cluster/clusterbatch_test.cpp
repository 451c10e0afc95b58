// A cluster batch on disk without a cluster: what is written, read back,
// which state each run is in from what its task left, and which runs are
// registered, in which order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "ClusterBatch.h"
#include "ClusterFollow.h"
#include "Slurm.h"
#include "cluster_project.h"
#include "enginecommand.h"
#include "runchoice.h"
#include "runrecord.h"

using namespace fenkcluster;
using namespace cluster_test;

namespace {

class ClusterBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSimProject(dir.path(), 12, 4, &project, &projectFile));
    choice = SmallChoice();
    ASSERT_EQ(runChoiceProblem(project, choice), QString());
  }

  // A batch of the choice, written; seeds counted from 7.
  Batch written() {
    ClusterOptions o;
    o.seedGiven = true;
    o.seed = 7;
    o.fenk = "/opt/fenk bin/fenk";
    Batch b;
    QString error;
    EXPECT_TRUE(planBatch(project, batchRunRecord(project, choice), batchRunCount(choice), o, "/unused", &b, &error))
        << error.toStdString();
    EXPECT_TRUE(writeBatch(project, b, &error)) << error.toStdString();
    return b;
  }

  void touch(const QString &path, const QByteArray &bytes = QByteArray()) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
  }

  // The six files of a run that succeeded, and its criteria.
  void leaveResults(const Batch &b, int i) {
    ::Run r = b.record;
    r.name = b.runs.at(i).name;
    setResultPaths(r, project.data);
    for (const QString &f : registrationFiles(project, r)) touch(f, QByteArray::number(100 + i) + "\n");
  }

  QTemporaryDir dir;
  Project project;
  QString projectFile;
  RunChoice choice;
};

TEST_F(ClusterBatchTest, WrittenBatchReadsBackWithItsRunsSeedsAndCommands) {
  const Batch b = written();
  ASSERT_EQ(b.runs.size(), 4);
  EXPECT_EQ(project.i, 4);
  EXPECT_EQ(b.name, "lake_BATCH_000001");
  const QStringList Ks = {"2", "2", "3", "3"};
  for (int i = 0; i < 4; ++i) {
    const BatchRun &r = b.runs.at(i);
    EXPECT_EQ(r.name, runName(project, i + 1));
    EXPECT_EQ(r.K, Ks.at(i));
    EXPECT_EQ(r.seed, quint32(7 + i));
    EXPECT_TRUE(QFileInfo(dir.path() + "/" + r.name).isDir());
    // The command is the local batch's, with the engine's path on the nodes.
    ::Run run = batchRunRecord(project, choice);
    run.K = r.K;
    RunFiles files;
    files.runDirectory = dir.path() + "/" + r.name;
    files.voronoi = dir.path() + "/" + project.c;
    EngineCommand local = fenkCommand(project, run, files);
    EXPECT_EQ(r.command, QStringList{"/opt/fenk bin/fenk"} + local.arguments());
    // What the script runs: the run's folder, its seed, the command.
    const QList<QByteArray> words = FileBytes(b.folder + "/tasks/" + QString::number(i)).split('\0');
    ASSERT_EQ(words.size(), r.command.size() + 3);  // ended by a NUL
    EXPECT_EQ(QString::fromUtf8(words.at(0)), files.runDirectory);
    EXPECT_EQ(words.at(1), QByteArray::number(7 + i));
    for (int w = 0; w < r.command.size(); ++w) EXPECT_EQ(QString::fromUtf8(words.at(w + 2)), r.command.at(w));
  }
  Batch read;
  QString error;
  ASSERT_TRUE(readBatch(b.folder, &read, &error)) << error.toStdString();
  EXPECT_EQ(read.runs.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read.runs.at(i).name, b.runs.at(i).name);
    EXPECT_EQ(read.runs.at(i).seed, b.runs.at(i).seed);
    EXPECT_EQ(read.runs.at(i).echo, b.runs.at(i).echo);
  }
  EXPECT_EQ(read.record.S, "30");
  EXPECT_EQ(read.record.trendDegree, "1");
  EXPECT_EQ(read.record.T, b.record.T);
  EXPECT_EQ(read.memory, b.memory);
  // Not submitted: not one of the project's batches yet.
  EXPECT_TRUE(batchFolders(project).isEmpty());
  ASSERT_TRUE(recordJob(read, "4711", &error));
  EXPECT_EQ(batchFolders(project), QStringList{b.folder});

  // The array script is valid bash and asks for the array.
  EXPECT_EQ(QProcess::execute("bash", {"-n", b.folder + "/batch.sh"}), 0);
  const QByteArray script = FileBytes(b.folder + "/batch.sh");
  EXPECT_TRUE(script.contains("#SBATCH --array=0-3\n"));
  EXPECT_TRUE(script.contains("#SBATCH --mem=" + b.memory.toUtf8() + "\n"));
  EXPECT_TRUE(script.contains("#SBATCH --cpus-per-task=1\n"));
}

TEST_F(ClusterBatchTest, DrawnSeedsDifferAndADiscardedBatchLeavesNothing) {
  const QStringList before = Listing(dir.path());
  ClusterOptions o;
  choice.runsPerK = "300";
  Batch b;
  QString error;
  ASSERT_TRUE(planBatch(project, batchRunRecord(project, choice), batchRunCount(choice), o, "/x", &b, &error));
  QSet<quint32> seeds;
  for (const BatchRun &r : b.runs) {
    EXPECT_NE(r.seed, 0u);
    seeds.insert(r.seed);
  }
  EXPECT_EQ(seeds.size(), 600);
  EXPECT_EQ(b.options.fenk, "/x/fenk");
  ASSERT_TRUE(writeBatch(project, b, &error));
  discardBatch(project, b);
  EXPECT_EQ(Listing(dir.path()), before);
}

TEST_F(ClusterBatchTest, BadOptionsAreRefused) {
  struct Case {
    const char *what;
    void (*set)(ClusterOptions &);
    const char *says;
  } cases[] = {
      {"time", [](ClusterOptions &o) { o.time = "2h"; }, "time limit"},
      {"memory", [](ClusterOptions &o) { o.memory = "2 GB"; }, "blank"},
      {"memory unit", [](ClusterOptions &o) { o.memory = "2X"; }, "memory"},
      {"relative fenk", [](ClusterOptions &o) { o.fenk = "bin/fenk"; }, "absolute"},
      {"line break", [](ClusterOptions &o) { o.before = {"module load gsl\n#SBATCH --exclusive"}; }, "line break"},
      {"not an option", [](ClusterOptions &o) { o.sbatchArgs = {"exclusive"}; }, "not an option"},
      {"cpus", [](ClusterOptions &o) { o.cpus = 0; }, "CPUs"},
  };
  for (const Case &c : cases) {
    ClusterOptions o;
    c.set(o);
    EXPECT_TRUE(clusterOptionsProblem(o).contains(c.says)) << c.what << ": " << clusterOptionsProblem(o).toStdString();
  }
  ClusterOptions good;
  good.time = "1-02:00:00";
  good.memory = "3G";
  good.sbatchArgs = {"--qos=long"};
  EXPECT_EQ(clusterOptionsProblem(good), QString());
  // A refused plan leaves the counter as it was.
  Batch b;
  QString error;
  ClusterOptions seeds;
  seeds.seedGiven = true;
  seeds.seed = 4294967294u;
  EXPECT_FALSE(planBatch(project, batchRunRecord(project, choice), 4, seeds, "/x", &b, &error));
  EXPECT_EQ(project.i, 0);
}

TEST_F(ClusterBatchTest, EachRunsStateComesFromWhatItsTaskLeft) {
  choice.runsPerK = "12";
  choice.multipleK = false;
  Batch b = written();
  QString error;
  ASSERT_TRUE(recordJob(b, "88", &error));
  const QString at = b.folder + "/";
  // 0 queued, 1 running, 2 finished, 3 failed, 4 ended at its time limit,
  // 5 ended with nothing said, 6 failed for a missing file, 7 cancelled,
  // 8 registered by its mark, 9 registered by the project, 10 out of memory,
  // 11 node failure.
  touch(at + "status/2", "0\n");
  leaveResults(b, 2);
  touch(at + "status/3", "1\n");
  touch(at + "logs/3.log", "line 1\nCannot open file pop.txt - LoadData\n");
  touch(at + "logs/4.log", "slurmstepd: error: *** JOB 90 ON n1 CANCELLED AT 2026-12-18T07:00:00 DUE TO TIME LIMIT ***\n");
  touch(at + "logs/5.log", "sweep 10\n");
  touch(at + "status/6", "0\n");
  touch(at + "cancelled/7");
  touch(at + "registered/8");
  ::Run nine;
  nine.name = b.runs.at(9).name;
  project.runs.append(nine);
  touch(at + "logs/10.log", "slurmstepd: error: Detected 1 oom_kill event in StepId=90.batch.\n");
  touch(at + "logs/11.log", "slurmstepd: error: *** JOB 90 ON n1 CANCELLED AT 2026 DUE TO NODE FAILURE ***\n");
  // Those without a status left the queue over a minute ago.
  ASSERT_TRUE(QDir().mkpath(at + "gone"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int gone : {4, 5, 10, 11}) touch(at + "gone/" + QString::number(gone), now.addSecs(-61).toString(Qt::ISODate).toUtf8());
  QueueView queue = parseQueue("88_0 PENDING\n88_1 RUNNING\n");
  queue.at = now;
  const QList<RunStatus> s = batchStatus(project, b, queue);
  const QStringList words = {"queued",    "running",   "finished",   "failed",     "timeout",       "ended",
                             "failed",    "cancelled", "registered", "registered", "out-of-memory", "node-fail"};
  ASSERT_EQ(s.size(), words.size());
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(stateWord(s.at(i).state), words.at(i)) << "run " << i;
  EXPECT_EQ(s.at(3).exitCode, 1);
  EXPECT_TRUE(logTail(b, 3).contains("Cannot open file pop.txt"));
  EXPECT_TRUE(s.at(6).detail.contains("LH.png is missing")) << s.at(6).detail.toStdString();

  // Without the queue a run is not taken for ended: one that has a log runs.
  const QList<RunStatus> blind = batchStatus(project, b, QueueView());
  EXPECT_EQ(stateWord(blind.at(0).state), "queued");
  EXPECT_EQ(stateWord(blind.at(5).state), "running");
  EXPECT_EQ(stateWord(blind.at(2).state), "finished");
}

TEST_F(ClusterBatchTest, FinishedRunsAreRegisteredInTheOrderOfTheirNumbers) {
  QList<BatchView> views(1);
  views[0].batch = written();
  QString error;
  ASSERT_TRUE(recordJob(views[0].batch, "5", &error));
  const QString at = views[0].batch.folder + "/";
  QueueView queue = parseQueue("5_0 RUNNING\n5_2 RUNNING\n");
  // Run 1 finished before run 0: it waits for it.
  touch(at + "status/1", "0\n");
  leaveResults(views[0].batch, 1);
  tellStates(project, views, queue);
  EXPECT_TRUE(takeFinished(project, views).isEmpty());

  // Run 0 finished, run 2 runs, run 3 finished: 0 and 1 now, 3 after 2.
  touch(at + "status/0", "0\n");
  leaveResults(views[0].batch, 0);
  touch(at + "status/3", "0\n");
  leaveResults(views[0].batch, 3);
  queue = parseQueue("5_2 RUNNING\n");  // the queue shows a task only until it ends
  tellStates(project, views, queue);
  // The shell takes a few a turn: the second take goes on from the first.
  QList<TakenRun> taken = takeFinished(project, views, 1);
  ASSERT_EQ(taken.size(), 1);
  taken += takeFinished(project, views, 1);
  ASSERT_EQ(taken.size(), 2);
  EXPECT_EQ(taken.at(1).index, 1);
  confirmRegistered(views, taken);
  EXPECT_EQ(tasksIn(views[0].batch.folder + "/registered"), QSet<int>({0, 1}));
  ASSERT_EQ(project.runs.size(), 2);
  EXPECT_EQ(project.runs.at(0).name, views[0].batch.runs.at(0).name);
  EXPECT_EQ(project.runs.at(1).name, views[0].batch.runs.at(1).name);
  // Registered as a local run is: its K, its result paths and its criteria.
  const ::Run &r = project.runs.at(1);
  EXPECT_EQ(r.K, "2");
  EXPECT_EQ(r.AL, r.name + "/pop.txtAL.txt");
  EXPECT_EQ(r.L, "101");
  EXPECT_EQ(r.DIC, "101");
  EXPECT_EQ(r.T, "without Admixture");

  // Run 2 fails: it is skipped, and 3 follows.
  touch(at + "status/2", "1\n");
  queue.tasks.clear();
  tellStates(project, views, queue);
  taken = takeFinished(project, views);
  ASSERT_EQ(taken.size(), 1);
  confirmRegistered(views, taken);
  EXPECT_EQ(project.runs.last().name, views[0].batch.runs.at(3).name);
  tellStates(project, views, queue);
  EXPECT_TRUE(takeFinished(project, views).isEmpty());
  EXPECT_FALSE(anyNeedsQueue(views));
}

TEST_F(ClusterBatchTest, CancelledRunsLoseTheirFoldersAndEndedOnesKeepThem) {
  Batch b = written();
  touch(b.folder + "/status/1", "0\n");
  leaveResults(b, 1);
  markCancelled(b, {0, 1});
  EXPECT_TRUE(QFileInfo::exists(b.folder + "/cancelled/0"));
  // Gone once the queue shows the task ended.
  removeCancelledFolders(project, b, batchStatus(project, b, parseQueue("")));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/" + b.runs.at(0).name));
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/" + b.runs.at(1).name));
  EXPECT_FALSE(QFileInfo::exists(b.folder + "/cancelled/1"));
}

TEST(SlurmAnswers, QueueJobIdsAndAccountingAreRead) {
  QString job;
  EXPECT_TRUE(parseJobId("1234\n", &job));
  EXPECT_EQ(job, "1234");
  EXPECT_TRUE(parseJobId("99;cluster2\n", &job));
  EXPECT_EQ(job, "99");
  EXPECT_FALSE(parseJobId("sbatch: error: Batch job submission failed\n", &job));
  const QueueView q = parseQueue("12_0 RUNNING\n12_1 PENDING\n\n13_4 COMPLETING\n");
  EXPECT_TRUE(q.known);
  EXPECT_EQ(q.tasks.value("/12_1").state, "PENDING");
  EXPECT_EQ(q.tasks.value("/13_4").state, "COMPLETING");
  EXPECT_EQ(q.tasks.value("/13_4").jobId, "13");
  EXPECT_EQ(q.tasks.size(), 3);
  RunState s;
  EXPECT_TRUE(parseAccountingState("TIMEOUT\n", &s));
  EXPECT_EQ(s, RunState::Timeout);
  EXPECT_TRUE(parseAccountingState("CANCELLED by 0\n", &s));
  EXPECT_EQ(s, RunState::Cancelled);
  EXPECT_FALSE(parseAccountingState("COMPLETED\n", &s));
}

}  // namespace
