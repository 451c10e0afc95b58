// A whole fenk run against inputs that must not give results: an output
// folder that cannot be used, counts that do not match the data file, counts
// far beyond it, a run too large for the machine, a disk that fills up. Each
// ends with status 1 and a message, and never leaves a result file that looks
// complete and is not. Also: runs started together get different seeds.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RNGUtilities.h"
#include "program_support.h"
#include "result_check.h"

namespace fs = std::filesystem;
using program_test::Result;

namespace {

// The result files every completed run without covariates writes.
const char *const kRunFiles[] = {"AP.txt", "AP.png", "TR.txt", "COR.txt", "EN.txt",  "LH.png",
                                 "LHstock.txt", "AL.txt", "AIC.txt", "BF.txt", "DIC.txt"};

class RunInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("fenk_inputs_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    // 90 diploid individuals at 15 loci, no covariate, no coordinate.
    const Result sim = program_test::runCommand(std::string(FENK_BIN_DIR "/fenksim") +
                                                " --seed=3 --N=90 --L=15 --K=2 --out=" +
                                                program_test::shellQuote((dir / "d.txt").string()));
    ASSERT_EQ(sim.status, 0) << sim.out;
  }
  void TearDown() override {
    umount2((dir / "small").c_str(), MNT_DETACH);  // left mounted when a check stopped the test
    fs::remove_all(dir);
  }

  // fenk on d.txt with the counts of the file, `changed` appended (a later
  // option overrides an earlier one).
  Result fenk(const std::vector<std::string> &changed, const std::string &env = "GSL_RNG_SEED=9") {
    std::vector<std::string> args = {"-Fd.txt", "-N90", "-A2", "-L15", "-K2",  "-D1",
                                     "-S40",    "-B10", "-T-1", "-X0", "-XL0", "-oout"};
    args.insert(args.end(), changed.begin(), changed.end());
    return program_test::runCommand(program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", args, env));
  }

  std::vector<std::string> resultFiles(const fs::path &folder) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir;
};

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_F(RunInputsTest, CountsAndFoldersThatCannotGiveResultsAreRefused) {
  std::ofstream(dir / "plain") << "a file, not a folder\n";
  struct Case {
    std::vector<std::string> changed;
    const char *message;
  };
  const Case cases[] = {
      {{"-onosuch"}, "The output folder nosuch (-o) cannot be used: No such file or directory."},
      {{"-oplain"}, "The output folder plain (-o) is not a folder."},
      // Counts smaller than the file's: tokens left over (they were read misaligned).
      {{"-N89"}, "Data file d.txt, line 179: "},
      {{"-N45"}, "Data file d.txt, line 91: "},
      {{"-L14"}, "is left over after the last expected value"},
      {{"-A1"}, "is left over after the last expected value"},
      // Counts larger than the file's, slightly and absurdly: the reader's message.
      {{"-N91"}, "Data file d.txt ends early (after line 180): missing genotype of individual 91, copy 1"},
      {{"-N2000000000"}, "Data file d.txt ends early (after line 180): missing genotype of individual 91"},
      {{"-L2000000000"}, "Data file d.txt ends early (after line 180): missing genotype of individual 1, copy 1, locus"},
      {{"-d2000000000"}, "Data file d.txt ends early (after line 180): missing genotype of dummy individual 1"},
      // Histories of two billion sweeps: refused before sampling, with the estimate.
      {{"-S2000000000"}, "GB of memory (its histories over 2000000000 sweeps included), more than the"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.changed.front());
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    const Result r = fenk(c.changed);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_FALSE(contains(r.out, "completed")) << "sampling started: " << r.out;
    for (const char *suffix : kRunFiles) EXPECT_FALSE(fs::exists(dir / ("out/d.txt" + std::string(suffix))));
  }
}

TEST_F(RunInputsTest, MatchingCountsGiveCompleteResults) {
  const Result r = fenk({});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char *suffix : kRunFiles)
    EXPECT_TRUE(result_check::IsComplete((dir / ("out/d.txt" + std::string(suffix))).string())) << suffix;
}

// On a small file system every run either ends with status 0 and all its
// files whole, or with status 1 naming the file it could not write; no
// temporary or partial file stays behind. Before, a run without covariates
// exited 0 with an empty DIC.txt, AL.txt, BF.txt or AIC.txt at 48 to 80 KB.
TEST_F(RunInputsTest, FullDiskNeverGivesAResultThatLooksComplete) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path mnt = dir / "small";
  fs::create_directories(mnt);
  int failures = 0, successes = 0;
  for (int kb : {16, 32, 48, 64, 80, 96, 112, 256}) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    const std::string size = "size=" + std::to_string(kb) + "k";
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, size.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    const Result r = fenk({"-osmall"});
    std::vector<std::string> names = resultFiles(mnt);
    if (r.status == 0) {
      ++successes;
      for (const char *suffix : kRunFiles)
        EXPECT_TRUE(result_check::IsComplete((mnt / ("d.txt" + std::string(suffix))).string())) << suffix;
    } else {
      ++failures;
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(contains(r.out, "Cannot write file small/d.txt")) << r.out;
    }
    for (const std::string &name : names) {
      EXPECT_FALSE(contains(name, ".part")) << name;
      EXPECT_TRUE(result_check::IsComplete((mnt / name).string())) << name;
    }
    umount(mnt.c_str());
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

// Runs of two processes started in the same second, each its first run:
// only the process id tells their seeds apart.
TEST_F(RunInputsTest, ProcessesStartedTogetherDrawDifferently) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    std::vector<std::string> args = {"-Fd.txt", "-N90", "-A2", "-L15", "-K3", "-D1", "-S30", "-B10", "-T-1",
                                     "-X0",     "-XL0"};
    auto start = [&](const char *out) {
      std::vector<std::string> a = args;
      a.push_back(std::string("-o") + out);
      return popen((program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", a, "env -u GSL_RNG_SEED") +
                    " >/dev/null 2>&1")
                       .c_str(),
                   "r");
    };
    FILE *a = start("a");
    FILE *b = start("b");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(pclose(a), 0);
    ASSERT_EQ(pclose(b), 0);
    if (std::time(nullptr) != before) continue;  // not within one second: try again
    std::ifstream la(dir / "a/d.txtLHstock.txt"), lb(dir / "b/d.txtLHstock.txt");
    std::stringstream sa, sb;
    sa << la.rdbuf();
    sb << lb.rdbuf();
    ASSERT_FALSE(sa.str().empty());
    EXPECT_NE(sa.str(), sb.str()) << "two processes drew the same chain";
    return;
  }
  GTEST_SKIP() << "could not start two runs within one second";
}

// The clock seed depends on each of its inputs: the time, the process id and
// the run counter.
TEST(ClockSeed, EveryInputChangesTheSeed) {
  const std::uint64_t times[] = {0, 1, 1700000000, 1700000001, 4102444800ULL};
  const std::uint64_t pids[] = {1, 2, 4242, 4243, 4194304};
  for (std::uint64_t t : times)
    for (std::uint64_t p : pids)
      for (unsigned long c : {0UL, 1UL, 7UL}) {
        const unsigned long seed = ClockSeed(t, p, c);
        EXPECT_GE(seed, 1UL);
        EXPECT_LE(seed, 0x7FFFFFFFUL);
        EXPECT_NE(seed, ClockSeed(t + 1, p, c)) << t << " " << p << " " << c;
        EXPECT_NE(seed, ClockSeed(t, p + 1, c)) << t << " " << p << " " << c;
        EXPECT_NE(seed, ClockSeed(t, p, c + 1)) << t << " " << p << " " << c;
      }
}
