// The result files of small runs agree with each other and with the criteria
// row, have the layouts and chart sizes of the result-file description, and
// cover K = 1, reference individuals and the refusal of runs without kept sweeps.
#include "sampler_test_support.h"

using namespace sampler_test;

namespace {

// Runs the sampler in-process on small simulated data sets and compares the files it leaves behind
// with one another and with the criteria row. A test describes its data in a SimSetup, writes the
// data file and options, calls Execute, and then reads the results back as text through r.file.
// SetUp must have made the directory before anything is written, and TearDown deletes it with its
// contents. Per-sweep files also contain the burn-in, so averages over them start at the first
// kept sweep. The second fixture repeats one small run with different phase lengths to pin down
// where the phases begin.
class SamplerResults : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }

  // Prepares a run without starting it; the caller still has to pass the result to Execute. K is
  // the number of clusters to fit and is separate from s.K, the number of simulated populations.
  // Result paths are the data path plus a suffix, so two runs with different names can share the
  // directory.
  SamplerRun Make(const SimSetup &s, int K, int sweeps, int burnIn, const std::string &name = "data.txt") {
    WriteSim(dir + "/" + name, s);
    SamplerRun r;
    r.dir = dir;
    r.data = name;
    r.opts = BaseOptions(dir, name, s, K, sweeps, burnIn);
    return r;
  }

  std::string dir;
};

// Drops the final newline before splitting, so the last cell can be compared as it stands. Split
// keeps empty cells, which keeps the column positions fixed.
std::vector<std::string> RowFields(const std::string &row) {
  EXPECT_FALSE(row.empty());
  EXPECT_EQ(row.back(), '\n');
  return Split(row.substr(0, row.size() - 1), '\t');
}

// The index from is the first kept sweep and must be below v.size(); otherwise the division is 0/0
// and the result is NaN.
double Mean(const std::vector<double> &v, size_t from) {
  double s = 0;
  for (size_t i = from; i < v.size(); ++i) s += v[i];
  return s / static_cast<double>(v.size() - from);
}

// A failed ASSERT here leaves only this helper, and the calling test carries on. The size checks
// come first so that a missing row or cell is reported as such and not as a wrong sum.
void ExpectRowsSumToOne(const std::vector<std::vector<double>> &rows, size_t n, size_t K, const char *what) {
  ASSERT_EQ(rows.size(), n) << what;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), K) << what << " row " << i;
    double s = 0;
    for (double v : rows[i]) {
      EXPECT_GE(v, 0.0);
      s += v;
    }
    EXPECT_NEAR(s, 1.0, 1e-12) << what << " row " << i;
  }
}

// The criteria row, AL, DIC, COR, EN and BF files hold the same numbers, and
// the mean log-likelihood is the mean of the kept lines of LHstock.
void ExpectRowMatchesFiles(const SamplerRun &r, int K, const std::string &lastCell) {
  const std::vector<std::string> f = RowFields(r.row);
  // Twelve fixed cells, two per non-reference component, and one closing cell: K = 3 gives 12 + 4
  // + 1 = 17, K = 1 gives 13. The indexes used below depend on this layout.
  ASSERT_EQ(f.size(), 12u + 2u * (K > 1 ? K - 1 : 0) + 1u) << r.row;
  // These are text comparisons, so the file and the row must format a number identically. EN.txt
  // ends with a newline, while AL, DIC and COR hold the bare cell.
  EXPECT_EQ(ReadFile(r.file("EN.txt")), f[0] + "\n");
  EXPECT_EQ(ReadFile(r.file("AL.txt")), f[1]);
  EXPECT_EQ(ReadFile(r.file("DIC.txt")), f[3]);
  EXPECT_EQ(ReadFile(r.file("COR.txt")), f[5]);
  EXPECT_EQ(ReadFile(r.file("BF.txt")),
            "(Likelihood Max)/P(Data)\t" + f[10] + "\nLog-Likelihood Max\t" + f[11] + "\n");
  EXPECT_EQ(f.back(), lastCell);
  // With one cluster there is no regression component, so the regression criteria are written as
  // NA and must not be parsed as numbers.
  if (K <= 1) {
    EXPECT_EQ(f[6], "NA");
    EXPECT_EQ(f[7], "NA");
    EXPECT_EQ(f[8], "NA");
  }
  EXPECT_EQ(std::stoi(f[0]), r.rc.KEst);
}

