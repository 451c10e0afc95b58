// The text results file written from given estimates, and the criteria
// helpers: kept-sweep means, estimated K, deviance at the means, criteria row.
#include "sampler_test_support.h"

#include "TextResults.h"

using namespace fenk;

using namespace sampler_test;

namespace {

// Each test gets its own directory, deleted afterwards. The checks on whether BetaStock.txt exists
// depend on the directory not already holding one.
class TextResults : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }
  std::string dir;
};

TEST_F(TextResults, TwoIndividualsTwoClustersWithoutCovariates) {
  // AP has one row per individual and one column per cluster. pbar is indexed cluster, locus,
  // allele, with the allele order of alleleV, so 0.8 belongs to allele 1234 in cluster 1. The
  // thirds show the rounding at 15 decimals: 2/3 must end in 7.
  const DBL_VCTR_2D AP = {{0.5, 0.5}, {0.25, 0.75}};
  const DBL_VCTR_3D pbar = {{{0.2, 0.8}}, {{1.0 / 3, 2.0 / 3}}};
  const INT_VCTR_2D alleleV = {{5, 1234}};
  const DBL_VCTR_1D pi = {0.375, 0.625};
  // The input holds pointers to the local tables, not the tables, so they have to stay alive until
  // WriteTextResults returns. No coefficient fields are set here, which keeps the coefficient
  // sections out of the text.
  CTextResultsInput in;
  in.K = 2;
  in.AP = &AP;
  in.pbar = &pbar;
  in.alleleV = &alleleV;
  in.L = 1;
  in.pi = &pi;
  WriteTextResults(dir + "/TR.txt", dir + "/BetaStock.txt", in);
  // The whole file is compared, so every tab, trailing space and blank line counts. Allele values
  // are padded to three digits but never cut: 5 becomes 005 and 1234 stays as it is.
  const std::string expected =
      "Estimated Clustering Probabilities for Samples\n"
      "Sample\t***Cluster  01***\t***Cluster  02***\t\n"
      "000001:\t0.500000000000000 0.500000000000000 \t1\n"
      "000002:\t0.250000000000000 0.750000000000000 \t1\n"
      "\n\n\n"
      "Estimated Allele Frequencies\n"
      "Cluster 01\n"
      "Locus 001\n"
      "Allele 005\t0.200000000000000\n"
      "Allele 1234\t0.800000000000000\n"
      "\n"
      "\n"
      "Cluster 02\n"
      "Locus 001\n"
      "Allele 005\t0.333333333333333\n"
      "Allele 1234\t0.666666666666667\n"
      "\n"
      "\n"
      "\n"
      "Estimated Mixing Proportions\n"
      "0.375000000000000\n"
      "0.625000000000000\n"
      "\n\n\n";
  EXPECT_EQ(ReadFile(dir + "/TR.txt"), expected);
  // Without coefficients there are no sweeps to store, and the second path given to the writer
  // must stay unused.
  EXPECT_FALSE(Exists(dir + "/BetaStock.txt"));
}

TEST_F(TextResults, CoefficientBlocksWithCodesAndIntervals) {
  const DBL_VCTR_2D AP = {{1.0, 0.0}};
  const DBL_VCTR_2D PPM = {{0.9, 0.1}};
  const DBL_VCTR_3D PPMqual;
  const DBL_VCTR_3D pbar = {{{1.0}}, {{1.0}}};
  const INT_VCTR_2D alleleV = {{-5}};
  const DBL_VCTR_1D pi = {1.0, 0.0};
  // One row of three coefficients, since K = 2 leaves K - 1 = 1 cluster with coefficients. The
  // values are deliberately not the means of BH (coefficient 0 averages 2 over its kept sweeps),
  // so the text must print the given estimates and not recompute them.
  const DBL_VCTR_2D betaBar = {{1.5, -0.25, 12.0}};
  // Five sweeps: the first two are burn-in; coefficient 0 is positive on the
  // kept sweeps, coefficient 1 changes sign.
  const DBL_VCTR_3D BH = {{{9, 9, 1, 2, 3}, {9, 9, -1, 0.5, 1}, {9, 9, 10, 12, 14}}};
  const DBL_VCTR_2D wbar = {{0.75}};
  CTextResultsInput in;
  in.K = 2;
  in.beta_length = 3;
  in.AP = &AP;
  in.PPM = &PPM;
  in.PPMqual = &PPMqual;
  in.pbar = &pbar;
  in.alleleV = &alleleV;
  in.L = 1;
  in.pi = &pi;
  in.betaBar = &betaBar;
  in.BH = &BH;
  in.TotalSweep = 5;
  in.firstKept = 2;
  in.KeptSweep = 3;
  in.wbar = &wbar;
  // Capturing has to start before the call because the writer announces the stock file on standard
  // output.
  testing::internal::CaptureStdout();
  WriteTextResults(dir + "/TR.txt", dir + "/BetaStock.txt", in);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Beta saved in " + dir + "/BetaStock.txt\n");
  const std::string tr = ReadFile(dir + "/TR.txt");
  // A negative allele value keeps its sign after the fill.
  EXPECT_NE(tr.find("Allele 0-5\t1.000000000000000\n"), std::string::npos);
  EXPECT_NE(tr.find("Predicted Clustering Probabilities for Samples\nSample\t***Cluster  01***\t***Cluster  "
                    "02***\t\n000001:\t0.900000000000000 0.100000000000000 \t1\n\n\n\n"),
            std::string::npos);
  // The mark beside each coefficient follows the signs of its kept sweeps. Coefficients 0 and 2
  // stay positive and get four stars; coefficient 1 runs -1, 0.5, 1 and gets "no".
  EXPECT_NE(tr.find("Estimated Beta and Significance Level:\n"
                    "1:\t1.500000000000000 ****\t-0.250000000000000 no\t12.000000000000000 ****\t\n"
                    "\n100% '****' 99.9 % '***' 99% '**' 95% '*' 90% '-' 0% \n\n\n\n"),
            std::string::npos)
      << tr;
  // The intervals are right-aligned in 17 characters with the fill "0".
  EXPECT_NE(tr.find("95 % Bayesian Confidence Interval for Estimated Beta:\n1:\t00[ 1.05 , 2.95 ]\t"),
            std::string::npos)
      << tr;
  EXPECT_NE(tr.find("\n\n\n\nEstimated Latent Variable W:\n0:\t0.750000000000000\t\n"), std::string::npos);
  const std::string end = "Estimated Latent Variable W:\n0:\t0.750000000000000\t\n";
  // Comparing the tail as well as searching for the block shows that nothing is written after it.
  EXPECT_EQ(tr.substr(tr.size() - end.size()), end);
  const std::vector<std::string> bs = Lines(ReadFile(dir + "/BetaStock.txt"));
  ASSERT_EQ(bs.size(), 6u);
  EXPECT_EQ(bs[0], "5\t2\t3\t");
  EXPECT_EQ(bs[3], "1\t-1\t10\t");
}

