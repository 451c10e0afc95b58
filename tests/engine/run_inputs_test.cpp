// A whole fenk run against inputs that must not give results: an output
// folder that cannot be used, counts that do not match the data file, counts
// far beyond it, a run too large for the machine, a disk that fills up. Each
// ends with status 1 and a message, and never leaves a result file that looks
// complete and is not. Also: runs started together get different seeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

using namespace fenk;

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
      EXPECT_FALSE(contains(name, ".part") || name.rfind(".fenk-", 0) == 0) << name;
      EXPECT_TRUE(result_check::IsComplete((mnt / name).string())) << name;
    }
    umount(mnt.c_str());
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

// Under a small address-space limit fenk died by SIGSEGV, in fontconfig's
// start-up and in cairo's rasteriser, both of which crash when memory runs
// out under them; under a small file-size limit SIGXFSZ killed it without a
// word. Every limit now ends with status 0 and whole files, or status 1 and a
// message, and no temporary file is left.
TEST_F(RunInputsTest, LimitsEndWithAMessage) {
  std::vector<std::string> limits;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs terabytes of address space
  for (int kb = 30000; kb <= 90000; kb += 5000) limits.push_back("ulimit -v " + std::to_string(kb));
#endif
  for (int blocks : {1, 8, 64}) limits.push_back("ulimit -f " + std::to_string(blocks));
  for (const std::string &limit : limits) {
    SCOPED_TRACE(limit);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    // The bundled example: covariates and a trend, so every kind of chart.
    // fenk's output goes through the pipe, which the file-size limit spares.
    const Result r = program_test::runCommand(program_test::commandLine(
        dir.string(), FENK_BIN_DIR "/fenk",
        {"-Fexample.txt", "-i" FENK_SOURCE_DIR "/examples", "-oout", "-N40", "-A2", "-L8", "-K3", "-D1",
         "-S2000", "-B500", "-T1", "-X1", "-XL1"},
        limit + "; GSL_RNG_SEED=9"));
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "ended by a signal\n" << r.out;
    if (r.status == 1) {
      EXPECT_TRUE(contains(r.out, "Cannot write file out/example.txt") || contains(r.out, "memory")) << r.out;
    }
    for (const std::string &name : resultFiles(dir / "out")) {
      EXPECT_NE(name.rfind(".fenk-", 0), 0u) << name;
      if (r.status == 0) {
        EXPECT_TRUE(result_check::IsComplete((dir / "out" / name).string())) << name;
      }
    }
  }
}

// A FIFO or a device named as an input used to hang fenk and fenk -predict
// for good (the open of a FIFO waits for a writer, /dev/zero never ends).
// Each is refused as a file that cannot be opened; the timeout makes a
// regression fail instead of hanging the suite.
TEST_F(RunInputsTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string example = FENK_SOURCE_DIR "/examples/example.txt";
  std::ofstream(dir / "new.txt") << "3 0.5 1 2\n";
  const std::vector<std::string> predict = {"-predict", "-BETA" + example, "-newFnew.txt", "-newN1", "-X1",
                                            "-XL1", "-T1", "-K3", "-admn", "-opred", "-F" + example,
                                            "-N40", "-A2", "-L8"};
  auto replaced = [&](const std::string &prefix, const std::string &value) {
    std::vector<std::string> args = predict;
    for (std::string &a : args)
      if (a.rfind(prefix, 0) == 0) a = value;
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"-Ffifo"}, "Cannot open file fifo - LoadData"},
      {{"-Fzero", "-i/dev"}, "Cannot open file /dev/zero - LoadData"},
      {{"-vfifo"}, "Cannot open file fifo - LoadTraining"},
      {{"-v/dev/zero"}, "Cannot open file /dev/zero - LoadTraining"},
      {replaced("-BETA", "-BETAfifo"), "Cannot open file fifo - LoadBeta"},
      {replaced("-BETA", "-BETA/dev/zero"), "Cannot open file /dev/zero - LoadBeta"},
      {replaced("-newF", "-newFfifo"), "Cannot open file fifo - LoadNewData"},
      {replaced("-newF", "-newF/dev/zero"), "Cannot open file /dev/zero - LoadNewData"},
      {replaced("-F", "-Ffifo"), "Cannot open file fifo - LoadQualInfoFromData"},
      {replaced("-F", "-F/dev/zero"), "Cannot open file /dev/zero - LoadQualInfoFromData"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    const bool isPredict = c.args[0] == "-predict";
    const Result r = isPredict ? program_test::runCommand(program_test::commandLine(
                                     dir.string(), FENK_BIN_DIR "/fenk", c.args, "timeout 30"))
                               : fenk(c.args, "timeout 30 env GSL_RNG_SEED=9");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, c.says)) << r.out;
  }
  // The good inputs do give a prediction.
  const Result good = program_test::runCommand(
      program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", predict, "timeout 30"));
  EXPECT_EQ(good.status, 0) << good.out;
}

// A killed fenk left its temporary files (".part<pid>", ".tmpXXXXXX",
// ".drawing<pid>", up to tens of MB) beside the results for good. They now
// carry the program and its pid, and the next fenk writing in that folder
// removes those whose process is gone, and nothing else.
TEST_F(RunInputsTest, NextRunRemovesAKilledRunsTemporaryFiles) {
  const fs::path out = dir / "out";
  // A real kill during the writing of the results: a run whose charts are
  // large enough to be caught while they are written.
  const Result sim = program_test::runCommand(std::string(FENK_BIN_DIR "/fenksim") +
                                              " --seed=3 --N=6000 --L=2 --K=2 --out=" +
                                              program_test::shellQuote((dir / "big.txt").string()));
  ASSERT_EQ(sim.status, 0) << sim.out;
  std::string killedLeftover;
  for (int attempt = 0; attempt < 5 && killedLeftover.empty(); ++attempt) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(2);
      if (!freopen("/dev/null", "w", stdout)) _exit(2);
      execl(FENK_BIN_DIR "/fenk", "fenk", "-Fbig.txt", "-N6000", "-A2", "-L2", "-K2", "-D1", "-S4", "-B1",
            "-T-1", "-X0", "-XL0", "-oout", static_cast<char *>(nullptr));
      _exit(2);
    }
    // Watch for a temporary file of this process, then kill it at once.
    const std::string mine = ".fenk-" + std::to_string(child) + "-";
    for (int poll = 0; poll < 200000 && killedLeftover.empty(); ++poll) {
      for (const auto &e : fs::directory_iterator(out))
        if (e.path().filename().string().rfind(mine, 0) == 0) {
          kill(child, SIGKILL);
          killedLeftover = e.path().filename().string();
          break;
        }
      if (waitpid(child, nullptr, WNOHANG) == child) break;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!killedLeftover.empty() && !fs::exists(out / killedLeftover)) killedLeftover.clear();  // renamed first
  }
  if (killedLeftover.empty()) GTEST_SKIP() << "no run could be killed while it wrote";

  // Also files that must stay: this program's of a process that runs, another
  // program's, and a user's own hidden file.
  const std::string keep[] = {".fenk-1-0.d.txtAP.png", ".fenkgui-999999999-0.d.txtAP.png", ".notes"};
  for (const std::string &name : keep) std::ofstream(out / name) << "x";
  const Result r = fenk({});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(out / killedLeftover)) << killedLeftover;
  for (const std::string &name : keep) EXPECT_TRUE(fs::exists(out / name)) << name;
  for (const auto &e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.rfind(".fenk-", 0) == 0 && name != keep[0]) << name;
  }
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
