// Following a cluster batch truthfully without a cluster: the queue is a
// QueueView or a stand-in squeue on the PATH, accounting is given, and the
// clock is the view's time. A run out of the queue without a status holds
// back the runs after it until its status comes, accounting says how it
// ended, or a minute passed; only a cancel the user asked for and the queue
// confirmed removes a folder; files of another user are refused; a batch
// whose sbatch answer was lost is found by its job name; fenkbatch asks the
// queue before it takes the lock, and never cancels a run that has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include "../cluster/cluster_project.h"
#include "BatchFiles.h"
#include "BatchScript.h"
#include "ClusterBatch.h"
#include "ClusterFollow.h"
#include "Slurm.h"
#include "runchoice.h"
#include "runrecord.h"

using namespace fenkcluster;
using namespace cluster_test;

namespace {

const QDateTime kT0 = QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);

class FollowingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSimProject(dir.path(), 12, 4, &project, &projectFile));
    choice = SmallChoice();
    choice.multipleK = false;
    choice.runsPerK = "6";
    ASSERT_EQ(runChoiceProblem(project, choice), QString());
  }
  void TearDown() override {
    setOwnerLookup(nullptr);
    setTrustedUser(nullptr);
  }

  // A written batch of `runs` runs; its job recorded when `job` is given.
  Batch written(int runs, const QString &job = "5", const QString &cluster = QString()) {
    choice.runsPerK = QString::number(runs);
    Batch b;
    QString error;
    EXPECT_TRUE(planBatch(project, batchRunRecord(project, choice), batchRunCount(choice), ClusterOptions(), "/x", &b,
                          &error))
        << error.toStdString();
    EXPECT_TRUE(writeBatch(project, b, &error)) << error.toStdString();
    if (!job.isEmpty()) {
      EXPECT_TRUE(recordJob(b, job, &error, cluster)) << error.toStdString();
    }
    return b;
  }

  void touch(const QString &path, const QByteArray &bytes = QByteArray()) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
  }

  // What a task that ran its engine to the end leaves: its results, then
  // its status.
  void finish(const Batch &b, int i, const char *status = "0\n") {
    ::Run r = b.record;
    r.name = b.runs.at(i).name;
    setResultPaths(r, project.data);
    for (const QString &f : registrationFiles(project, r)) touch(f, "12\n");
    touch(b.folder + "/status/" + QString::number(i), status);
  }

  static QueueView queueAt(const QDateTime &at, const QString &squeue = QString()) {
    QueueView q = parseQueue(squeue);
    q.at = at;
    return q;
  }

  static QStringList words(const QList<RunStatus> &s) {
    QStringList w;
    for (const RunStatus &r : s) w << stateWord(r.state);
    return w;
  }

  bool runFolder(const Batch &b, int i) { return QFileInfo(dir.path() + "/" + b.runs.at(i).name).isDir(); }

  QTemporaryDir dir;
  Project project;
  QString projectFile;
  RunChoice choice;
};

// On NFS a task's status and results can appear seconds after squeue drops
// it: its run waits, and the runs after it wait for it.
TEST_F(FollowingTest, ALateStatusHoldsBackTheRunsAfterIt) {
  QList<BatchView> views(1);
  views[0].batch = written(6);
  const Batch &b = views[0].batch;
  for (int i : {0, 1, 2, 4}) finish(b, i);
  tellStates(project, views, queueAt(kT0, "5_5 RUNNING\n"));
  EXPECT_EQ(words(views[0].status),
            QStringList({"finished", "finished", "finished", "unconfirmed", "finished", "running"}));
  EXPECT_EQ(runsReady(views), QList<RunRef>({{0, 0}, {0, 1}, {0, 2}}));
  markRegistered(b, {0, 1, 2});

  // Looks within the minute: still waiting, whatever the order of looks.
  for (int secs : {1, 59}) {
    tellStates(project, views, queueAt(kT0.addSecs(secs), "5_5 RUNNING\n"));
    EXPECT_EQ(stateWord(views[0].status.at(3).state), "unconfirmed") << secs;
    EXPECT_TRUE(runsReady(views).isEmpty()) << secs;
  }
  // Its status comes: run 3, then run 4.
  finish(b, 3);
  tellStates(project, views, queueAt(kT0.addSecs(70), "5_5 RUNNING\n"));
  EXPECT_EQ(runsReady(views), QList<RunRef>({{0, 3}, {0, 4}}));
}

