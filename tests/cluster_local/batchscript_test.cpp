// A cluster batch's array script run under bash, without a cluster: a task
// started as SLURM starts it (SLURM_ARRAY_TASK_ID set, in the batch folder)
// runs a stand-in engine with exactly its words and seed and leaves its
// status, in a folder whose name holds every character that could end a
// quoted word or a comment. What runs is fixed at submission, and nobody but
// the submitter can write into the batch's folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "../cluster/cluster_project.h"
#include "BatchFiles.h"
#include "BatchScript.h"
#include "ClusterBatch.h"
#include "runchoice.h"

using namespace fenkcluster;
using namespace cluster_test;

namespace {

// ', ", $, a blank, a backslash, a line break that would start an #SBATCH
// line, and a command substitution that must stay text.
const QString kHostile = QStringLiteral("lab's \"data\" $HOME `id` \\x\n#SBATCH --exclusive\n$(touch PWNED)");

// The stand-in engine: writes its arguments, NUL-ended, and its seed into
// $STANDIN_OUT, and exits with $STANDIN_EXIT.
const char *const kStandIn =
    "#!/bin/bash\n"
    "printf '%s\\0' \"$@\" > \"$STANDIN_OUT/args\"\n"
    "printf '%s' \"$GSL_RNG_SEED\" > \"$STANDIN_OUT/seed\"\n"
    "exit \"${STANDIN_EXIT:-0}\"\n";

mode_t modeOf(const QString &path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

class BatchScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(top.isValid());
    folder = top.path() + "/" + kHostile;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(MakeSimProject(folder, 12, 4, &project, &projectFile));
    out = top.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    // The engine's path may not hold a line break (the options refuse it),
    // every other character.
    ASSERT_TRUE(QDir().mkpath(top.path() + "/bin 'q' \"$x\""));
    engine = top.path() + "/bin 'q' \"$x\"/fenk stand-in";
    QFile f(engine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kStandIn);
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    choice = SmallChoice();
    choice.runsPerK = "1";
    ASSERT_EQ(runChoiceProblem(project, choice), QString());
  }

  Batch written() {
    ClusterOptions o;
    o.fenk = engine;
    o.sbatchArgs = {"--qos=long"};
    o.before = {"export BEFORE_RAN=yes"};
    Batch b;
    QString error;
    EXPECT_TRUE(planBatch(project, batchRunRecord(project, choice), batchRunCount(choice), o, "/unused", &b, &error))
        << error.toStdString();
    EXPECT_TRUE(writeBatch(project, b, &error)) << error.toStdString();
    return b;
  }

  // Task `task` of the batch as SLURM starts it.
  struct Task {
    int status = -1;
    QString output;
  };
  Task runTask(const Batch &b, int task, const QString &engineExit = "0", const QString &restarts = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SLURM_ARRAY_TASK_ID", QString::number(task));
    if (!restarts.isEmpty()) env.insert("SLURM_RESTART_COUNT", restarts);
    env.insert("STANDIN_OUT", out);
    env.insert("STANDIN_EXIT", engineExit);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(b.folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {"batch.sh"});
    Task t;
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      return t;
    }
    t.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.output = QString::fromLocal8Bit(p.readAll());
    return t;
  }

  QTemporaryDir top;
  QString folder, out, engine;
  Project project;
  QString projectFile;
  RunChoice choice;
};

