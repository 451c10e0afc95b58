// Validation runs: the data file is split by the configuration's 1-based
// indices; the validation likelihood of every kept sweep is recorded and its
// mean goes to the criteria row with the configuration's name.
#include "sampler_test_support.h"

using namespace sampler_test;

namespace {

class SamplerValidation : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }
  std::string dir;
};

// Both ends are included and the indices are 1-based: Config("set1", 1, 30) lists 30 of them.
CTrainingConfig Config(const std::string &name, int from, int to) {
  CTrainingConfig c;
  c.name = name;
  for (int v = from; v <= to; ++v) c.index.push_back(v);
  return c;
}

// An empty vector would give 0/0, so the callers assert the number of sweeps before they take a
// mean.
double Mean(const std::vector<double> &v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

std::vector<std::string> RowFields(const std::string &row) {
  // The last character, the line end, is cut off before splitting; otherwise the final field would
  // never equal the configuration's name.
  return Split(row.substr(0, row.size() - 1), '\t');
}

TEST_F(SamplerValidation, OnIndividualsWithCovariates) {
  SimSetup s;
  // Populations follow i % 3, so the first 30 individuals hold each level 10 times and the last 15
  // hold each 5 times. A level absent from the training set would make the run stop, as a later
  // test shows.
  s.N = 45;
  s.L = 10;
  s.nQual = 1;
  s.qualFromPop = true;  // three levels, each in both sets
  s.nQuant = 1;
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  // Three clusters and 100 sweeps with 30 of burn-in, which leaves the 70 kept sweeps counted
  // below.
  r.opts = BaseOptions(dir, "data.txt", s, 3, 100, 30);
  // The second flag picks what the indices refer to: true for individuals, false for loci.
  Execute(r, true, true, Config("set1", 1, 30));
  ASSERT_TRUE(r.completed) << r.out;
  EXPECT_NE(r.out.find("Training Config Code: set1   Nb of Individuals,   in the Training Set:30   in the "
                       "Validation Set:15"),
            std::string::npos);

  // 30 training individuals in the estimated memberships, 15 in the validation predictions.
  const auto ap = MembershipRows(Lines(ReadFile(r.file("AP.txt"))), 0, 31);
  // One row more than the training set is requested. Row 29 must hold three memberships and row 30
  // must parse as empty, so no validation individual appears among the estimates.
  EXPECT_EQ(ap[29].size(), 3u);
  EXPECT_TRUE(ap[30].empty());
  const std::vector<std::string> pv = Lines(ReadFile(r.file("PPM_valid.txt")));
  ASSERT_EQ(pv.size(), 2u + 15u + 3u);
  for (const auto &row : MembershipRows(pv, 2, 15)) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-12);
  }
  const auto lv = MembershipRows(Lines(ReadFile(r.file("PPM1_valid.txt"))), 0, 3);
  for (const auto &row : lv) EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-12);
  EXPECT_TRUE(IsComplete(r.file("PPM_valid.png")));
  EXPECT_TRUE(IsComplete(r.file("PPMqual_valid.png")));
  EXPECT_TRUE(IsComplete(r.file("LH_valid.png")));

  // One validation log-likelihood per kept sweep; its mean is in the row.
  const std::vector<double> lhv = ReadNumbers(r.file("LHstock_valid.txt"));
  ASSERT_EQ(lhv.size(), 70u);
  for (double v : lhv) EXPECT_LT(v, 0.0);
  const std::vector<std::string> f = RowFields(r.row);
  // The row prints six significant digits, hence the relative tolerance of 1e-5. This row has no
  // run label in front, so the validation mean is field 2; in the series files it is field 3.
  EXPECT_NEAR(std::stod(f[2]), Mean(lhv), 1e-5 * std::fabs(Mean(lhv)));
  EXPECT_NEAR(r.rc.dAL_valid, Mean(lhv), 1e-5 * std::fabs(Mean(lhv)));
  EXPECT_EQ(f.back(), "set1");
}