TEST_F(SamplerResults, NoCovariatesFilesAgreeWithCriteriaRow) {
  SimSetup s;
  s.N = 30;
  s.L = 10;
  SamplerRun r = Make(s, 3, 120, 40);
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;

  // Exactly the files of a run without covariates (and the criteria file).
  std::vector<std::string> expected = {"criteria.txt", "data.txt"};
  for (const char *suffix : {"COR.txt", "TR.txt", "AP.txt", "AP.png", "EN.txt", "LH.png", "LHstock.txt",
                             "AL.txt", "BF.txt", "DIC.txt", "AIC.txt"})
    expected.push_back(std::string("data.txt") + suffix);
  // ListDir returns sorted names, so the expected list needs the same order. Comparing whole lists
  // also catches a file that should not have been written.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(dir), expected);

  ExpectRowMatchesFiles(r, 3, " AllData");
  const std::vector<std::string> f = RowFields(r.row);
  EXPECT_EQ(f[2], "0");  // no validation

  const std::vector<double> lh = ReadNumbers(r.file("LHstock.txt"));
  // One value per sweep, burn-in included; indexes 40 to 119 are the 80 kept sweeps. The size is
  // asserted first because the mean and the maximum below rely on it.
  ASSERT_EQ(lh.size(), 120u);
  // The tolerance is relative because both sides have been rounded to text.
  EXPECT_NEAR(Mean(lh, 40), std::stod(f[1]), 1e-5 * std::fabs(std::stod(f[1])));
  EXPECT_NEAR(r.rc.dAL, Mean(lh, 40), 1e-5 * std::fabs(r.rc.dAL));
  double mx = -1e300;
  for (size_t t = 40; t < lh.size(); ++t) mx = std::max(mx, lh[t]);
  EXPECT_NEAR(r.rc.LHmax, mx, 1e-5 * std::fabs(mx));
  EXPECT_GE(r.rc.BF, 1.0);

  // Estimated memberships: rows sum to 1, and TR.txt lines 3..N+2 are AP.txt's rows.
  const std::vector<std::string> ap = Lines(ReadFile(r.file("AP.txt")));
  // Thirty membership rows are followed by three more lines, of which the first and the last are
  // empty.
  ASSERT_EQ(ap.size(), 30u + 3u);
  ExpectRowsSumToOne(MembershipRows(ap, 0, 30), 30, 3, "AP.txt");
  EXPECT_EQ(ap[0].substr(0, 8), "000001:\t");
  EXPECT_EQ(ap[30], "");
  EXPECT_EQ(ap[32], "");
  const std::vector<std::string> tr = Lines(ReadFile(r.file("TR.txt")));
  // The loop below reads up to tr[31], so a short file has to stop the test here.
  ASSERT_GT(tr.size(), 33u);
  EXPECT_EQ(tr[0], "Estimated Clustering Probabilities for Samples");
  EXPECT_EQ(tr[1], "Sample\t***Cluster  01***\t***Cluster  02***\t***Cluster  03***\t");
  // The offset of 2 skips the title and the column header.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(tr[2 + i], ap[i]);
  // Without covariates the file ends after the mixing proportions and three empty lines.
  const std::string trText = ReadFile(r.file("TR.txt"));
  EXPECT_EQ(trText.find("Estimated Beta"), std::string::npos);
  const size_t mixing = trText.find("Estimated Mixing Proportions\n");
  ASSERT_NE(mixing, std::string::npos);
  const std::vector<std::string> tail = Lines(trText.substr(mixing));
  // Title, three proportions, three empty lines. Lines adds no extra element for a newline at the
  // very end of the text.
  ASSERT_EQ(tail.size(), 1u + 3u + 3u);
  double piSum = 0;
  for (int k = 1; k <= 3; ++k) {
    // Seventeen characters are one digit, the point and 15 decimals, which is enough precision for
    // the 1e-12 check on the sum.
    EXPECT_EQ(tail[k].size(), 17u);
    piSum += std::stod(tail[k]);
  }
  EXPECT_NEAR(piSum, 1.0, 1e-12);
  // Simulated allele codes start at alleleBase + 1 = 101. The search stops after "0." so that the
  // frequency itself stays open.
  EXPECT_NE(trText.find("Cluster 01\nLocus 001\nAllele 101\t0."), std::string::npos);

  // AIC.txt without covariates: header, one line per component, ALL.
  const std::vector<std::string> aic = Lines(ReadFile(r.file("AIC.txt")));
  // Only K - 1 = 2 components get a line, since the last cluster is the reference: 1 + 2 + 1 = 4.
  ASSERT_EQ(aic.size(), 4u);
  EXPECT_EQ(aic[0], "Cluster \t AIC ");
  EXPECT_EQ(aic[1], "1\t0.000000000000000");
  EXPECT_EQ(aic[3], "ALL\t0.000000000000000");

  // Charts.
  EXPECT_EQ(PngSize(r.file("AP.png")), std::make_pair(30u * 30u + 100u, 600u));
  EXPECT_EQ(PngSize(r.file("LH.png")), std::make_pair(900u, 600u));

  EXPECT_NE(r.out.find("No covariates\n"), std::string::npos);
  EXPECT_NE(r.out.find("End of Burn-in\n"), std::string::npos);
  EXPECT_NE(r.out.find("100 sweeps completed.\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n completed\n"), std::string::npos);
  EXPECT_NE(r.out.find("This run takes "), std::string::npos);
}