TEST_F(BatchScriptTest, ATaskRunsItsWordsAndSeedAndLeavesItsStatusInAHostileFolder) {
  const Batch b = written();
  ASSERT_EQ(b.runs.size(), 2);
  const QByteArray script = FileBytes(b.folder + "/batch.sh");
  EXPECT_EQ(QProcess::execute("bash", {"-n", b.folder + "/batch.sh"}), 0);
  // sbatch reads #SBATCH lines up to the first command. The folder's line
  // break is written escaped in the comments there, so that those lines are
  // only the ones asked for; after it, the folder is in quoted words.
  QByteArrayList sbatchLines;
  for (const QByteArray &line : script.split('\n')) {
    if (!line.trimmed().isEmpty() && !line.startsWith('#')) break;
    if (line.startsWith("#SBATCH")) sbatchLines.append(line);
  }
  const QByteArrayList asked = {"#SBATCH --job-name=" + jobName(b).toUtf8(), "#SBATCH --array=0-1",
                                "#SBATCH --output=logs/%a.log", "#SBATCH --open-mode=append",
                                "#SBATCH --cpus-per-task=1", "#SBATCH --mem=" + b.memory.toUtf8(),
                                "#SBATCH --qos=long"};
  EXPECT_EQ(sbatchLines, asked) << script.left(1200).toStdString();

  struct Case {
    const char *what;
    int task;
    QString engineExit, restarts;
    int status;
    const char *attempt;
  } cases[] = {
      {"first attempt", 1, "0", "", 0, "attempt 1,"},
      {"engine fails, third attempt", 0, "3", "2", 3, "attempt 3,"},
      {"restart count not a number", 1, "0", "x$(id)", 0, "attempt 1,"},
  };
  for (const Case &c : cases) {
    QFile::remove(out + "/args");
    QFile::remove(out + "/seed");
    const Task t = runTask(b, c.task, c.engineExit, c.restarts);
    EXPECT_EQ(t.status, c.status) << c.what << ": " << t.output.toStdString();
    EXPECT_TRUE(t.output.contains(QStringLiteral("=== task %1, ").arg(c.task) + c.attempt)) << c.what << ": "
                                                                                             << t.output.toStdString();
    // The stand-in got the run's words, each whole, and its seed.
    QList<QByteArray> got = FileBytes(out + "/args").split('\0');
    ASSERT_FALSE(got.isEmpty()) << c.what;
    got.removeLast();
    const BatchRun &r = b.runs.at(c.task);
    ASSERT_EQ(got.size(), r.command.size() - 1) << c.what;
    for (int w = 1; w < r.command.size(); ++w) EXPECT_EQ(QString::fromUtf8(got.at(w - 1)), r.command.at(w)) << c.what;
    EXPECT_EQ(FileBytes(out + "/seed"), QByteArray::number(r.seed)) << c.what;
    EXPECT_EQ(FileBytes(b.folder + "/status/" + QString::number(c.task)), QByteArray::number(c.status) + "\n")
        << c.what;
  }
  // Nothing in the folder names was run.
  EXPECT_FALSE(QFileInfo::exists(b.folder + "/PWNED"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/PWNED"));
  EXPECT_FALSE(QFileInfo::exists(top.path() + "/PWNED"));
}

TEST_F(BatchScriptTest, WhatATaskRunsCannotBeChangedInTheProjectFolder) {
  const Batch b = written();
  const QString task0 = b.folder + "/tasks/0";
  // A colleague's task file: the script never reads it.
  QFile::setPermissions(task0, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile f(task0);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray(b.runs.at(0).name.toUtf8()) + '\0' + "1" + '\0' + "/bin/touch" + '\0' + out.toUtf8() +
          "/forged" + '\0');
  f.close();
  Task t = runTask(b, 0);
  EXPECT_EQ(t.status, 0) << t.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out + "/forged"));
  EXPECT_EQ(FileBytes(out + "/seed"), QByteArray::number(b.runs.at(0).seed));

  // A run folder replaced by a link (the engine would write through it):
  // nothing runs and the task fails.
  const QString run1 = folder + "/" + b.runs.at(1).name;
  ASSERT_TRUE(QDir().rmdir(run1));
  ASSERT_TRUE(QFile::link(out, run1));
  QFile::remove(out + "/args");
  t = runTask(b, 1);
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.output.contains("not the run folder made at submission")) << t.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out + "/args"));
  EXPECT_EQ(FileBytes(b.folder + "/status/1"), "1\n");

  // A task the batch does not have.
  t = runTask(b, 7);
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.output.contains("no task 7")) << t.output.toStdString();
}

TEST_F(BatchScriptTest, NobodyButTheSubmitterWritesIntoTheBatchWhateverTheUmask) {
  const mode_t before = ::umask(0);
  const Batch b = written();
  ::umask(before);
  EXPECT_EQ(modeOf(b.folder + "/tasks"), 0700u);
  EXPECT_EQ(modeOf(b.folder + "/tasks/0"), 0600u);
  EXPECT_EQ(modeOf(b.folder + "/tasks/1"), 0600u);
  QStringList shared = {b.folder,           b.folder + "/logs",      b.folder + "/status", b.folder + "/cancelled",
                        b.folder + "/registered", b.folder + "/batch.sh", b.folder + "/batch.txt",
                        b.folder + "/runs.tsv"};
  for (const BatchRun &r : b.runs) shared << folder + "/" + r.name;
  for (const QString &path : shared) {
    EXPECT_NE(modeOf(path), 07777u) << path.toStdString();
    EXPECT_EQ(modeOf(path) & 022u, 0u) << path.toStdString();
  }
  EXPECT_EQ(modeOf(b.folder + "/batch.sh") & 0100u, 0100u);
}

}  // namespace