// How a run that left the queue without a status ends: by accounting at
// once where it names a stop, else by its log after a minute. No folder goes.
TEST_F(FollowingTest, ARunOutOfTheQueueEndsOnAccountingOrAfterAMinute) {
  struct Case {
    const char *accounting;  // sacct's state, "" when it gave none
    int secsGone;            // since the first look saw it out of the queue
    const char *log;
    const char *state;
  } cases[] = {
      {"", 0, "", "unconfirmed"},
      {"", 59, "sweep 10\n", "unconfirmed"},
      {"COMPLETED", 30, "", "unconfirmed"},  // its status is due
      {"", 60, "sweep 10\n", "ended"},
      {"COMPLETED", 60, "", "ended"},
      {"TIMEOUT", 0, "", "timeout"},
      {"OUT_OF_MEMORY", 0, "", "out-of-memory"},
      {"NODE_FAIL", 0, "", "node-fail"},
      {"PREEMPTED", 0, "", "preempted"},
      {"CANCELLED by 0", 0, "", "cancelled"},
      {"", 61, "slurmstepd: error: *** JOB 9 ON n1 CANCELLED AT 2026-12-18T11:00:00 DUE TO PREEMPTION ***\n",
       "preempted"},
      {"", 61, "slurmstepd: error: *** JOB 9 ON n1 CANCELLED AT 2026-12-18T11:00:00 ***\n", "cancelled"},
      {"", 61, "slurmstepd: error: *** JOB 9 ON n1 CANCELLED AT 2026 DUE TO TIME LIMIT ***\n", "timeout"},
      // A log keeps every attempt: an earlier one's end says nothing of the last.
      {"", 61,
       "=== task 0, attempt 1, on n1 at 2026-12-18T10:00:00Z ===\n"
       "slurmstepd: error: *** JOB 9 ON n1 CANCELLED AT 2026 DUE TO TIME LIMIT ***\n"
       "=== task 0, attempt 2, on n2 at 2026-12-18T11:00:00Z ===\nsweep 10\n",
       "ended"},
  };
  const int n = int(std::size(cases));
  const Batch b = written(n);
  QueueView queue = queueAt(kT0);
  ASSERT_TRUE(QDir().mkpath(b.folder + "/gone"));
  for (int i = 0; i < n; ++i) {
    const Case &c = cases[i];
    if (c.secsGone > 0) touch(b.folder + "/gone/" + QString::number(i), kT0.addSecs(-c.secsGone).toString(Qt::ISODate).toUtf8());
    if (*c.log) touch(logPath(b, i), c.log);
    if (*c.accounting) queue.accounting.insert("/5_" + QString::number(i), QString::fromLatin1(c.accounting));
  }
  const QList<RunStatus> s = batchStatus(project, b, queue);
  ASSERT_EQ(s.size(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(stateWord(s.at(i).state), cases[i].state) << "case " << i;
    EXPECT_FALSE(s.at(i).removeFolder) << "case " << i;
  }
  // The first look wrote when it first saw run 0 gone; a later one keeps it.
  EXPECT_EQ(FileBytes(b.folder + "/gone/0").trimmed(), kT0.toString(Qt::ISODate).toUtf8());
  batchStatus(project, b, queueAt(kT0.addSecs(5)));
  EXPECT_EQ(FileBytes(b.folder + "/gone/0").trimmed(), kT0.toString(Qt::ISODate).toUtf8());
  // Only the first ones may change; a cancel read from a log or accounting
  // is not the user's: every folder stays.
  EXPECT_TRUE(needsQueue(s));
  EXPECT_TRUE(needsAccounting(s));
  removeCancelledFolders(project, b, s);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(runFolder(b, i)) << "case " << i;
}

TEST_F(FollowingTest, APreemptedRunKeepsItsFolderAndIsFollowedAgainWhenRequeued) {
  QList<BatchView> views(1);
  views[0].batch = written(2);
  const Batch &b = views[0].batch;
  finish(b, 1);
  tellStates(project, views, queueAt(kT0, "5_0 RUNNING\n"));
  EXPECT_EQ(words(views[0].status), QStringList({"running", "finished"}));
  // Preempted: out of the queue, accounting says so.
  QueueView preempted = queueAt(kT0.addSecs(10));
  preempted.accounting.insert("/5_0", "PREEMPTED");
  tellStates(project, views, preempted);
  EXPECT_EQ(words(views[0].status), QStringList({"preempted", "finished"}));
  removeCancelledFolders(project, views);
  EXPECT_TRUE(runFolder(b, 0));
  // Requeued: followed again, and its earlier absence forgotten.
  tellStates(project, views, queueAt(kT0.addSecs(100), "5_0 PENDING\n"));
  EXPECT_EQ(words(views[0].status), QStringList({"queued", "finished"}));
  EXPECT_FALSE(QFileInfo::exists(b.folder + "/gone/0"));
  EXPECT_TRUE(runsReady(views).isEmpty());
  // A status of an earlier attempt does not end the run that runs again.
  touch(b.folder + "/status/0", "1\n");
  tellStates(project, views, queueAt(kT0.addSecs(200), "5_0 RUNNING\n"));
  EXPECT_EQ(words(views[0].status), QStringList({"running", "finished"}));
  finish(b, 0);
  tellStates(project, views, queueAt(kT0.addSecs(300)));
  EXPECT_EQ(runsReady(views), QList<RunRef>({{0, 0}, {0, 1}}));
}

TEST_F(FollowingTest, OnlyACancelTheUserAskedForAndTheQueueConfirmedRemovesAFolder) {
  QList<BatchView> views(1);
  views[0].batch = written(3);
  const Batch &b = views[0].batch;
  finish(b, 2);
  markCancelled(b, {0, 1, 2});  // run 2 has ended: never marked
  EXPECT_FALSE(QFileInfo::exists(b.folder + "/cancelled/2"));
  // Run 0 is still in the queue (scancel only asks); run 1 has left it.
  tellStates(project, views, queueAt(kT0, "5_0 RUNNING\n"));
  EXPECT_EQ(words(views[0].status), QStringList({"cancelled", "cancelled", "finished"}));
  removeCancelledFolders(project, views);
  EXPECT_TRUE(runFolder(b, 0));
  EXPECT_FALSE(runFolder(b, 1));
  EXPECT_TRUE(runFolder(b, 2));
  EXPECT_TRUE(anyNeedsQueue(views));
  // Without the queue nothing is confirmed.
  tellStates(project, views, QueueView());
  removeCancelledFolders(project, views);
  EXPECT_TRUE(runFolder(b, 0));
  tellStates(project, views, queueAt(kT0.addSecs(3)));
  removeCancelledFolders(project, views);
  EXPECT_FALSE(runFolder(b, 0));
  EXPECT_TRUE(runFolder(b, 2));
  EXPECT_FALSE(anyNeedsQueue(views));
}

// A colleague who can write to the project folder cannot make the project
// register results: the owner of each file is checked (a seam, as the tests
// may run as root).
TEST_F(FollowingTest, StatusAndResultFilesOfAnotherUserAreRefused) {
  QList<BatchView> views(1);
  views[0].batch = written(4);
  const Batch &b = views[0].batch;
  for (int i = 0; i < 4; ++i) finish(b, i);
  const QString forgedStatus = b.folder + "/status/1";
  ::Run r2 = b.record;
  r2.name = b.runs.at(2).name;
  setResultPaths(r2, project.data);
  const QString forgedResult = dir.path() + "/" + r2.fDIC;
  setTrustedUser([] { return 1000u; });
  setOwnerLookup([&](const QString &path) { return path == forgedStatus || path == forgedResult ? 1001u : 1000u; });
  tellStates(project, views, queueAt(kT0));
  EXPECT_EQ(words(views[0].status), QStringList({"finished", "refused", "refused", "finished"}));
  for (const auto &[i, file] : {std::pair{1, forgedStatus}, {2, forgedResult}}) {
    const QString why = views[0].status.at(i).detail;
    EXPECT_TRUE(why.contains(file) && why.contains("is owned by user") && why.contains("not by you: not registered"))
        << why.toStdString();
    EXPECT_TRUE(didNotFinish(views[0].status.at(i).state));
  }
  EXPECT_EQ(runsReady(views), QList<RunRef>({{0, 0}, {0, 3}}));

  // The files' real owners, where the test may give a file away (as root):
  // a link is its own owner's, wherever it leads.
  setOwnerLookup(nullptr);
  setTrustedUser(nullptr);
  if (::geteuid() != 0) return;
  const QString link = b.folder + "/status/3";
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(b.folder + "/status/0", link));
  ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 4242, 4242), 0);
  tellStates(project, views, queueAt(kT0));
  EXPECT_EQ(words(views[0].status), QStringList({"finished", "finished", "finished", "refused"}));
  EXPECT_TRUE(views[0].status.at(3).detail.contains("is owned by user 4242")) << views[0].status.at(3).detail.toStdString();
}

