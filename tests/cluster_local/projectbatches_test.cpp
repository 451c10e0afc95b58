// What a project's batches share and what they keep apart, without a
// cluster: no seed is given twice within a project, projects of one base
// name in one folder never see each other's batches or run folders, and
// fenkbatch and the shell offer each other the options last used.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "BatchFiles.h"
#include "ClusterBatch.h"
#include "RememberedOptions.h"
#include "../cluster/cluster_project.h"
#include "runchoice.h"
#include "runrecord.h"

using namespace fenkcluster;
using namespace cluster_test;

namespace {

// sbatch as a cluster answers it: a job id, with its cluster.
const char *const kSbatch = "#!/bin/sh\necho '4242;north'\n";

class ProjectBatchesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The remembered options live in the user's settings: these tests, and
    // the fenkbatch they start, keep theirs in a folder of their own, set
    // before the first QSettings of the process reads where they are.
    home = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", (home->path() + "/config").toLocal8Bit());
  }
  static void TearDownTestSuite() {
    delete home;
    home = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSimProject(dir.path(), 12, 4, &project, &projectFile));
    choice = SmallChoice();
    ASSERT_EQ(runChoiceProblem(project, choice), QString());
  }

  // A batch of the choice planned and written.
  Batch written(Project &p, const ClusterOptions &o) {
    Batch b;
    QString error;
    EXPECT_TRUE(planBatch(p, batchRunRecord(p, choice), batchRunCount(choice), o, "/x", &b, &error))
        << error.toStdString();
    EXPECT_TRUE(writeBatch(p, b, &error)) << error.toStdString();
    return b;
  }

  static QList<quint32> seedsOf(const Batch &b) {
    QList<quint32> seeds;
    for (const BatchRun &r : b.runs) seeds << r.seed;
    return seeds;
  }

  static QTemporaryDir *home;
  QTemporaryDir dir;
  Project project;
  QString projectFile;
  RunChoice choice;
};

QTemporaryDir *ProjectBatchesTest::home = nullptr;

// Two batches counted from one seed ran the same streams, and the summary
// and CLUMPP took their byte-identical runs for independent replicates.
TEST_F(ProjectBatchesTest, NoBatchOfAProjectRepeatsASeed) {
  ClusterOptions counted;
  counted.seedGiven = true;
  counted.seed = 7;
  const Batch first = written(project, counted);
  EXPECT_EQ(seedsOf(first), QList<quint32>({7, 8, 9, 10}));
  EXPECT_TRUE(first.seedNote.isEmpty());
  const Batch second = written(project, counted);
  EXPECT_EQ(seedsOf(second), QList<quint32>({11, 12, 13, 14}));
  EXPECT_TRUE(second.seedNote.contains("11 to 14")) << second.seedNote.toStdString();
  // A start among used seeds steps past them only.
  counted.seed = 13;
  EXPECT_EQ(seedsOf(written(project, counted)), QList<quint32>({15, 16, 17, 18}));

  // Drawn seeds avoid them too, and stay where every generator takes them whole.
  choice.runsPerK = "300";
  const QSet<quint32> used = usedSeeds(project);
  EXPECT_EQ(used.size(), 12);
  Batch drawn;
  QString error;
  ASSERT_TRUE(planBatch(project, batchRunRecord(project, choice), batchRunCount(choice), ClusterOptions(), "/x",
                        &drawn, &error));
  QSet<quint32> seen;
  for (const BatchRun &r : drawn.runs) {
    EXPECT_GE(r.seed, 1u);
    EXPECT_LE(r.seed, kMaxSeed);
    EXPECT_FALSE(used.contains(r.seed)) << r.seed;
    seen.insert(r.seed);
  }
  EXPECT_EQ(seen.size(), drawn.runs.size());

  // Seeds beyond the range are refused, and leave the counter as it was.
  const int counter = project.i;
  for (quint32 seed : {0u, kMaxSeed - 2, kMaxSeed + 1}) {
    counted.seed = seed;
    Batch b;
    EXPECT_FALSE(planBatch(project, batchRunRecord(project, choice), 4, counted, "/x", &b, &error)) << seed;
    EXPECT_EQ(project.i, counter);
  }
}

