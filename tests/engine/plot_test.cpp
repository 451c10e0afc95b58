// The engine's charts: sizes, layout, colours, messages and results.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>

#include "Chart.h"
#include "EngineExit.h"
#include "engine_exit_support.h"
#include "PlotUtilities.h"
#include "result_check.h"
#include "../chart/png_read.h"

using namespace fenk;

using fenkchart::autoColor;

namespace {

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fenk_plot_test_XXXXXX";
    const char *d = mkdtemp(tmpl);
    ASSERT_NE(nullptr, d);
    dir_ = d;
  }
  void TearDown() override {
    for (const char *f : {"ap.png", "lh.png", "beta.png", "ppm.png"})
      std::remove(file(f).c_str());
    rmdir(dir_.c_str());
  }
  std::string file(const std::string &n) const { return dir_ + "/" + n; }
  std::string dir_;
};

bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The routine's line ends what was written (a font library may warn before).
bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool near(std::uint32_t p, std::uint32_t c, int tol) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs(static_cast<int>((p >> sh) & 0xff) - static_cast<int>((c >> sh) & 0xff)) > tol)
      return false;
  return true;
}

bool dark(std::uint32_t p) {
  return ((p >> 16) & 0xff) < 0x60 && ((p >> 8) & 0xff) < 0x60 && (p & 0xff) < 0x60;
}