TEST_F(SamplerResults, CovariatesFilesAgreeAndPredictionsSumToOne) {
  SimSetup s;
  s.N = 40;
  s.L = 10;
  s.nQual = 1;
  s.qualLevels = 3;
  s.nQuant = 1;
  s.coords = true;  // trend degree 1: two columns
  // 137 sweeps, burn-in 40 (2 of them structure burn-in): 97 kept sweeps from
  // sweep 40 on, predictive draws at sweeps 40, 50, ..., 130.
  SamplerRun r = Make(s, 3, 137, 40);
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;
  // One column that is there without covariates, two for the three-level qualitative variable, one
  // quantitative and two for the trend, so B = 6. The same 6 appears in the header of
  // BetaStock.txt.
  const int B = 1 + 2 + 1 + 2;

  ExpectRowMatchesFiles(r, 3, " AllData");
  for (const char *suffix : {"betaHat.txt", "BH.png", "PPM.txt", "PPM.png", "PPMvar1.txt", "PPMqual.png",
                             "BetaStock.txt", "AICStock.txt", "DICregr.txt", "AIC.txt", "TR.txt"})
    EXPECT_TRUE(IsComplete(r.file(suffix))) << suffix;
  EXPECT_FALSE(Exists(r.file("PPM_valid.txt")));
  EXPECT_FALSE(Exists(r.file("LHstock_valid.txt")));

  // Predicted memberships and level memberships: every row sums to 1.
  const std::vector<std::string> ppm = Lines(ReadFile(r.file("PPM.txt")));
  // Title and column header, 40 individuals, three closing lines; the membership rows therefore
  // start at index 2.
  ASSERT_EQ(ppm.size(), 2u + 40u + 3u);
  EXPECT_EQ(ppm[0], "Predicted Clustering Probabilities for Samples");
  ExpectRowsSumToOne(MembershipRows(ppm, 2, 40), 40, 3, "PPM.txt");
  const std::vector<std::string> lev = Lines(ReadFile(r.file("PPMvar1.txt")));
  // This file has no heading, so its rows start at index 0, one for each of the three levels.
  ExpectRowsSumToOne(MembershipRows(lev, 0, 3), 3, 3, "PPMvar1.txt");

  // The coefficient history: header, one line per sweep; betaHat is the mean
  // of its kept lines.
  const std::vector<std::string> bs = Lines(ReadFile(r.file("BetaStock.txt")));
  ASSERT_EQ(bs.size(), 1u + 137u);
  EXPECT_EQ(bs[0], "137\t3\t6\t");
  // Both components lie in one flat array: coefficient c of component k is at k * B + c, so the
  // second component starts at index 6.
  std::vector<double> mean(2 * B, 0.0);
  for (int t = 40; t < 137; ++t) {
    std::istringstream in(bs[1 + t]);
    for (int c = 0; c < 2 * B; ++c) {
      double v;
      ASSERT_TRUE(static_cast<bool>(in >> v));
      mean[c] += v / 97.0;
    }
  }
  const std::vector<std::string> bh = Lines(ReadFile(r.file("betaHat.txt")));
  ASSERT_EQ(bh.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const std::vector<std::string> cells = Split(bh[k], '\t');
    // A tab follows the last coefficient too, so Split returns one empty cell more: 6 + 1 = 7.
    ASSERT_EQ(cells.size(), static_cast<size_t>(B) + 1);
    EXPECT_EQ(cells.back(), "");
    for (int c = 0; c < B; ++c)
      EXPECT_NEAR(std::stod(cells[c]), mean[k * B + c], 1e-4 * (1 + std::fabs(mean[k * B + c])));
  }

  // AIC per sweep: zeros before the main phase, then RSS + 2B per component.
  const std::vector<std::string> aicStock = Lines(ReadFile(r.file("AICStock.txt")));
  ASSERT_EQ(aicStock.size(), 137u);
  EXPECT_EQ(aicStock[0], "0\t0\t0\t");
  EXPECT_EQ(aicStock[1], "0\t0\t0\t");
  {
    // Sweep 2 is the first of the main phase, because the structure burn-in takes 5 % of 40 = 2
    // sweeps.
    std::istringstream in(aicStock[2]);
    double a1, a2, all;
    in >> a1 >> a2 >> all;
    // RSS cannot be negative, so the penalty 2B = 12 is a lower bound.
    EXPECT_GE(a1, 2.0 * B);
    EXPECT_NEAR(all, a1 + a2, 1e-3 * all);
  }
  const std::vector<std::string> f = RowFields(r.row);
  const std::vector<std::string> aic = Lines(ReadFile(r.file("AIC.txt")));
  ASSERT_EQ(aic.size(), 4u);
  // substr(4) skips "ALL" and its tab, and substr(2) below skips "1" and its tab. The AIC cells of
  // the row follow the K - 1 = 2 regression DIC cells that start at 12, hence f[14] for the first
  // component.
  EXPECT_NEAR(std::stod(aic[3].substr(4)), std::stod(f[6]), 1e-5 * std::fabs(std::stod(f[6])));
  EXPECT_NEAR(std::stod(aic[1].substr(2)), std::stod(f[14]), 1e-5 * std::fabs(std::stod(f[14])));

  // DICregr: header, two components, ALL; its totals are the row's.
  const std::vector<std::string> dr = Lines(ReadFile(r.file("DICregr.txt")));
  ASSERT_EQ(dr.size(), 4u);
  EXPECT_EQ(dr[0], "Cluster \t DIC regression \t DIC2 regression \t dRSS \t RSSestimatedParam \t penalty \t penalty2");
  EXPECT_EQ(Split(dr[1], '\t').size(), 7u);
  EXPECT_EQ(dr[3].substr(0, 5), "ALL \t");
  const std::vector<std::string> all = Split(dr[3], '\t');
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NEAR(std::stod(all[1]), std::stod(f[7]), 1e-5 * std::fabs(std::stod(f[7])));
  EXPECT_NEAR(std::stod(all[2]), std::stod(f[8]), 1e-5 * std::fabs(std::stod(f[8])));
  EXPECT_NEAR(std::stod(Split(dr[1], '\t')[1]), std::stod(f[12]), 1e-5 * std::fabs(std::stod(f[12])));

  // TR.txt: predicted block, level block, coefficients with codes, intervals, latent values.
  const std::string tr = ReadFile(r.file("TR.txt"));
  EXPECT_NE(tr.find("Predicted Clustering Probabilities for Samples\nSample\t"), std::string::npos);
  // The literal is split before the 1 because a hexadecimal escape would otherwise take that digit
  // in. The two bytes are the degree sign in UTF-8.
  EXPECT_NE(tr.find("Same Class of the Qualitative Variable n\xC2\xB0" "1\nSample\t"), std::string::npos);
  EXPECT_NE(tr.find("\n100% '****' 99.9 % '***' 99% '**' 95% '*' 90% '-' 0% \n\n\n\n"), std::string::npos);
  const size_t betaAt = tr.find("Estimated Beta and Significance Level:\n1:\t");
  ASSERT_NE(betaAt, std::string::npos);
  const std::vector<std::string> betaLines = Lines(tr.substr(betaAt));
  // Label, B = 6 values and the empty cell after the last tab make 8.
  EXPECT_EQ(Split(betaLines[1], '\t').size(), static_cast<size_t>(B) + 2);
  EXPECT_EQ(betaLines[2].substr(0, 3), "2:\t");
  const size_t ciAt = tr.find("95 % Bayesian Confidence Interval for Estimated Beta:\n1:\t");
  ASSERT_NE(ciAt, std::string::npos);
  const size_t wAt = tr.find("Estimated Latent Variable W:\n0:\t");
  ASSERT_NE(wAt, std::string::npos);
  const std::vector<std::string> wLines = Lines(tr.substr(wAt));
  // The block runs to the end of the file. Its labels count from 0, so individual 40 is "39:",
  // whereas the rows of AP.txt count from 1.
  ASSERT_EQ(wLines.size(), 1u + 40u);
  EXPECT_EQ(wLines[40].substr(0, 4), "39:\t");
  // Label, one latent value for each of the K - 1 = 2 components, and an empty last cell.
  EXPECT_EQ(Split(wLines[1], '\t').size(), 4u);

  // Charts: memberships, coefficient grid (B columns, K-1 rows), level chart.
  EXPECT_EQ(PngSize(r.file("AP.png")), std::make_pair(30u * 40u + 100u, 600u));
  EXPECT_EQ(PngSize(r.file("PPM.png")), std::make_pair(30u * 40u + 100u, 600u));
  // Six columns and two rows give 350 * 6 + 100 = 2200 by 250 * 2 + 100 = 600 pixels.
  EXPECT_EQ(PngSize(r.file("BH.png")), std::make_pair(350u * B + 100u, 250u * 2u + 100u));
  EXPECT_EQ(PngSize(r.file("PPMqual.png")), std::make_pair(50u * 2u + 30u * 3u + 100u, 700u));
  EXPECT_EQ(PngSize(r.file("LH.png")), std::make_pair(900u, 600u));
}