TEST_F(FollowingTest, SlurmCallsNameTheClusterAndTheQueueIsReadByJobName) {
  QString job, cluster;
  ASSERT_TRUE(parseJobId("99;north\n", &job, &cluster));
  EXPECT_EQ(job, "99");
  EXPECT_EQ(cluster, "north");
  ASSERT_TRUE(parseJobId("100\n", &job, &cluster));
  EXPECT_EQ(cluster, "");
  EXPECT_FALSE(parseJobId("sbatch: error: Batch job submission failed\n", &job, &cluster));

  Batch b = written(2, "99", "north");
  Batch read;
  QString error;
  ASSERT_TRUE(readBatch(b.folder, &read, &error)) << error.toStdString();
  EXPECT_EQ(read.jobId, "99");
  EXPECT_EQ(read.cluster, "north");
  EXPECT_EQ(FileBytes(b.folder + "/job"), "99;north\n");

  struct Case {
    ToolCall call;
    QStringList arguments;
  } cases[] = {
      {squeueCall("north"), {"--clusters=north", "--me", "--noheader", "--array", "--format=%i %T %j"}},
      {squeueCall(), {"--me", "--noheader", "--array", "--format=%i %T %j"}},
      {scancelCall(read, 1), {"--clusters=north", "99_1"}},
      {scancelCall(read), {"--clusters=north", "99"}},
      {sacctCall("north", {"99", "120"}),
       {"--clusters=north", "--noheader", "--parsable2", "--allocations", "--format=JobID,State,JobName",
        "--jobs=99,120"}},
      {sacctCall("", {}, {"fenk-a", "fenk-b"}, kT0),
       {"--noheader", "--parsable2", "--allocations", "--format=JobID,State,JobName", "--name=fenk-a,fenk-b",
        "--starttime=2024-02-29T12:00:00"}},
  };
  for (const Case &c : cases) EXPECT_EQ(c.call.arguments, c.arguments) << c.call.program.toStdString();
  EXPECT_EQ(scancelCall(read).cluster, "north");

  // squeue on a named cluster heads its lines with it. The batch submitted
  // again by hand (job 130 of its name) is followed, not the recorded 99.
  const QString name = jobName(read);
  QueueView q;
  q.addQueue("north", "CLUSTER: north\n99_0 RUNNING " + name + "\n130_0 PENDING " + name + "\n130_1 RUNNING " + name +
                          "\n7_1 RUNNING other\n");
  QueuedTask t;
  ASSERT_TRUE(q.find(read, 1, &t));
  EXPECT_EQ(t.jobId, "130");
  EXPECT_EQ(t.state, "RUNNING");
  ASSERT_TRUE(q.find(read, 0, &t));
  EXPECT_EQ(t.jobId, "130");
  EXPECT_EQ(q.jobOfName(read), "130");
  // The same ids on the default cluster are another batch's.
  Batch elsewhere = read;
  elsewhere.cluster.clear();
  EXPECT_FALSE(q.find(elsewhere, 1, &t));
  // An old batch's tasks, by id alone (the stand-in gives no name).
  const QueueView plain = parseQueue("99_1 PENDING\n");
  ASSERT_TRUE(plain.find(elsewhere, 1, &t));
  EXPECT_EQ(t.state, "PENDING");

  QueueView acc;
  addAccounting(acc, "north", "99_0|TIMEOUT|" + name + "\n99_[1-3]|PENDING|" + name + "\n140_2|CANCELLED by 0|x\n");
  EXPECT_EQ(acc.accounting.value("north/99_0"), "TIMEOUT");
  EXPECT_EQ(acc.accounting.value("north/140_2"), "CANCELLED");
  EXPECT_EQ(acc.accounting.size(), 2);
  EXPECT_EQ(acc.jobOfName(read), "99");
}