TEST(RunCriteriaHelpers, KeptMeansOfASingleSweep) {
  // LH covers all three sweeps while LHv holds kept sweeps only, so the two are offset by the
  // burn-in length. With 3 sweeps and 1 kept, LH is read from index 2 and LHv from index 0.
  const DBL_VCTR_1D LH = {-50, -40, -30};
  const DBL_VCTR_1D LHv = {-7};
  // Rows are sweeps, with zeros in the burn-in. If those rows entered the mean, 5 would drop to
  // 5/3.
  const DBL_VCTR_2D AIC = {{0, 0}, {0, 0}, {5, 5}}, RSS = {{0, 0}, {0, 0}, {3, 3}};
  const CKeptMeans m = ComputeKeptMeans(LH, LHv, AIC, RSS, 3, 1, 2);
  EXPECT_EQ(m.dAL, -30);
  EXPECT_EQ(m.varLH, 0);
  EXPECT_EQ(m.BF, 1);
  EXPECT_EQ(m.LHmax, -30);
  EXPECT_EQ(m.dAL_valid, -7);
  EXPECT_EQ(m.dAL_tot, -37);
  EXPECT_EQ(m.varLH_tot, 0);
  EXPECT_EQ(m.dAIC, (DBL_VCTR_1D{5, 5}));
  EXPECT_EQ(m.dRSS, (DBL_VCTR_1D{3, 3}));
}

