// The fenk command line, run as the built program: usage, refusals and their
// messages, the criteria and score files' names and headers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"

namespace fs = std::filesystem;

namespace {

using program_test::Result;

// Runs fenk in `dir` with the arguments (and an optional environment prefix).
Result runFenk(const fs::path &dir, const std::vector<std::string> &args, const std::string &env = "") {
  // FENK_BIN_DIR is a string literal that the compiler joins with "/fenk". The program echoes its
  // command line, so the tests that check the echo build the expected text from this same
  // spelling.
  return program_test::runCommand(program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", args, env));
}

// Serves as the marker that the usage text was printed: UsageTextIsExact wants it right after the
// stars, the refusal table looks for it anywhere in the output.
std::string usageFirstLine() {
  return "To use PREDICTION UTILITIES for NEW values of covariates, please run fenk -predict\n";
}

// Gives each test a directory of its own, named from the process id and the test's name, so that
// tests run at the same time in separate processes do not see each other's files. The tests that
// loop over command lines empty it again for each one where they check what a run left behind.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("fenk_cli_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would make the checks for an empty
    // directory fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The nine required options of a valid run on a data file that does not exist.
std::vector<std::string> required(const std::string &file = "data.txt") {
  // Other tests depend on these values: -L3 and -N4 set the index ranges 1..3 and 1..4 of the
  // training file messages, -S10 is what the burn-in cases use up, and -K2 gives one DICregr and
  // one AIC column. No test writes data.txt, so a command line that is accepted still ends with
  // status 1 when the file is opened.
  return {"-F" + file, "-N4", "-A2", "-L3", "-K2", "-D1", "-S10", "-B2", "-T-1"};
}

// Works on a copy, so calls can be nested. The order is kept: the second list follows the first,
// which lets a case put its option in front by passing it as the base.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Drops every argument that begins with the prefix, case included: without(required(), "-S")
// removes "-S10" and nothing else. Used with with(), it replaces an option's value instead of
// giving the option twice.
std::vector<std::string> without(std::vector<std::string> base, const std::string &prefix) {
  std::vector<std::string> out;
  for (auto &a : base)
    if (a.rfind(prefix, 0) != 0) out.push_back(a);
  return out;
}

}  // namespace

TEST_F(CliTest, UsageTextIsExact) {
  Result r = runFenk(dir, {});
  EXPECT_EQ(r.status, 1);
  const std::string stars(62, '*');
  // The echo ends with a space even when there are no arguments, hence "fenk " before the line
  // break.
  ASSERT_EQ(r.out.rfind(std::string(FENK_BIN_DIR "/fenk ") + "\n" + stars + "\n" + usageFirstLine(), 0), 0u) << r.out;
  // 58 lines of usage after the echo and the stars.
  std::istringstream lines(r.out);
  std::vector<std::string> v;
  for (std::string l; std::getline(lines, l);) v.push_back(l);
  // 60 is the echo, the stars and the 58 usage lines.
  ASSERT_EQ(v.size(), 60u);
  // v[2 + k] is usage line k, counted from 0 after the echo and the stars, so 2 + 57 is the last
  // line.
  EXPECT_EQ(v[2 + 20], "         If file name contains spaces, input it as \"F\".");
  EXPECT_EQ(v[2 + 27], "-TT :    T = Degree of Trend");
  EXPECT_EQ(v[2 + 50].rfind("-MM:     M = Value of a Missing Allele Copy", 0), 0u) << v[2 + 50];
  EXPECT_EQ(v[2 + 57], "         (value 1 for ref. indiv., 0 for others)");
  EXPECT_EQ(v[2 + 3], "");
  EXPECT_EQ(v[2 + 17], "");
}

// Refusals: nothing is created, the status is 1, the message is as given.
TEST_F(CliTest, RefusalsTable) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    // Empty when the case checks no message, just the status, the usage text and the empty
    // directory.
    std::string expected;  // a fragment of the output
    bool usage;            // the usage text follows
  };
  // The cases that take out a required option without replacing it add -X0, which keeps the count
  // at nine: the refusal then comes from the option that is absent, not from too few arguments.
  // For the burn-in, -S10 with -B10, and -S10 with -B5 and -BS5, must both be refused as leaving
  // no kept sweep.
  const std::vector<Case> cases = {
      {"seven options", {"-Fdata.txt", "-N4", "-A2", "-L3", "-K2", "-D1", "-S10"}, "", true},
      {"unknown -2 option", with(required(), {"-2folds"}), " hey\nUnknown Option - -2folds\n", true},
      {"bare -2", with(required(), {"-2"}), "Unknown Option - -2\n", true},
      {"missing -F", with(without(required(), "-F"), {"-X0"}), "", true},
      {"missing -A", with(without(required(), "-A"), {"-X0"}), "", true},
      {"-g without -h", with(required(), {"-g2"}), "", true},
      {"-orun with -g", with(required(), {"-g2", "-h5", "-orun7"}),
       "You can not use -orun parameter at the same time as -g -h parameters\n", false},
      {"unknown letter", with(required(), {"-Q5"}), "Unknown Option - -Q5\n", true},
      {"one character", with(required(), {"x"}), "Unknown Option - x\n", true},
      {"-re without f", with(required(), {"-rex"}), "Unknown Option - -rex\n", true},
      {"-rc with other letter", with(required(), {"-rcx"}), "Unknown Option - -rcx\n", true},
      {"-s without p", with(required(), {"-sx"}), "Unknown Option - -sx\n", true},
      {"-predictx is no prediction", with({"-predictx"}, required()), "Unknown Option - -predictx\n", true},
      {"trend 4", with(without(required(), "-T"), {"-T4"}),
       "The trend degree must be in {-1,0,1,2,3}.\n(value -1 if the datafile do NOT contained spatial coordinates)\n",
       true},
      {"trend -2", with(without(required(), "-T"), {"-T-2"}), "The trend degree must be in", true},
      {"dominant markers haploid", with(without(required(), "-A"), {"-A1", "-rcy"}),
       "Dominant markers allowed for diploid individuals only ...\n", false},
      {"K 0", with(without(required(), "-K"), {"-K0"}), "number of clusters (-K) must be at least 1", false},
      {"S 0", with(without(required(), "-S"), {"-S0"}), "total number of sweeps (-S) must be at least 1", false},
      {"B negative", with(without(required(), "-B"), {"-B-1"}), "(-B) must not be negative", false},
      {"burn-in leaves nothing", with(without(required(), "-B"), {"-B10"}), "at least one kept sweep", false},
      {"burn-in with BS leaves nothing", with(without(required(), "-B"), {"-B5", "-BS5"}), "at least one kept sweep",
       false},
      {"D 0", with(without(required(), "-D"), {"-D0"}), "(-D) must be positive", false},
      {"n 3", with(required(), {"-n3"}), "(-n) must be 0, 1 or 2", false},
      // -M takes its whole text as an integer: none of these is a code.
      {"bare -M", with(required(), {"-M"}), "The missing-data value (-M) must be an integer - -M\n", true},
      {"-M not a number", with(required(), {"-Mx"}), "(-M) must be an integer - -Mx\n", true},
      {"-M not an integer", with(required(), {"-M1.5"}), "(-M) must be an integer - -M1.5\n", true},
      {"-M trailing text", with(required(), {"-M-9x"}), "(-M) must be an integer - -M-9x\n", true},
      {"-M beyond int", with(required(), {"-M99999999999"}), "(-M) must be an integer - -M99999999999\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so that the check for an empty one below speaks of this
    // command line alone.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Result r = runFenk(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    if (!c.expected.empty()) {
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
    // Compared both ways: a usage text that appears where the case expects none fails as well.
    EXPECT_EQ(r.out.find(usageFirstLine()) != std::string::npos, c.usage) << r.out;
    EXPECT_TRUE(fs::is_empty(dir)) << "a refused command line created a file";
  }
}

