// Run series, split-sample validation and 2-fold cross-validation, end to end
// on simulated data with the built programs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"
#include "result_check.h"

namespace fs = std::filesystem;

namespace {

// The output is handed over whatever the exit status, so a failing assertion can print what the
// program said.
int run(const std::string &cmd, std::string *out = nullptr) {
  const program_test::Result r = program_test::runCommand(cmd);
  if (out) *out = r.out;
  return r.status;
}

// A file that cannot be opened gives an empty vector, so the size assertions in the tests also
// catch a missing file.
std::vector<std::string> lines(const fs::path &p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A tab at the end of the line adds no empty cell, and spaces are kept, which is why the last cell
// of a run on all data is compared with " AllData".
std::vector<std::string> cells(const std::string &line) {
  std::vector<std::string> v;
  std::stringstream ss(line);
  for (std::string c; std::getline(ss, c, '\t');) v.push_back(c);
  return v;
}

class SeriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests running side by side apart. Anything left in a
    // directory of that name is removed first, so old results cannot satisfy a check.
    dir = fs::temp_directory_path() / ("fenk_series_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    // 30 diploid individuals, 6 loci, one quantitative covariate.
    ASSERT_EQ(run(std::string(FENK_BIN_DIR "/fenksim") + " --seed=11 --N=30 --L=6 --K=2 --quant=1 --out=" +
                  (dir / "d.txt").string()),
              0);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The command changes into the test's directory, so its file names are relative to it. The
  // random seed is set for this one command, and the extra options come after the common ones.
  int fenk(const std::string &extra, std::string *out = nullptr) {
    return run("cd " + dir.string() + " && GSL_RNG_SEED=5 " FENK_BIN_DIR
               "/fenk -Fd.txt -oout -N30 -A2 -L6 -K2 -D1 -S60 -B20 -T-1 -X1 -XL0 " + extra,
               out);
  }
  fs::path dir;
};

}  // namespace

TEST_F(SeriesTest, SeriesWritesOneRowPerRunAndNumberedFiles) {
  std::string out;
  // The range includes both ends: runs 4, 5 and 6 give three rows below the header line.
  ASSERT_EQ(fenk("-g4 -h6", &out), 0) << out;
  auto rows = lines(dir / "out/d.txt_g4h6_allCriteria.txt");
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    auto c = cells(rows[i + 1]);
    EXPECT_EQ(c.front(), std::to_string(4 + i));
    EXPECT_EQ(c.back(), " AllData");
    const fs::path al = dir / ("out/d.txt_RUN" + std::to_string(4 + i) + "_AL.txt");
    EXPECT_TRUE(result_check::IsComplete(al.string()));
  }
  EXPECT_FALSE(fs::exists(dir / "out/d.txt_g4h6_cvScore.txt"));
}

TEST_F(SeriesTest, ValidationSeriesCyclesConfigurations) {
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // fenk reads it. Its first line says whether the indices are individuals or loci.
  std::ofstream(dir / "train.txt") << "Validation on Individuals\nset1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
                                      "set2: 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30\n";
  std::string out;
  ASSERT_EQ(fenk("-vtrain.txt -g1 -h3", &out), 0) << out;
  auto rows = lines(dir / "out/d.txt_g1h3_allCriteria.txt");
  ASSERT_EQ(rows.size(), 4u) << out;
  // Two configurations for three runs: the third run starts again with the first one.
  const char *expected[] = {"set1", "set2", "set1"};
  for (int i = 0; i < 3; ++i) {
    auto c = cells(rows[i + 1]);
    EXPECT_EQ(c.front(), std::to_string(i + 1));
    EXPECT_EQ(c.back(), expected[i]);
    // A validation run has a validation log-likelihood.
    EXPECT_NE(std::stod(c[3]), 0.0) << rows[i + 1];
  }
  EXPECT_NE(out.find("Validation on individuals: 2 training configuration(s) loaded."), std::string::npos);
}

TEST_F(SeriesTest, TwoFoldCrossValidationOnLociScoresBothHalves) {
  std::ofstream(dir / "train.txt") << "Loci\nset1: 2 4 6\n";
  std::string out;
  // One configuration gives two runs. Half a trains on loci 2, 4 and 6 and validates on 1, 3 and
  // 5; half b swaps the roles and is named "comp.set1".
  ASSERT_EQ(fenk("-vtrain.txt -2fold", &out), 0) << out;
  auto rows = lines(dir / "out/d.txt_allCriteria.txt");
  ASSERT_EQ(rows.size(), 3u) << out;
  auto a = cells(rows[1]), b = cells(rows[2]);
  EXPECT_EQ(a.front(), "d.txta");
  EXPECT_EQ(a.back(), "set1");
  EXPECT_EQ(b.front(), "d.txtb");
  EXPECT_EQ(b.back(), "comp.set1");
  EXPECT_TRUE(result_check::IsComplete((dir / "out/d.txt_RUNRUNa_AL.txt").string()));
  EXPECT_TRUE(result_check::IsComplete((dir / "out/d.txt_RUNRUNb_AL.txt").string()));

  auto score = lines(dir / "out/d.txt_cvScore.txt");
  ASSERT_EQ(score.size(), 2u);
  EXPECT_EQ(score[0], "RUN \t CVscore \t 2FoldPartition");
  auto s = cells(score[1]);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], "d.txt");
  EXPECT_EQ(s[2], "set1");
  // Each half's mean validation log-likelihood per validation locus: the
  // first half validates on the complement (3 loci), the second on set1 (3).
  const double expected = (std::stod(b[3]) / 3 + std::stod(a[3]) / 3) * 0.5;
  // The expected score is rebuilt from the rounded numbers of the criteria file, so it is compared
  // with a relative tolerance of 1e-4.
  EXPECT_NEAR(std::stod(s[1]), expected, 1e-4 * std::abs(expected));
}

TEST_F(SeriesTest, SameSeedReproducesARun) {
  std::string out;
  // Both runs share the data, the options and the seed and differ in the added -o option, which
  // gives them separate file names in out/.
  ASSERT_EQ(fenk("-orunA", &out), 0) << out;
  ASSERT_EQ(fenk("-orunB", &out), 0) << out;
  auto a = lines(dir / "out/d.txt_RUNA_LHstock.txt");
  auto b = lines(dir / "out/d.txt_RUNB_LHstock.txt");
  // Without this check, two missing files would compare equal and the test would pass.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}