TEST_F(SamplerResults, SingleClusterWithoutCovariates) {
  SimSetup s;
  s.N = 20;
  s.L = 6;
  s.K = 1;
  SamplerRun r = Make(s, 1, 60, 20);
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;
  ExpectRowMatchesFiles(r, 1, " AllData");
  // Unlike the three-cluster run without covariates, which writes zeros, a single cluster produces
  // no AIC file at all.
  EXPECT_FALSE(Exists(r.file("AIC.txt")));
  EXPECT_FALSE(Exists(r.file("betaHat.txt")));
  ExpectRowsSumToOne(MembershipRows(Lines(ReadFile(r.file("AP.txt"))), 0, 20), 20, 1, "AP.txt");
  EXPECT_EQ(r.rc.KEst, 1);
}

TEST_F(SamplerResults, SingleClusterWithCovariates) {
  SimSetup s;
  s.N = 20;
  s.L = 6;
  s.K = 1;
  s.nQuant = 1;
  s.nQual = 1;
  SamplerRun r = Make(s, 1, 60, 20);
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;
  ExpectRowMatchesFiles(r, 1, " AllData");
  // Existence is checked separately because ReadFile also returns an empty string for a file that
  // is not there. The file is empty since K - 1 = 0 components have coefficients.
  EXPECT_TRUE(Exists(r.file("betaHat.txt")));
  EXPECT_EQ(ReadFile(r.file("betaHat.txt")), "");
  EXPECT_FALSE(Exists(r.file("BH.png")));
  EXPECT_FALSE(Exists(r.file("AIC.txt")));
  EXPECT_FALSE(Exists(r.file("DICregr.txt")));
  // Every predictive draw lands in the only cluster.
  const std::vector<std::string> ppm = Lines(ReadFile(r.file("PPM.txt")));
  ExpectRowsSumToOne(MembershipRows(ppm, 2, 20), 20, 1, "PPM.txt");
  const std::vector<std::string> bs = Lines(ReadFile(r.file("BetaStock.txt")));
  ASSERT_EQ(bs.size(), 61u);
  // Sweeps, clusters and columns; the columns are 1 + 2 + 1 = 4 even though no coefficient is
  // estimated.
  EXPECT_EQ(bs[0], "60\t1\t4\t");
}