TEST_F(PlotTest, MembershipChartOfThreeIndividuals) {
  const DBL_VCTR_2D ap = {{0.2, 0.8}, {0.5, 0.5}, {1.0, 0.0}};
  ASSERT_EQ(0, PlotAP(file("ap.png").c_str(), ap, "Estimated Assignment Probabilities"));
  const PngImage img = readPng(file("ap.png"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(190, img.width);
  EXPECT_EQ(600, img.height);
  EXPECT_EQ(0x000000u, img.at(0, 300));    // border
  EXPECT_EQ(0xffffccu, img.at(180, 580));  // background
  EXPECT_EQ(0x804020u, img.at(8, 8));      // title bar
  // Bars fill the whole plot height (y 50 to 550), centred at 65, 95, 125.
  EXPECT_EQ(autoColor(0), img.at(65, 545));  // 20 % of cluster 1 ...
  EXPECT_EQ(autoColor(0), img.at(65, 452));
  EXPECT_EQ(autoColor(1), img.at(65, 448));  // ... under 80 % of cluster 2
  EXPECT_EQ(autoColor(1), img.at(65, 51));
  EXPECT_EQ(autoColor(0), img.at(95, 302));
  EXPECT_EQ(autoColor(1), img.at(95, 298));
  EXPECT_EQ(autoColor(0), img.at(125, 51));
  EXPECT_EQ(autoColor(0), img.at(125, 549));
  EXPECT_EQ(0xffffffu, img.at(51, 320));   // plot area left of the first bar
}

// The callers end a run on this result: a chart that could not be written
// used to return 0 like a written one, and the run ended with status 0.
TEST_F(PlotTest, MembershipChartFailureIsReportedAndReturnsNotWritten) {
  const DBL_VCTR_2D ap = {{0.5, 0.5}};
  const std::string bad = file("no/such/folder/ap.png");
  testing::internal::CaptureStderr();
  EXPECT_EQ(kChartNotWritten, PlotAP(bad.c_str(), ap, "t"));
  EXPECT_TRUE(endsWith(testing::internal::GetCapturedStderr(),
                       "Unable to make chart - PlotAP\n"));
  EXPECT_FALSE(exists(bad));
}

TEST_F(PlotTest, LikelihoodOutOfRangeDrawsNothing) {
  const DBL_VCTR_1D lh = {-10, -std::numeric_limits<double>::infinity(), -9};
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, PlotLH(file("lh.png").c_str(), lh));
  EXPECT_EQ("Data Out Of Range, No Chart Plotted - PlotLH\n",
            testing::internal::GetCapturedStderr());
  EXPECT_FALSE(exists(file("lh.png")));
  // NaN is not out of range.
  EXPECT_EQ(0, PlotLH(file("lh.png").c_str(), DBL_VCTR_1D{-10, NAN, -9}));
  EXPECT_TRUE(result_check::IsComplete(file("lh.png")));
}

// Ticks under the x axis mark the shown labels: every second of 25 values,
// every one of 9 values. Slot i is centred at 50 + 800 (i + 0.5) / n.
TEST_F(PlotTest, LikelihoodLabelSteps) {
  struct Case { int n, step; };
  for (const Case c : {Case{25, 2}, Case{9, 1}, Case{100, 10}}) {
    DBL_VCTR_1D lh;
    for (int i = 0; i < c.n; ++i) lh.push_back(-1000 + 10 * std::sqrt(i));
    ASSERT_EQ(0, PlotLH(file("lh.png").c_str(), lh));
    const PngImage img = readPng(file("lh.png"));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(900, img.width);
    EXPECT_EQ(600, img.height);
    EXPECT_EQ(0x804020u, img.at(8, 8));
    const double slot = 800.0 / c.n;
    for (int i = 0; i < c.n; ++i) {
      const int x = static_cast<int>(std::floor(50 + slot * (i + 0.5)));
      const bool tick = dark(img.at(x, 552));
      EXPECT_EQ(i % c.step == 0, tick) << "n " << c.n << " position " << i;
    }
    // The line itself, antialiased: near the first automatic colour.
    int line = 0;
    for (int y = 50; y < 550; ++y)
      for (int x = 50; x < 850; x += 7) line += near(img.at(x, y), autoColor(0), 48);
    EXPECT_GT(line, 10);
  }
}

TEST_F(PlotTest, CoefficientGrid) {
  DBL_VCTR_3D bh(2, DBL_VCTR_2D(4));
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 4; ++b)
      for (int s = 0; s < 30; ++s) bh[k][b].push_back(std::sin(0.3 * s + b) + k);
  ASSERT_EQ(0, PlotBetaHist(file("beta.png").c_str(), bh, INT_VCTR_1D{3}, 0, 1));
  const PngImage img = readPng(file("beta.png"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(1500, img.width);
  EXPECT_EQ(600, img.height);
  EXPECT_EQ(0x804020u, img.at(8, 8));
  // Eight small charts of 300 x 200 with black edges at (100 + 350 b, 100 + 250 k).
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 4; ++b) {
      const int x = 100 + 350 * b, y = 100 + 250 * k;
      EXPECT_EQ(0x000000u, img.at(x, y + 100)) << k << " " << b;
      EXPECT_EQ(0x000000u, img.at(x + 299, y + 100)) << k << " " << b;
      EXPECT_EQ(0xffffccu, img.at(x - 3, y + 190)) << k << " " << b;
      EXPECT_EQ(0xffffffu, img.at(x + 150, y + 22)) << k << " " << b;  // plot area
    }
  // Headings centred at 250, 600, 950 and 1300 (the fifth, at 1650, lies
  // beyond the picture), between y = 50 and the charts.
  for (int c : {250, 600, 950, 1300}) {
    int ink = 0;
    for (int y = 50; y < 80; ++y)
      for (int x = c - 60; x < c + 60; ++x) ink += dark(img.at(x, y));
    EXPECT_GT(ink, 20) << "heading at " << c;
  }
  // "Cluster k" turned, centred at (50, 200 + 250 k).
  for (int k = 0; k < 2; ++k) {
    int ink = 0;
    for (int y = 150 + 250 * k; y < 250 + 250 * k; ++y)
      for (int x = 40; x < 60; ++x) ink += dark(img.at(x, y));
    EXPECT_GT(ink, 20) << "cluster " << k;
  }
}

TEST_F(PlotTest, CoefficientGridRefusals) {
  // No latent column: the message, then the run ends with status 1.
  const Ending e = EndingOf([&] { PlotBetaHist(file("beta.png").c_str(), DBL_VCTR_3D{}, INT_VCTR_1D{}, 0, 0); });
  EXPECT_EQ(1, e.status);
  EXPECT_EQ("", e.printed);
  EXPECT_EQ("Uninitialized betaHist - PlotBetaHist\n", e.err);
  EXPECT_FALSE(exists(file("beta.png")));

  DBL_VCTR_3D bh(2, DBL_VCTR_2D(2, DBL_VCTR_1D(5, 0.5)));
  bh[1][1][3] = -std::numeric_limits<double>::infinity();
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, PlotBetaHist(file("beta.png").c_str(), bh, INT_VCTR_1D{}, 2, 0));
  EXPECT_EQ("Data Out Of Range, No Chart Plotted - PlotBetaHist\n",
            testing::internal::GetCapturedStderr());
  EXPECT_FALSE(exists(file("beta.png")));
}