// Stand-ins of the SLURM commands on the PATH, for lookNow and fenkbatch:
// squeue prints $FAKE/queue and notes whether the project's lock was held;
// sacct prints $FAKE/accounting; scancel notes its arguments and empties the
// queue, as a scancel that took effect; each notes its call in $FAKE/log.
class StandInTest : public FollowingTest {
 protected:
  void SetUp() override {
    FollowingTest::SetUp();
    fake = dir.path() + "/../" + QFileInfo(dir.path()).fileName() + "-fake";
    ASSERT_TRUE(QDir().mkpath(fake));
    const QString lock = ProjectLock::lockFileFor(projectFile);
    const QByteArray head = "#!/bin/sh\nFAKE='" + fake.toUtf8() + "'\necho \"$(basename \"$0\") $*\" >> \"$FAKE/log\"\n";
    script("squeue", head + "if [ -e '" + lock.toUtf8() + "' ]; then echo locked >> \"$FAKE/lock\"; else echo free >> "
                                                         "\"$FAKE/lock\"; fi\n"
                                                         "[ -f \"$FAKE/hold\" ] && { echo $$ > \"$FAKE/held\"; exec sleep 120; }\n"
                                                         "cat \"$FAKE/queue\" 2>/dev/null\nexit 0\n");
    script("sacct", head + "cat \"$FAKE/accounting\" 2>/dev/null\nexit 0\n");
    script("scancel", head + ": > \"$FAKE/queue\"\n");
    oldPath = qgetenv("PATH");
    qputenv("PATH", fake.toUtf8() + ":" + oldPath);
    env.insert("PATH", fake + ":" + QString::fromUtf8(oldPath));
    // What fenkbatch remembers of a submission stays out of the user's own.
    env.insert("XDG_CONFIG_HOME", fake + "/config");
    env.insert("HOME", fake);
  }
  void TearDown() override {
    qputenv("PATH", oldPath);
    QDir(fake).removeRecursively();
    FollowingTest::TearDown();
  }
  void script(const QString &name, const QByteArray &text) {
    QFile f(fake + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }
  QStringList calls(const QString &program) {
    QStringList found;
    for (const QString &line : QString::fromUtf8(FileBytes(fake + "/log")).split('\n'))
      if (line.startsWith(program + " ")) found << line;
    return found;
  }

  QString fake;
  QByteArray oldPath;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(StandInTest, ABatchWhoseSbatchAnswerWasLostIsFoundByItsJobName) {
  // Written, not submitted (a dry run): no batch of the project.
  const Batch dry = written(1, "");
  EXPECT_TRUE(batchFolders(project).isEmpty());
  // sbatch was asked and its answer lost: followed, its job found by name.
  Batch lost = written(2, "");
  QString error;
  ASSERT_TRUE(markSubmitting(lost, &error));
  Batch unknown = written(1, "");
  touch(unknown.folder + "/submitting", kT0.toString(Qt::ISODate).toUtf8() + "\n");  // long ago
  EXPECT_EQ(batchFolders(project), QStringList({lost.folder, unknown.folder}));
  touch(fake + "/queue", "311_0 RUNNING " + jobName(lost).toUtf8() + "\n311_1 PENDING " + jobName(lost).toUtf8() + "\n");
  QList<BatchView> views = readBatches(project, nullptr);
  ASSERT_EQ(views.size(), 2);
  QStringList problems;
  lookNow(project, views, 10000, &problems);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  EXPECT_EQ(FileBytes(lost.folder + "/job"), "311\n");
  EXPECT_EQ(views.at(0).batch.jobId, "311");
  EXPECT_EQ(words(views.at(0).status), QStringList({"running", "queued"}));
  // No job of its name, in the queue or in accounting: said, never removed.
  EXPECT_EQ(words(views.at(1).status), QStringList({"job-unknown"}));
  EXPECT_TRUE(views.at(1).status.at(0).detail.contains(jobName(unknown))) << views.at(1).status.at(0).detail.toStdString();
  EXPECT_TRUE(QFileInfo(unknown.folder).isDir());
  ASSERT_EQ(calls("sacct").size(), 1);
  EXPECT_TRUE(calls("sacct").at(0).contains("--name=" + jobName(unknown))) << calls("sacct").at(0).toStdString();
  // Its job found in accounting on a later look: recorded.
  touch(fake + "/accounting", "420_0|COMPLETED|" + jobName(unknown).toUtf8() + "\n");
  lookNow(project, views, 10000, &problems);
  EXPECT_EQ(FileBytes(unknown.folder + "/job"), "420\n");
  EXPECT_EQ(words(views.at(1).status), QStringList({"unconfirmed"}));
}

TEST_F(StandInTest, FenkbatchAsksTheQueueAndAccountingOnceBeforeItLocks) {
  const Batch a = written(2, "51"), b = written(2, "52");
  finish(a, 1);
  finish(b, 0);
  finish(b, 1);
  touch(fake + "/queue", "");
  const Ran r = RunFenkbatch({"status", "--project=" + projectFile, "--tsv"}, env);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // Run 0 of the first batch is out of the queue without a status: it holds
  // back every run after it, and accounting is asked once.
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
  QStringList states;
  for (int i = 1; i < lines.size(); ++i) states << lines.at(i).split('\t').value(4);
  EXPECT_EQ(states, QStringList({"unconfirmed", "finished", "registered", "registered"}));
  EXPECT_EQ(calls("squeue").size(), 1);
  ASSERT_EQ(calls("sacct").size(), 1);
  EXPECT_TRUE(calls("sacct").at(0).contains("--jobs=51")) << calls("sacct").at(0).toStdString();
  EXPECT_EQ(FileBytes(fake + "/lock"), "free\n");
  EXPECT_FALSE(QFileInfo::exists(ProjectLock::lockFileFor(projectFile)));
  Project read;
  PredictionCodes codes;
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  ASSERT_EQ(read.runs.size(), 2);
  EXPECT_EQ(read.runs.at(0).name, b.runs.at(0).name);
  // Accounting says how run 0 ended: the first batch's run 1 follows.
  touch(fake + "/accounting", "51_0|OUT_OF_MEMORY|x\n");
  const Ran again = RunFenkbatch({"status", "--project=" + projectFile}, env);
  ASSERT_EQ(again.status, 0) << again.err.toStdString();
  EXPECT_TRUE(again.out.contains("out of memory")) << again.out.toStdString();
  ASSERT_TRUE(readProjectFile(projectFile, read, codes));
  ASSERT_EQ(read.runs.size(), 3);
  EXPECT_EQ(read.runs.at(2).name, a.runs.at(1).name);
}

TEST_F(StandInTest, CancelAsksTheQueueAndNeverMarksARunThatHasEnded) {
  // 0 runs, 1 is queued, 2 finished, 3 left the queue without a status,
  // 4 failed.
  const Batch b = written(5, "61");
  finish(b, 2);
  finish(b, 4, "1\n");
  touch(fake + "/queue", "61_0 RUNNING\n61_1 PENDING\n");
  Ran r = RunFenkbatch({"cancel", "--project=" + projectFile, "--run=" + b.runs.at(3).name}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("is not queued or running (unconfirmed)")) << r.err.toStdString();
  EXPECT_TRUE(calls("scancel").isEmpty());

  r = RunFenkbatch({"cancel", "--project=" + projectFile}, env);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(calls("scancel"), QStringList({"scancel 61"}));
  for (int i = 0; i < 5; ++i) {
    const bool asked = i < 2;
    EXPECT_EQ(QFileInfo::exists(b.folder + "/cancelled/" + QString::number(i)), asked) << i;
    // The stand-in's scancel emptied the queue: the cancel is confirmed.
    EXPECT_EQ(runFolder(b, i), !asked) << i;
  }
  EXPECT_TRUE(r.out.contains("Cancelled " + b.runs.at(0).name)) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains(b.runs.at(3).name)) << r.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(ProjectLock::lockFileFor(projectFile)));
}