TEST_F(SamplerResults, SameSeedSameRun) {
  SimSetup s;
  s.N = 25;
  s.L = 8;
  s.nQuant = 1;
  SamplerRun a = Make(s, 2, 80, 30, "a.txt");
  Execute(a, false, false, CTrainingConfig(), 777);
  ASSERT_TRUE(a.completed);
  // The simulated data are the same, since s.seed is unchanged, and Execute resets the run
  // counter, so both runs start from the same random state. The separate name keeps the first
  // run's files for the comparison.
  SamplerRun b = Make(s, 2, 80, 30, "b.txt");
  Execute(b, false, false, CTrainingConfig(), 777);
  ASSERT_TRUE(b.completed);
  EXPECT_EQ(ReadFile(a.file("LHstock.txt")), ReadFile(b.file("LHstock.txt")));
  EXPECT_EQ(ReadFile(a.file("AP.txt")), ReadFile(b.file("AP.txt")));
  EXPECT_EQ(ReadFile(a.file("BetaStock.txt")), ReadFile(b.file("BetaStock.txt")));
  // The second run overwrites criteria.txt, so the rows are compared from memory.
  EXPECT_EQ(a.row, b.row);
}

TEST_F(SamplerResults, ReferenceIndividualStaysInReferenceCluster) {
  SimSetup s;
  s.N = 30;
  s.L = 8;
  s.K = 2;
  s.nQuant = 1;
  s.ref = true;
  WriteSim(dir + "/data.txt", s);
  // The first individual of the last population carries the flag: individual 2.
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 2, 80, 20);
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;
  // Populations are dealt out as i % 2, so index 1 is the first member of the last one and the
  // individual that WriteSim flags.
  const auto rows = MembershipRows(Lines(ReadFile(r.file("AP.txt"))), 0, 30);
  ASSERT_EQ(rows[1].size(), 2u);
  // Exact equality is intended: one sweep spent in the other cluster would already move these
  // values.
  EXPECT_EQ(rows[1][0], 0.0);
  EXPECT_EQ(rows[1][1], 1.0);
  // Its latent value stays 0.
  const std::string tr = ReadFile(r.file("TR.txt"));
  // Latent values are labelled from 0, so "1:" is the second individual. The leading newline keeps
  // "11:" and "21:" from matching.
  EXPECT_NE(tr.find("\n1:\t0.000000000000000\t\n"), std::string::npos);
}