TEST(RunCriteriaHelpers, KeptMeansOfSeveralSweeps) {
  // The burn-in value -100 is far from the rest, so including it by mistake would shift the mean,
  // the variance and BF visibly.
  const DBL_VCTR_1D LH = {-100, -10, -12, -11};
  const DBL_VCTR_1D LHv = {1, 2, 3};
  const DBL_VCTR_2D z(4, DBL_VCTR_1D(1, 0.0));
  const DBL_VCTR_2D RSS = {{0}, {1}, {2}, {3}};
  const CKeptMeans m = ComputeKeptMeans(LH, LHv, z, RSS, 4, 3, 1);
  EXPECT_DOUBLE_EQ(m.dAL, -11);
  EXPECT_NEAR(m.varLH, 2.0 / 3, 1e-12);  // sum of squares over NoS minus the squared mean
  EXPECT_DOUBLE_EQ(m.LHmax, -10);
  // BF is the mean of exp(LHmax - LH) over the kept sweeps: the differences from -10 are 0, 2 and
  // 1. Subtracting the maximum first keeps the exponents at zero or above.
  EXPECT_DOUBLE_EQ(m.BF, (1 + std::exp(2.0) + std::exp(1.0)) / 3);
  EXPECT_DOUBLE_EQ(m.dAL_valid, 2);
  // Pairs: -10+1, -12+2, -11+3 = -9, -10, -8; mean -9, variance 2/3.
  EXPECT_DOUBLE_EQ(m.dAL_tot, -9);
  EXPECT_NEAR(m.varLH_tot, 2.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(m.dRSS[0], 2);
  EXPECT_NEAR(m.varRSS[0], 2.0 / 3, 1e-12);
}

TEST(RunCriteriaHelpers, EstimatedNumberOfClusters) {
  // A cluster counts when its proportion reaches 1/24, about 0.0417, so 0.04 is left out and two
  // remain.
  EXPECT_EQ(EstimateK({0.5, 0.46, 0.04}), 2);         // below 1/24
  EXPECT_EQ(EstimateK({0.5, 0.5 - 1.0 / 24, 1.0 / 24}), 3);  // exactly 1/24 counts
  EXPECT_EQ(EstimateK({1.0}), 1);
}

TEST(RunCriteriaHelpers, DevianceAtTheMeans) {
  // Values {7, 9} and {9, 9} at loci of alleles {7, 9} and {9}: numbers {0, 0} and {1, 0}.
  GenotypeCodes X;
  // Two individuals, one copy, two loci. Just one number is set; the expected sum relies on Reset
  // leaving the others at 0.
  X.Reset(2, 1, 2);
  X.Set(1, 0, 0, 1);
  const INT_VCTR_1D hc = {0, 1};
  const DBL_VCTR_3D pbar = {{{0.5, 0.5}, {0.25, 0.75}}, {{0.1, 0.9}, {0.2, 0.8}}};
  // Individual 0 is in cluster 0 and contributes 0.5 and 0.25. Individual 1 is in cluster 1 and
  // contributes 0.9 (number 1 at locus 0) and 0.2.
  const double expected = std::log(0.5) + std::log(0.25) + std::log(0.9) + std::log(0.2);
  EXPECT_DOUBLE_EQ(DevianceAtMeans(X, hc, pbar), expected);
}

TEST(RunCriteriaHelpers, DevianceAtTheMeansReadsTwoByteLociInTermOrder) {
  // A locus of 300 alleles (two bytes) between one-byte loci; the sum must be
  // the plain one, term by term in the order individual, copy, locus.
  const std::vector<int> J = {2, 300, 3};
  // 255 is the largest number one byte can hold, and 256 and 299 need the second byte. Cut to one
  // byte they would become 0 and 43 and pick the wrong frequencies.
  const int numbers[2][2][3] = {{{1, 299, 2}, {0, 256, 0}}, {{1, 0, 1}, {1, 255, 2}}};
  GenotypeCodes X;
  // The flags mark, locus by locus, which ones are stored in two bytes.
  X.Reset(2, 2, std::vector<bool>{false, true, false});
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 2; ++c)
      for (int l = 0; l < 3; ++l) X.Set(i, c, l, numbers[i][c][l]);
  // The loops below give frequencies that differ by allele and cluster yet sum to 1 at each locus.
  // For J = 2 they are 1/3 and 2/3 in cluster 0, and 2/5 and 3/5 in cluster 1.
  DBL_VCTR_3D pbar(2, DBL_VCTR_2D(3));
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < 3; ++l)
      for (int j = 0; j < J[l]; ++j) pbar[k][l].push_back((j + 1.0 + k) / (J[l] * (J[l] + 1.0 + 2 * k) / 2));
  // The clusters are swapped against the individual order, so using the individual's index in
  // place of its cluster would change the sum.
  const INT_VCTR_1D hc = {1, 0};
  double expected = 0;
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 2; ++c)
      for (int l = 0; l < 3; ++l) expected += std::log(pbar[hc[i]][l][numbers[i][c][l]]);
  // Equality is exact on purpose. Floating-point addition depends on order, so a faster
  // implementation must still add the terms in the order of the loops above.
  EXPECT_EQ(DevianceAtMeans(X, hc, pbar), expected);
}

TEST(RunCriteriaHelpers, CriteriaRowLayouts) {
  CRunCriteria rc;
  rc.KEst = 2;
  rc.dAL = -1234567.89;
  rc.dAL_valid = 0;
  rc.DIC = 12.5;
  rc.DIC2 = 13;
  rc.cor = 0.25;
  rc.dAIC = {1, 2, 3};
  rc.DICregr = {4, 5, 9};
  rc.DICregr2 = {6, 7, 13};
  rc.DIC2_tot = 14;
  rc.BF = 1;
  rc.LHmax = -10;
  std::ostringstream os;
  os << std::fixed << std::setprecision(3);  // the row ignores the stream's format
  WriteCriteriaRow(os, rc, 3, false, "");
  // The last entries of the three vectors (3, 9, 13) stand among the totals. The leading entries
  // of DICregr (4, 5) and then of dAIC (1, 2) follow LHmax, while those of DICregr2 are not
  // printed. An empty name becomes " AllData" with its leading space.
  EXPECT_EQ(os.str(), "2\t-1.23457e+06\t0\t12.5\t13\t0.25\t3\t9\t13\t14\t1\t-10\t4\t5\t1\t2\t AllData\n");
  std::ostringstream v;
  rc.dAIC = {0};
  rc.DICregr = {0};
  rc.DICregr2 = {0};
  WriteCriteriaRow(v, rc, 1, true, "comp.set1");
  // With vectors of one entry, the three regression totals read NA and no per-entry columns
  // follow, so the name comes right after LHmax.
  EXPECT_EQ(v.str(), "2\t-1.23457e+06\t0\t12.5\t13\t0.25\tNA\tNA\tNA\t14\t1\t-10\tcomp.set1\n");
}

}  // namespace