TEST_F(PlotTest, PredictedMembershipPerLevel) {
  const DBL_VCTR_3D ppm = {
      {{0.2, 0.8}, {0.6, 0.4}},
      {{0.1, 0.9}, {0.3, 0.7}, {0.5, 0.5}, {0.7, 0.3}}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, PlotPPMqual(file("ppm.png").c_str(), ppm));
  EXPECT_EQ("enter plotPPMqual\nChart made - PlotPPMqual\n",
            testing::internal::GetCapturedStdout());
  const PngImage img = readPng(file("ppm.png"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(150 + 160 + 220, img.width);
  EXPECT_EQ(700, img.height);
  EXPECT_EQ(0x804020u, img.at(8, 8));
  // Charts with black edges at x = 50 (160 wide) and x = 260 (220 wide), y = 50.
  EXPECT_EQ(0x000000u, img.at(50, 300));
  EXPECT_EQ(0x000000u, img.at(209, 300));
  EXPECT_EQ(0xffffccu, img.at(230, 300));
  EXPECT_EQ(0x000000u, img.at(260, 300));
  EXPECT_EQ(0x000000u, img.at(479, 300));
  EXPECT_EQ(0x000000u, img.at(300, 50));
  EXPECT_EQ(0x000000u, img.at(300, 649));
  // Level 1 of covariate 1: bar centred at 50 + 50 + 15, 20 % then 80 %.
  EXPECT_EQ(autoColor(0), img.at(115, 50 + 545));
  EXPECT_EQ(autoColor(1), img.at(115, 50 + 60));
  // Level 4 of covariate 2: bar centred at 260 + 50 + 105, 70 % then 30 %.
  EXPECT_EQ(autoColor(0), img.at(415, 50 + 200));
  EXPECT_EQ(autoColor(1), img.at(415, 50 + 140));
}

TEST_F(PlotTest, EveryRoutineReportsAnUnwritableFile) {
  const std::string bad = file("missing/x.png");
  struct Case { const char *line; int (*run)(const std::string &); };
  const Case cases[] = {
      {"Unable to make chart - PlotAP\n",
       [](const std::string &p) { return PlotAP(p.c_str(), DBL_VCTR_2D{{1.0}}, "t"); }},
      {"Unable to make chart - PlotLH\n",
       [](const std::string &p) { return PlotLH(p.c_str(), DBL_VCTR_1D{-1, -2}); }},
      {"Unable to make chart - PlotBetaHist\n",
       [](const std::string &p) {
         return PlotBetaHist(p.c_str(), DBL_VCTR_3D(1, DBL_VCTR_2D(1, DBL_VCTR_1D{1, 2})),
                             INT_VCTR_1D{}, 0, 0);
       }},
      {"Unable to make chart - PlotPPMqual\n",
       [](const std::string &p) {
         return PlotPPMqual(p.c_str(), DBL_VCTR_3D{{{0.5, 0.5}}});
       }},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kChartNotWritten, c.run(bad));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(endsWith(err, c.line)) << err;
    EXPECT_FALSE(exists(bad));
  }
}

}  // namespace