TEST_F(SamplerResults, RunWithoutKeptSweepIsRefused) {
  SimSetup s;
  s.N = 10;
  s.L = 4;
  // A burn-in equal to the number of sweeps leaves 50 - 50 = 0 sweeps to average.
  SamplerRun r = Make(s, 2, 50, 50);
  EXPECT_THROW(Execute(r), EngineExit);
  // Execute stores the captured output before it rethrows, so the message can be read after the
  // exception.
  EXPECT_NE(r.out.find("No sweep is kept"), std::string::npos);
  // Execute itself creates criteria.txt before the sampler starts; the refusal must come before
  // any result file is opened.
  EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"criteria.txt", "data.txt"}));
}

TEST_F(SamplerResults, UnreadableDataFileEndsWithStatusOne) {
  SimSetup s;
  s.N = 10;
  s.L = 4;
  SamplerRun r = Make(s, 2, 50, 10);
  // Only the input path changes; the output prefix still points to the data file written by Make.
  r.opts.FIFN = dir + "/missing.txt";
  try {
    Execute(r);
    FAIL() << "no exit";
  } catch (const EngineExit &e) {
    EXPECT_EQ(e.status, 1);
  }
  // Execute reads the row back only after a normal return, so it keeps its initial empty value
  // here.
  EXPECT_EQ(r.row, "");
}

}  // namespace