// -Dinf and an overflowing -D1e400 were accepted as positive: the run went on
// with an infinite Dirichlet parameter and drew no usable frequencies.
TEST_F(CliTest, InfiniteDirichletParameterRefused) {
  // Two spellings of infinity and a number too large for a double, which overflows to infinity
  // when converted.
  for (const char *d : {"-Dinf", "-DINFINITY", "-D1e400"}) {
    SCOPED_TRACE(d);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Result r = runFenk(dir, with(without(required(), "-D"), {d}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("The parameter of the Dirichlet allele frequency model (-D) must be a finite number.\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::is_empty(dir)) << "a refused command line created a file";
  }
}

TEST_F(CliTest, HeyLinesOnePerOption) {
  Result r = runFenk(dir, with(required(), {"-Q"}));
  size_t heys = 0;
  for (size_t p = r.out.find(" hey\n"); p != std::string::npos; p = r.out.find(" hey\n", p + 1)) ++heys;
  // Nine required options and the unknown -Q: the refused option gets its line too, before the run
  // ends.
  EXPECT_EQ(heys, 10u);
}

// A mistyped command line must not truncate the rows of an earlier run.
TEST_F(CliTest, RefusedCommandLineKeepsEarlierCriteria) {
  const fs::path criteria = dir / "data.txt_allCriteria.txt";
  // The temporary stream closes at the end of this statement, so the rows are on disk before fenk
  // starts.
  std::ofstream(criteria) << "earlier rows\n";
  Result r = runFenk(dir, with(without(required(), "-K"), {"-K0"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(program_test::readFile(criteria), "earlier rows\n");
}

TEST_F(CliTest, CriteriaFileNamesAndHeaders) {
  // The columns common to all values of K. K - 1 DICregr and K - 1 AIC columns follow, then
  // TrainingConfiguration: none of the numbered ones for -K1, one of each for -K2, two of each for
  // -K3.
  const std::string base =
      "RUN \t  KEst \t LHtraining \t LHvalidation \t DIC \t DIC2 \t COR \t AIC \t DICregr \t DICregr2 \t "
      "DIC2_tot \t pseudoBF \t LHmax";
  struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *criteria;
    std::string header;
    std::string runCell;  // written before the run fails on the missing data file
  };
  fs::create_directories(dir / "out");
  // The cases share one directory without clearing it, which works because each writes under a
  // different name.
  const std::vector<Case> cases = {
      {"single, K 2, folder", with(required(), {"-oout"}), "out/data.txt_allCriteria.txt",
       base + "\t DICregr_1\t AIC_1\t TrainingConfiguration\n", "data.txt\t"},
      {"series", with(required(), {"-g2", "-h5"}), "data.txt_g2h5_allCriteria.txt",
       base + "\t DICregr_1\t AIC_1\t TrainingConfiguration\n", "2\t"},
      {"K 1", with(without(required(), "-K"), {"-K1"}), "data.txt_allCriteria.txt",
       base + "\t TrainingConfiguration\n", "data.txt\t"},
      {"K 3 and run label", with(without(required(), "-K"), {"-K3", "-orun7"}), "data.txt_RUN7__allCriteria.txt",
       base + "\t DICregr_1\t DICregr_2\t AIC_1\t AIC_2\t TrainingConfiguration\n", "data.txt\t"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The data file does not exist: the run ends with status 1 after the
    // criteria file has been created with its header.
    Result r = runFenk(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Cannot open file "), std::string::npos) << r.out;
    // Equality, not a search: the file must end right after the first run's cell. For -g2 -h5 that
    // is "2", with no row for 3, since the failed run ends the series.
    EXPECT_EQ(program_test::readFile(dir / c.criteria), c.header + c.runCell);
    // An ended run leaves the score file with its header.
    std::string score = c.criteria;
    // The score file shares everything before the suffix: data.txt_g2h5_allCriteria.txt gives
    // data.txt_g2h5_cvScore.txt.
    score.replace(score.find("_allCriteria.txt"), std::string::npos, "_cvScore.txt");
    EXPECT_EQ(program_test::readFile(dir / score), "RUN \t CVscore \t 2FoldPartition\n");
  }
}

// From 5 up to 2 there is no K to run, so the absent data file does no harm and the status is 0.
TEST_F(CliTest, SeriesWithNoRunLeavesHeaderOnly) {
  Result r = runFenk(dir, with(required(), {"-g5", "-h2"}));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(program_test::readFile(dir / "data.txt_g5h2_allCriteria.txt").find("TrainingConfiguration\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "data.txt_g5h2_cvScore.txt"));
}

TEST_F(CliTest, UnknownGeneratorTypeRefused) {
  // GSL reads its generator's name from this environment variable. A bad name must be refused
  // before any output file is created.
  Result r = runFenk(dir, required(), "GSL_RNG_TYPE=nosuchgenerator");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("nosuchgenerator"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CliTest, TrainingFileRefusals) {
  struct Case {
    const char *what;
    const char *content;
    const char *fragment;
  };
  // Indices count from 1 and must rise strictly. The upper bound follows the validation method: 3
  // for loci, 4 for individuals. Listing 1 2 3 trains on all three loci and leaves none to
  // validate on.
  const std::vector<Case> cases = {
      {"no method", "whatever\nset1: 1 2\n", "must contain the Validation Method"},
      {"no configuration", "Validation on Loci\n\n", "holds no configuration"},
      {"empty list", "Loci\nset1:\n", "Cannot read training index for configuration set1"},
      {"index 0", "Loci\nset1: 0 2\n", "index 0 is outside 1..3"},
      {"index beyond L", "Loci\nset1: 2 4\n", "index 4 is outside 1..3"},
      {"index beyond N", "Individuals\nset1: 2 5\n", "index 5 is outside 1..4"},
      {"not a number", "Loci\nset1: 1 x\n", "\"x\" is not an index"},
      {"not increasing", "Loci\nset1: 2 1\n", "increasing"},
      {"repeated", "Loci\nset1: 2 2\n", "increasing"},
      {"no complement", "Loci\nset1: 1 2 3\n", "leaves no loci"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "train.txt") << c.content;
    Result r = runFenk(dir, with(required(), {"-vtrain.txt"}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.fragment), std::string::npos) << r.out;
    // The directory holds train.txt here, so the test looks for the criteria file instead of an
    // empty directory.
    EXPECT_FALSE(fs::exists(dir / "data.txt_allCriteria.txt"));
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  Result r = runFenk(dir, with(required(), {"-vmissing.txt"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Cannot open file missing.txt - LoadTraining"), std::string::npos) << r.out;
}

TEST_F(CliTest, PredictionModeHasNoHeyLines) {
  Result r = runFenk(dir, {"-predict"});
  const std::string stars(62, '*');
  EXPECT_EQ(r.out.rfind(std::string(FENK_BIN_DIR "/fenk -predict \n") + stars + "\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find(" hey"), std::string::npos);
}
