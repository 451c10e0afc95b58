// fenkbatch submit's options, without a cluster (--dry-run writes the batch
// and submits nothing): further sbatch options pass to batch.sh as given,
// also those that start with "--", and every other option keeps the rule
// that a value never starts with "--".
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../cluster/cluster_project.h"

using namespace cluster_test;

namespace {

class FenkbatchOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSimProject(dir.path(), 12, 4, &project, &projectFile));
    // The options that fenkbatch remembers are kept out of the user's own.
    ASSERT_TRUE(home.isValid());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("HOME", home.path());
  }

  Ran submit(const QStringList &more) {
    return RunFenkbatch(QStringList{"submit", "--project=" + projectFile, "--K=2", "--sweeps=60", "--burn-in=20",
                                    "--dry-run"} +
                            more,
                        env);
  }

  QTemporaryDir dir, home;
  Project project;
  QString projectFile;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(FenkbatchOptionsTest, SbatchOptionsPassAsGiven) {
  const Ran r = submit({"--sbatch-arg=--qos=long", "--sbatch-arg=--constraint=avx512", "--sbatch-arg=-q long",
                        "--sbatch-arg", "--exclusive"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QByteArray script = FileBytes(dir.path() + "/lake_BATCH_000001/batch.sh");
  EXPECT_TRUE(script.contains("\n#SBATCH --qos=long\n#SBATCH --constraint=avx512\n#SBATCH -q long\n"
                              "#SBATCH --exclusive\n"))
      << script.toStdString();
}

TEST_F(FenkbatchOptionsTest, OtherOptionsStillRefuseValuesThatStartWithTwoDashes) {
  struct Case {
    const char *what;
    QStringList args;
    const char *says;
  } cases[] = {
      {"partition given an option", {"--partition=--qos=long"}, "a value never starts with \"--\""},
      {"partition followed by an option", {"--partition", "--qos=long"}, "is an option, not a value"},
      {"sbatch-arg with nothing after it", {"--sbatch-arg"}, "--sbatch-arg needs a value"},
      {"sbatch-arg that is no option", {"--sbatch-arg=exclusive"}, "not an option"},
      {"sbatch-arg with a line break", {"--sbatch-arg=--qos=long\n#SBATCH --exclusive"}, "line break"},
  };
  const QStringList listing = Listing(dir.path());
  const QByteArray before = FileBytes(projectFile);
  for (const Case &c : cases) {
    const Ran r = submit(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.err.contains(c.says)) << c.what << ": " << r.err.toStdString();
    EXPECT_EQ(Listing(dir.path()), listing) << c.what;
    EXPECT_EQ(FileBytes(projectFile), before) << c.what;
  }
}

}  // namespace
