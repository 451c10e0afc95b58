// fenkbatch submit's options, without a cluster (--dry-run writes the batch
// and submits nothing): further sbatch options pass to batch.sh as given,
// also those that start with "--", except those that the batch sets itself
// or that have a field of their own; every other option keeps the rule that
// a value never starts with "--".
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../cluster/cluster_project.h"
#include "ClusterOptions.h"

using namespace cluster_test;

namespace {

// Fixture for tests that run the real fenkbatch program. Each test gets a new project in its own
// temporary folder, so the first batch written there is always lake_BATCH_000001.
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

  // Runs a dry-run submit whose own options are complete and valid, with `more` after them, so
  // that a refusal can only come from what the test added.
  Ran submit(const QStringList &more) {
    return RunFenkbatch(QStringList{"submit", "--project=" + projectFile, "--K=2", "--sweeps=60", "--burn-in=20",
                                    "--dry-run"} +
                            more,
                        env);
  }

  // Two separate folders, so that whatever fenkbatch writes under its home never shows in a
  // listing of the project folder.
  QTemporaryDir dir, home;
  Project project;
  QString projectFile;
  // Starts as a copy of the test's own environment, which keeps PATH and the like; SetUp then
  // replaces only the two variables that lead to the user's settings.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(FenkbatchOptionsTest, SbatchOptionsPassAsGiven) {
  // The last option comes as two words: "--exclusive" is taken as the value of --sbatch-arg
  // although it starts with "--".
  const Ran r = submit({"--sbatch-arg=--qos=long", "--sbatch-arg=--constraint=avx512", "--sbatch-arg=-q long",
                        "--sbatch-arg", "--exclusive"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QByteArray script = FileBytes(dir.path() + "/lake_BATCH_000001/batch.sh");
  // One unbroken piece of text is looked for, so the four lines must stand together in the order
  // given, and "-q long" must stay whole on one line.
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
      {"sbatch-arg that moves the logs", {"--sbatch-arg=--output=x.log"}, "sets itself"},
  };
  // Taken once before the loop: every refused submit must leave the folder's listing and the
  // project file's bytes as they were, so no case can disturb the next.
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

TEST(SbatchArguments, ThoseThatTheBatchSetsOrThatHaveAFieldAreRefused) {
  // The names need more than a comparison of prefixes: --out is refused as a short form of
  // --output, and -Jx carries its value without a blank, yet --time-min and --mem-bind are taken
  // although they begin like --time and --mem.
  struct Case {
    const char *arg;
    const char *says;  // empty: taken
  } cases[] = {
      {"--qos=long", ""},
      {"-q long", ""},
      {"--constraint=avx512", ""},
      {"--exclusive", ""},
      {"-H", ""},
      {"--time-min=10", ""},
      {"--mail-type=END", ""},
      {"--mem-bind=local", ""},
      {"--array=0-3", "sets itself"},
      {"-a 0-3", "sets itself"},
      {"--output=x.log", "sets itself"},
      {"--out=x.log", "sets itself"},
      {"-o x.log", "sets itself"},
      {"--open-mode=truncate", "sets itself"},
      {"--job-name x", "sets itself"},
      {"-Jx", "sets itself"},
      {"--chdir=/tmp", "sets itself"},
      {"--wrap=true", "sets itself"},
      {"--mem=2G", "field of its own"},
      {"--mem-per-cpu=2G", "field of its own"},
      {"-c 4", "field of its own"},
      {"--partition=big", "field of its own"},
      {"-t 10", "field of its own"},
      {"-A lab", "field of its own"},
  };
  for (const Case &c : cases) {
    fenkcluster::ClusterOptions o;
    o.sbatchArgs = {QString::fromLatin1(c.arg)};
    const QString problem = fenkcluster::clusterOptionsProblem(o);
    // An empty `says` needs its own branch, since contains("") is true for any text and would let
    // a refusal pass as taken.
    if (*c.says == 0)
      EXPECT_EQ(problem, QString()) << c.arg;
    else
      EXPECT_TRUE(problem.contains(QLatin1String(c.says))) << c.arg << ": " << problem.toStdString();
  }
}

}  // namespace