namespace {

// Phase lengths with covariates: the structure burn-in (rows of zeros in
// AICStock) and the kept sweeps (betaHat is the mean of the last kept lines of
// BetaStock).
struct PhaseCase {
  int sweeps, burnIn, structure;  // structure < 0: -BS not given
  // The kept sweeps are sweeps - burnIn, less the structure burn-in when that is given explicitly:
  // 120 - 40 - 30 = 50. Without -BS the structure part lies inside the burn-in, as in 200 - 100 =
  // 100 with 5 zero rows.
  int zeroRows, kept;
};

class SamplerPhases : public ::testing::TestWithParam<PhaseCase> {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }
  std::string dir;
};

TEST_P(SamplerPhases, StructureBurnInAndKeptSweeps) {
  const PhaseCase c = GetParam();
  SimSetup s;
  s.N = 20;
  s.L = 5;
  s.K = 2;
  s.nQuant = 1;
  WriteSim(dir + "/data.txt", s);
  SamplerRun r;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", s, 2, c.sweeps, c.burnIn);
  // The option is set only when the case gives a length, so that -1 exercises the sampler's own
  // choice while an explicit 0 would still count as given.
  if (c.structure >= 0) {
    r.opts.bBS = true;
    r.opts.BurnInStructure = c.structure;
  }
  Execute(r);
  ASSERT_TRUE(r.completed) << r.out;
  const std::vector<std::string> aic = Lines(ReadFile(r.file("AICStock.txt")));
  ASSERT_EQ(aic.size(), static_cast<size_t>(c.sweeps));
  int zeroRows = 0;
  while (zeroRows < c.sweeps && aic[zeroRows] == "0\t0\t") ++zeroRows;
  // Counting stops at the first row that is not all zeros. With K = 2 a row has one component and
  // the total, and main-phase values are at least 2B = 4, so they cannot pass for zeros.
  EXPECT_EQ(zeroRows, c.zeroRows);
  const std::vector<std::string> bs = Lines(ReadFile(r.file("BetaStock.txt")));
  ASSERT_EQ(bs.size(), static_cast<size_t>(c.sweeps) + 1);
  std::vector<double> mean(2, 0.0);
  // Starts at the first kept sweep counted from the end: 120 - 50 = 70 for the case with -BS. The
  // 1 + t below skips the header.
  for (int t = c.sweeps - c.kept; t < c.sweeps; ++t) {
    std::istringstream in(bs[1 + t]);
    double b0, b1;
    in >> b0 >> b1;
    mean[0] += b0 / c.kept;
    mean[1] += b1 / c.kept;
  }
  // With K = 2 there is a single component, so the first line holds both coefficients.
  const std::vector<std::string> cells = Split(Lines(ReadFile(r.file("betaHat.txt")))[0], '\t');
  EXPECT_NEAR(std::stod(cells[0]), mean[0], 1e-4 * (1 + std::fabs(mean[0])));
  EXPECT_NEAR(std::stod(cells[1]), mean[1], 1e-4 * (1 + std::fabs(mean[1])));
  EXPECT_EQ(Lines(ReadFile(r.file("LHstock.txt"))).size(), static_cast<size_t>(c.sweeps));
}

// The cases sit on either side of the default rule: a burn-in of 19 gets no structure phase, 100
// gets 5 sweeps, and 1050 would get 52 but is held at 50.
INSTANTIATE_TEST_SUITE_P(Lengths, SamplerPhases,
                         ::testing::Values(PhaseCase{200, 100, -1, 5, 100},   // 5 % of the burn-in
                                           PhaseCase{60, 19, -1, 0, 41},      // below 20: none
                                           PhaseCase{1100, 1050, -1, 50, 50},  // at most 50
                                           PhaseCase{120, 40, 30, 30, 50},    // -BS keeps the burn-in
                                           PhaseCase{50, 0, -1, 0, 50}));     // everything kept

}  // namespace