TEST_F(SamplerValidation, OnIndividualsWithoutCovariatesUsesTheComplement) {
  SimSetup s;
  s.N = 30;
  s.L = 8;
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 2, 60, 20);
  CTrainingConfig c;
  c.name = "odd";
  // Odd indices leave the 15 even ones for validation, so the complement is scattered through the
  // file and not just its tail.
  for (int v = 1; v <= 30; v += 2) c.index.push_back(v);
  Execute(r, true, true, c);
  ASSERT_TRUE(r.completed) << r.out;
  // 60 sweeps less 20 of burn-in.
  EXPECT_EQ(ReadNumbers(r.file("LHstock_valid.txt")).size(), 40u);
  // Memberships of validation individuals are predicted from covariates, and this data has none.
  EXPECT_FALSE(Exists(r.file("PPM_valid.txt")));
  EXPECT_EQ(RowFields(r.row).back(), "odd");
}

TEST_F(SamplerValidation, OnLoci) {
  SimSetup s;
  s.N = 30;
  s.L = 12;
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 3, 80, 30);
  // The false flag makes 1 to 9 loci. All 30 individuals stay in the run, and loci 10 to 12 are
  // held out.
  Execute(r, true, false, Config("first9", 1, 9));
  ASSERT_TRUE(r.completed) << r.out;
  EXPECT_NE(r.out.find("Training Configuration Code: first9   Nb of Loci,   in the Training Set:9   in the "
                       "Validation Set:3"),
            std::string::npos);
  // The allele frequencies cover the 9 training loci only.
  const std::string tr = ReadFile(r.file("TR.txt"));
  EXPECT_NE(tr.find("Locus 009\n"), std::string::npos);
  EXPECT_EQ(tr.find("Locus 010\n"), std::string::npos);
  EXPECT_FALSE(Exists(r.file("PPM_valid.txt")));
  const std::vector<double> lhv = ReadNumbers(r.file("LHstock_valid.txt"));
  ASSERT_EQ(lhv.size(), 50u);
  // The Dirichlet-multinomial likelihood of 3 loci of 60 copies: finite, negative.
  for (double v : lhv) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(v, 0.0);
  }
  const std::vector<std::string> f = RowFields(r.row);
  EXPECT_NEAR(std::stod(f[2]), Mean(lhv), 1e-5 * std::fabs(Mean(lhv)));
  EXPECT_EQ(f.back(), "first9");
}

TEST_F(SamplerValidation, LevelMissingFromTrainingIsRefused) {
  SimSetup s;
  s.N = 30;
  s.L = 6;
  s.nQual = 1;
  s.qualFromPop = true;  // population i % 3: the training set 1, 4, 7, ... carries level 1 only
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 2, 40, 10);
  CTrainingConfig c;
  c.name = "pop1";
  // Step 3 picks 1, 4, ..., 28, which all fall in one population, so levels 2 and 3 occur only
  // among the validation individuals.
  for (int v = 1; v <= 30; v += 3) c.index.push_back(v);
  // The exception is caught by hand because its status is checked too, which EXPECT_THROW would
  // not allow.
  try {
    Execute(r, true, true, c);
    FAIL() << "accepted";
  } catch (const EngineExit &e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(r.out.find("Qualitative covariate 1: its level 2"), std::string::npos) << r.out;
  // The refusal has to come before a criteria row is produced.
  EXPECT_EQ(r.row, "");
}

TEST_F(SamplerValidation, IndexOutsideTheDataIsRefused) {
  SimSetup s;
  s.N = 10;
  s.L = 6;
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 2, 40, 10);
  // The false flag selects loci, so 7 is compared with the 6 loci. Taken as an individual it would
  // be valid, since there are 10.
  EXPECT_THROW(Execute(r, true, false, Config("big", 5, 7)), EngineExit);
  EXPECT_NE(r.out.find("index 7 is outside 1..6"), std::string::npos) << r.out;
}

}  // namespace
