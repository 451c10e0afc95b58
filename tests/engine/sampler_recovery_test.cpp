// Statistical behaviour: well-separated populations are recovered up to label
// switching, and a strong covariate effect gets a coefficient of the right sign.
#include "sampler_test_support.h"

using namespace sampler_test;

namespace {

class SamplerRecovery : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }
  std::string dir;
};

std::vector<int> HardClusters(const std::string &apPath, int N) {
  const auto rows = MembershipRows(Lines(ReadFile(apPath)), 0, N);
  std::vector<int> hc;
  for (const auto &r : rows) hc.push_back(static_cast<int>(std::max_element(r.begin(), r.end()) - r.begin()));
  return hc;
}

// Largest share of individuals whose cluster matches their population under
// some relabelling of the clusters.
double BestAgreement(const std::vector<int> &hc, const std::vector<int> &pop, int K) {
  std::vector<int> perm(K);
  std::iota(perm.begin(), perm.end(), 0);
  double best = 0;
  do {
    int agree = 0;
    for (size_t i = 0; i < hc.size(); ++i)
      if (perm[hc[i]] == pop[i]) ++agree;
    best = std::max(best, agree / static_cast<double>(hc.size()));
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

TEST_F(SamplerRecovery, WellSeparatedPopulationsWithoutCovariates) {
  SimSetup s;
  s.N = 90;
  s.L = 15;
  s.K = 3;
  s.purity = 0.85;
  const SimData truth = WriteSim(dir + "/data.txt", s);
  for (unsigned long seed : {11ul, 12ul}) {
    SamplerRun r;
    r.dir = dir;
    r.data = "data.txt";
    r.opts = BaseOptions(dir, "data.txt", s, 3, 400, 150);
    Execute(r, false, false, CTrainingConfig(), seed);
    ASSERT_TRUE(r.completed) << r.out;
    const std::vector<int> hc = HardClusters(r.file("AP.txt"), s.N);
    EXPECT_GE(BestAgreement(hc, truth.pop, 3), 0.95) << "seed " << seed;
    EXPECT_EQ(r.rc.KEst, 3);
  }
}

TEST_F(SamplerRecovery, WellSeparatedPopulationsWithCovariates) {
  SimSetup s;
  s.N = 90;
  s.L = 15;
  s.K = 3;
  s.purity = 0.85;
  s.nQuant = 1;
  s.coords = true;
  const SimData truth = WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 3, 400, 150);
  Execute(r, false, false, CTrainingConfig(), 21);
  ASSERT_TRUE(r.completed) << r.out;
  EXPECT_GE(BestAgreement(HardClusters(r.file("AP.txt"), s.N), truth.pop, 3), 0.95);
}

TEST_F(SamplerRecovery, StrongCovariateEffectHasTheTrueSign) {
  // Two populations; population 0 when 4 x + N(0, 1) > 0, so its probit
  // coefficient of x is positive, and negative when the labels are switched.
  SimSetup s;
  s.N = 160;
  s.L = 12;
  s.K = 2;
  s.alleles = 8;
  s.purity = 0.85;
  s.nQuant = 1;
  s.quantEffect = 4;
  const SimData truth = WriteSim(dir + "/data.txt", s);
  for (unsigned long seed : {31ul, 32ul}) {
    SamplerRun r;
    r.dir = dir;
    r.data = "data.txt";
    r.opts = BaseOptions(dir, "data.txt", s, 2, 500, 200);
    Execute(r, false, false, CTrainingConfig(), seed);
    ASSERT_TRUE(r.completed) << r.out;
    const std::vector<int> hc = HardClusters(r.file("AP.txt"), s.N);
    int same = 0;
    for (int i = 0; i < s.N; ++i) same += hc[i] == truth.pop[i];
    const bool switched = same < s.N / 2;
    EXPECT_GE(std::max(same, s.N - same), static_cast<int>(0.95 * s.N));
    const std::vector<std::string> cells = Split(Lines(ReadFile(r.file("betaHat.txt")))[0], '\t');
    ASSERT_EQ(cells.size(), 3u);
    const double slope = std::stod(cells[1]);
    if (switched)
      EXPECT_LT(slope, -1.0) << "seed " << seed;
    else
      EXPECT_GT(slope, 1.0) << "seed " << seed;
    // The slope is significant at the highest level in TR.txt.
    EXPECT_NE(ReadFile(r.file("TR.txt")).find(" ****\t\n\n100%"), std::string::npos);
  }
}

}  // namespace