// lake.tp and lake.v2.tp in one folder both name their runs and batches
// lake_...: the shell of one listed, registered and cancelled the other's
// batch, and could then submit no batch of its own ("it exists already").
TEST_F(ProjectBatchesTest, ProjectsOfOneBaseNameNeverShareABatchOrARunFolder) {
  Project other = project;
  other.name = "lake.v2.tp";
  EXPECT_EQ(project.chartName(), QString("lake"));  // alone, as ever
  ASSERT_TRUE(writeProjectFile(dir.path() + "/lake.v2.tp", other, {}));
  // Beside lake.tp, its charts keep the dot: lake.v2DIC.png, not lakeDIC.png.
  EXPECT_EQ(other.chartName(), QString("lake.v2"));
  EXPECT_EQ(project.chartName(), QString("lake"));
  EXPECT_EQ(projectSharingBaseName(dir.path(), "lake.v2.tp"), QString("lake.tp"));
  EXPECT_EQ(projectSharingBaseName(dir.path(), "lake_v2.tp"), QString());
  QString error;
  Batch theirs = written(other, ClusterOptions());
  ASSERT_TRUE(recordJob(theirs, "7", &error));
  EXPECT_EQ(batchFolders(other), QStringList{theirs.folder});
  EXPECT_EQ(batchFolders(project), QStringList());

  // Our counter is behind theirs: our batch and runs take names of their own.
  Batch ours = written(project, ClusterOptions());
  ASSERT_TRUE(recordJob(ours, "8", &error));
  EXPECT_NE(ours.folder, theirs.folder);
  for (const BatchRun &r : ours.runs)
    for (const BatchRun &t : theirs.runs) EXPECT_NE(r.name, t.name);
  EXPECT_EQ(batchFolders(project), QStringList{ours.folder});
  EXPECT_EQ(batchFolders(other), QStringList{theirs.folder});
  EXPECT_TRUE(batchOfProject(ours, project));
  EXPECT_FALSE(batchOfProject(theirs, project));

  // A local run of either passes over the other's run folders too.
  QString local;
  ASSERT_TRUE(takeNextRunName(other, &local));
  for (const BatchRun &r : ours.runs) EXPECT_NE(local, r.name);

  // fenkbatch of either lists only its own runs.
  for (const auto &[file, batch] : {std::pair{projectFile, ours}, {dir.path() + "/lake.v2.tp", theirs}}) {
    const Ran r = RunFenkbatch({"status", "--project=" + file, "--tsv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    for (const BatchRun &run : ours.runs) EXPECT_EQ(r.out.contains(run.name + "\t"), batch.name == ours.name);
    for (const BatchRun &run : theirs.runs) EXPECT_EQ(r.out.contains(run.name + "\t"), batch.name == theirs.name);
  }
}

// The shell remembered "count seeds from 100" and started its next batch at
// 100 again; fenkbatch remembered nothing. Both now offer what either used
// last for the project, seeds counting on.
TEST_F(ProjectBatchesTest, FenkbatchAndTheShellOfferEachOtherTheOptionsLastUsed) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  QFile sbatch(bin.path() + "/sbatch");
  ASSERT_TRUE(sbatch.open(QIODevice::WriteOnly));
  sbatch.write(kSbatch);
  sbatch.close();
  sbatch.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", bin.path() + ":" + env.value("PATH"));
  const QStringList submit = {"submit", "--project=" + projectFile, "--K=2-3", "--runs-per-K=2", "--sweeps=30",
                              "--burn-in=10"};

  Ran r = RunFenkbatch(submit + QStringList{"--seed=100", "--partition=short", "--max-running=3"}, env);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ClusterOptions offered = rememberedOptions(projectFile);
  EXPECT_EQ(offered.partition, QString("short"));
  EXPECT_EQ(offered.maxRunning, 3);
  EXPECT_TRUE(offered.seedGiven);
  EXPECT_EQ(offered.seed, 104u);

  // Nothing given: the remembered options, seeds counting on.
  r = RunFenkbatch(submit, env);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("seed=104\n") && r.out.contains("seed=107\n")) << r.out.toStdString();
  const QStringList batches = batchFolders(project);
  ASSERT_EQ(batches.size(), 2);
  const QByteArray script = FileBytes(batches.last() + "/batch.sh");
  EXPECT_TRUE(script.contains("#SBATCH --partition=short\n")) << script.toStdString();
  EXPECT_TRUE(script.contains("#SBATCH --array=0-3%3\n")) << script.toStdString();
  EXPECT_EQ(rememberedOptions(projectFile).seed, 108u);

  // What the shell's dialog chose is what fenkbatch takes next.
  offered.partition = "long";
  offered.sbatchArgs = {"--qos=slow"};
  offered.seedGiven = false;
  remember(projectFile, offered);
  r = RunFenkbatch(submit + QStringList{"--dry-run"}, env);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QStringList now = QDir(dir.path()).entryList({"lake_BATCH_*"}, QDir::Dirs, QDir::Name);
  ASSERT_EQ(now.size(), 3);
  const QByteArray third = FileBytes(dir.path() + "/" + now.last() + "/batch.sh");
  EXPECT_TRUE(third.contains("#SBATCH --partition=long\n#SBATCH --qos=slow\n") ||
              (third.contains("#SBATCH --partition=long\n") && third.contains("#SBATCH --qos=slow\n")))
      << third.toStdString();
  EXPECT_FALSE(r.out.contains("seed=108\n")) << r.out.toStdString();  // drawn
}

}  // namespace