// sbatch's "JOBID;CLUSTER" answer: the batch's later calls name that cluster.
TEST_F(StandInTest, AJobOnANamedClusterIsFollowedAndCancelledThere) {
  script("sbatch", "#!/bin/sh\necho \"sbatch $*\" >> '" + fake.toUtf8() + "/log'\necho '93;north'\n");
  const Ran s = RunFenkbatch({"submit", "--project=" + projectFile, "--K=2", "--sweeps=60", "--burn-in=20", "--mem=64M"}, env);
  ASSERT_EQ(s.status, 0) << s.err.toStdString();
  const QString batch = dir.path() + "/lake_BATCH_000001";
  EXPECT_EQ(FileBytes(batch + "/job"), "93;north\n");
  Batch b;
  QString error;
  ASSERT_TRUE(readBatch(batch, &b, &error)) << error.toStdString();
  touch(fake + "/queue", "CLUSTER: north\n93_0 RUNNING " + jobName(b).toUtf8() + "\n");
  const Ran c = RunFenkbatch({"cancel", "--project=" + projectFile}, env);
  ASSERT_EQ(c.status, 0) << c.err.toStdString();
  EXPECT_EQ(calls("scancel"), QStringList({"scancel --clusters=north 93"}));
  ASSERT_FALSE(calls("squeue").isEmpty());
  for (const QString &call : calls("squeue")) EXPECT_TRUE(call.startsWith("squeue --clusters=north ")) << call.toStdString();
  EXPECT_FALSE(runFolder(b, 0));
}

// Ctrl-C while fenkbatch waits for squeue with the project locked.
TEST_F(StandInTest, AnInterruptedFenkbatchLeavesNoLock) {
  written(1, "71");
  touch(fake + "/queue", "71_0 RUNNING\n");
  touch(fake + "/hold");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(FENK_BIN_DIR "/fenkbatch"), {"cancel", "--project=" + projectFile});
  ASSERT_TRUE(p.waitForStarted());
  const QString lock = ProjectLock::lockFileFor(projectFile);
  QElapsedTimer t;
  t.start();
  while (!QFileInfo::exists(fake + "/held") && t.elapsed() < 60000) QThread::msleep(20);
  ASSERT_TRUE(QFileInfo::exists(fake + "/held"));
  EXPECT_TRUE(QFileInfo::exists(lock));
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(QFileInfo::exists(lock));
  const pid_t held = pid_t(FileBytes(fake + "/held").trimmed().toInt());
  if (held > 0) ::kill(held, SIGKILL);
}

}  // namespace
