// The memory a cluster batch asks by default follows the data file's real
// allele counts and the CPUs per run: SNP data asks less than the four
// alleles a locus assumed when the file cannot be read, microsatellites
// more, and more CPUs more. (The estimate against measured peaks is
// bench/cluster_memory_bench.sh.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../cluster/cluster_project.h"
#include "ClusterOptions.h"
#include "runchoice.h"

using namespace fenkcluster;
using namespace cluster_test;

namespace {

qint64 megabytes(const QString &memory) {
  EXPECT_TRUE(memory.endsWith('M')) << memory.toStdString();
  return memory.chopped(1).toLongLong();
}

TEST(DefaultMemory, FollowsTheDataFilesAllelesAndTheCpus) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Project project;
  QString file;
  ASSERT_TRUE(MakeSimProject(dir.path(), 300, 3000, &project, &file));
  RunChoice c = SmallChoice();
  c.fromK = "12";
  c.multipleK = false;
  c.runsPerK = "1";
  c.sweeps = "100";
  ASSERT_EQ(runChoiceProblem(project, c), QString());
  const ::Run record = batchRunRecord(project, c);

  // Without a readable file: four alleles a locus.
  const QString data = dir.path() + "/pop.txt", away = dir.path() + "/away.txt";
  ASSERT_TRUE(QFile::rename(data, away));
  const qint64 assumed = megabytes(defaultMemory(project, record, 1, 1));
  ASSERT_TRUE(QFile::rename(away, data));

  struct Case {
    const char *alleles;
    bool more;  // than assumed
  } cases[] = {{"2", false}, {"20", true}};
  for (const Case &k : cases) {
    // A new file each: its size or time differs, so it is counted again.
    ASSERT_TRUE(QFile::remove(data));
    ASSERT_EQ(QProcess::execute(QStringLiteral(FENK_BIN_DIR "/fenksim"),
                                {"--seed=3", "--N=300", "--L=3000", QStringLiteral("--alleles=") + k.alleles, "--K=2",
                                 "--quant=1", "--coords", "--quiet", "--out=" + data}),
              0);
    const qint64 counted = megabytes(defaultMemory(project, record, 1, 1));
    if (k.more)
      EXPECT_GT(counted, assumed) << k.alleles << " alleles a locus";
    else
      EXPECT_LT(counted, assumed) << k.alleles << " alleles a locus";
    // Each thread beside the first holds its own stack, heap and scratch.
    EXPECT_GT(megabytes(defaultMemory(project, record, 1, 4)), counted) << k.alleles;
    // Any number of CPUs holds for every run.
    EXPECT_GE(megabytes(defaultMemory(project, record, 1, 0)), megabytes(defaultMemory(project, record, 1, 16)));
  }
}

}  // namespace
