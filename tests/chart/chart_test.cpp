// The chart layer writes valid PNGs of the exact size, with known colours in
// known places, at any width, and never leaves a partial file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Chart.h"
#include "ChartInternal.h"
#include "png_read.h"

using namespace fenkchart;

namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/fenk_chart_test_XXXXXX";
    const char *d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    for (const auto &f : files()) std::remove((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (DIR *d = opendir(path_.c_str())) {
      while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
      }
      closedir(d);
    }
    return out;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// 400 x 300 chart with a title bar and a percentage bar layer of 3 positions
// in a 300 x 200 plot area at (50, 50): slots of 100 px, bars 80 px wide.
std::unique_ptr<XYChart> sampleChart() {
  std::unique_ptr<XYChart> c(new XYChart(400, 300, 0xffffcc, 0x000000, 1));
  c->addTitle("Sample", "timesbi.ttf", 14, 0xffffff, kTransparent, kTransparent)
      ->setBackground(0x804020, kDefault, 0);
  c->setPlotArea(50, 50, 300, 200, 0xffffff, kDefault, kDefault, 0xc0c0c0, kTransparent);
  c->setClipping(0);
  c->xAxis()->setLabels(std::vector<double>{1, 2, 3}, "{value|0}");
  Layer *bars = c->addBarLayer(Percentage, 0);
  bars->addDataSet({1, 1, 1});
  bars->addDataSet({3, 1, 0});
  bars->setBorderColor(kTransparent, 0);
  c->yAxis()->setLabelFormat("{={value}*0.01}");
  return c;
}

TEST(Chart, WritesValidPngOfExactSizeWithKnownColours) {
  TempDir dir;
  auto c = sampleChart();
  const std::string path = dir.file("sample.png");
  ASSERT_TRUE(c->makeChart(path)) << c->lastError();
  const PngImage img = readPng(path);
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(400, img.width);
  EXPECT_EQ(300, img.height);
  EXPECT_EQ(0xffffccu, img.at(20, 150));    // chart background
  EXPECT_EQ(0x000000u, img.at(0, 150));     // chart border
  EXPECT_EQ(0x000000u, img.at(399, 150));
  EXPECT_EQ(0x804020u, img.at(10, 10));     // title bar
  EXPECT_EQ(0x804020u, img.at(390, 25));
  EXPECT_EQ(0xffffffu, img.at(55, 100));    // plot area, between bars
  EXPECT_EQ(0xc0c0c0u, img.at(55, 170));    // horizontal grid line (y = 40%)
  // Bar 1: 25 % of the first data set at the bottom, 75 % of the second.
  EXPECT_EQ(autoColor(0), img.at(100, 240));
  EXPECT_EQ(autoColor(1), img.at(100, 100));
  EXPECT_EQ(autoColor(1), img.at(100, 52));
  // Bar 2: half and half, split at y = 150.
  EXPECT_EQ(autoColor(0), img.at(200, 155));
  EXPECT_EQ(autoColor(1), img.at(200, 145));
  // Bar 3: only the first data set.
  EXPECT_EQ(autoColor(0), img.at(300, 55));
  // Title text: white pixels inside the bar.
  int white = 0;
  for (int y = 2; y < 34; ++y)
    for (int x = 150; x < 250; ++x) white += img.at(x, y) == 0xffffffu;
  EXPECT_GT(white, 20);
  // Nothing but the chart in the folder.
  EXPECT_EQ(std::vector<std::string>{"sample.png"}, dir.files());
}

TEST(Chart, VeryWideChartIsWrittenWhole) {
  TempDir dir;
  const int n = 1330;  // 30 px per position: a 40,000 px wide chart
  XYChart c(30 * n + 100, 120, 0xffffcc, 0x000000, 0);
  c.addTitle("Wide", "timesbi.ttf", 10, 0xffffff, kTransparent, kTransparent)
      ->setBackground(0x804020, kDefault, 0);
  c.setPlotArea(50, 30, 30 * n, 60, 0xffffff, kDefault, kDefault, 0xc0c0c0, kTransparent);
  std::vector<double> a(n), b(n), lab(n);
  for (int i = 0; i < n; ++i) {
    a[i] = i % 2;
    b[i] = 1 - i % 2;
    lab[i] = i + 1;
  }
  c.xAxis()->setLabels(lab, "{value|0}");
  Layer *bars = c.addBarLayer(Percentage, 0);
  bars->addDataSet(a);
  bars->addDataSet(b);
  const std::string path = dir.file("wide.png");
  ASSERT_TRUE(c.makeChart(path)) << c.lastError();
  const PngImage img = readPng(path);
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(40000, img.width);
  ASSERT_EQ(120, img.height);
  for (int i = 0; i < n; ++i) {
    const int x = 50 + 15 + 30 * i;
    ASSERT_EQ(i % 2 ? autoColor(0) : autoColor(1), img.at(x, 60)) << "bar " << i;
  }
  EXPECT_EQ(0x804020u, img.at(5, 5));
  EXPECT_EQ(0x804020u, img.at(39990, 5));
  EXPECT_EQ(0xffffccu, img.at(39995, 100));
  EXPECT_EQ(0x000000u, img.at(39999, 60));
}

// A chart with every kind of layer and text, drawn with default tiles and
// with tiny tiles and bands: the pictures must be identical.
TEST(Chart, TilesAndBandsLeaveNoSeams) {
  TempDir dir;
  auto build = [] {
    std::unique_ptr<XYChart> c(new XYChart(640, 420, 0xffffcc, 0x000000, 2));
    c->addTitle("Tiles \xC2\xB0 and bands", "timesbi.ttf", 14, 0xffffff, kTransparent,
                kTransparent)->setBackground(0x804020, kDefault, 0);
    c->setPlotArea(60, 50, 540, 320, 0xffffff, 0xf0f0f0, 0x808080, 0xc0c0c0, 0xe0e0e0);
    c->setClipping(0);
    c->xAxis()->setLabels(std::vector<double>{1, 2, 3, 4, 5, 6}, "{value|0}");
    c->xAxis()->setTitle("Kmax", "", 8, kTextColor);
    c->yAxis()->setTitle("Value", "", 8, kTextColor);
    c->addBarLayer({3, 5, 2, 6, 4, 1}, 0x99ccff, "bars", 0)->setBorderColor(0x000000, 0);
    Layer *line = c->addLineLayer(Overlay, 0);
    line->addDataSet({2, 4, 3, 5, kNoValue, 2})->setDataSymbol(SquareSymbol, 7);
    line->setLineWidth(2);
    Layer *bw = c->addBoxWhiskerLayer({}, {}, {4, 6, 4, 7, 5, 3}, {1, 3, 1, 4, 3, 0}, {},
                                      kTransparent, 0xbb6633, kDefault);
    bw->setLineWidth(2);
    bw->setDataGap(0.5);
    Layer *sc = c->addScatterLayer({0.5, 2.2, 4.7}, {1.5, 5.5, 0.5}, "pts", CircleSymbol, 9,
                                   0xff0000, 0x000000);
    sc->addExtraField(std::vector<double>{1, 2, 3});
    sc->setDataLabelFormat("#{field0}");
    sc->setDataLabelStyle("", 8, kTextColor, 0)->setAlignment(Left);
    c->addText(30, 210, "turned text", "timesbi.ttf", 12, 0x000000, Center, 90, false);
    c->addText(620, 400, "corner", "", 8, 0x0000ff, BottomRight, 0, false)
        ->setBackground(0xffff00, 0x000000, 0);
    return c;
  };
  const std::string a = dir.file("a.png"), b = dir.file("b.png");
  auto c1 = build();
  ASSERT_TRUE(c1->makeChart(a));
  internal::setTileLimits(37, 640 * 4 * 5);  // 37 px tiles, 5-row bands
  auto c2 = build();
  const bool ok = c2->makeChart(b);
  internal::setTileLimits(0, 0);
  ASSERT_TRUE(ok);
  const PngImage ia = readPng(a), ib = readPng(b);
  ASSERT_TRUE(ia.ok && ib.ok);
  ASSERT_EQ(ia.px.size(), ib.px.size());
  // Antialiased edges of slanted lines may differ by a shade where cairo
  // clips a stroke to a tile; a seam or a shifted element would differ more.
  int worst = 0, differing = 0;
  for (size_t i = 0; i < ia.px.size(); ++i) {
    differing += ia.px[i] != ib.px[i];
    for (int sh = 0; sh < 24; sh += 8) {
      const int d = std::abs(static_cast<int>((ia.px[i] >> sh) & 0xff) -
                             static_cast<int>((ib.px[i] >> sh) & 0xff));
      if (d > worst) worst = d;
      if (d > 16)
        ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << ": " << std::hex
                      << ia.px[i] << " vs " << ib.px[i];
    }
  }
  EXPECT_LE(worst, 16);
  EXPECT_LT(differing, 200);  // of 268,800
  // The layers are there: bar fill, whisker colour, scatter fill.
  std::set<std::uint32_t> colours(ia.px.begin(), ia.px.end());
  EXPECT_TRUE(colours.count(0x99ccff));
  EXPECT_TRUE(colours.count(0xbb6633));
  EXPECT_TRUE(colours.count(0xff0000));
  EXPECT_TRUE(colours.count(autoColor(0)));  // the line's automatic colour
}

TEST(Chart, MultiChartPlacesItsCharts) {
  TempDir dir;
  MultiChart m(300, 200, 0xffffcc, 0x000000, 0);
  XYChart a(100, 100, 0x00ff00, kTransparent, 0), b(80, 60, 0x0000ff, 0xff0000, 0);
  m.addChart(20, 30, &a);
  m.addChart(150, 100, &b);
  const std::string path = dir.file("multi.png");
  ASSERT_TRUE(m.makeChart(path));
  const PngImage img = readPng(path);
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0xffffccu, img.at(10, 10));
  EXPECT_EQ(0x00ff00u, img.at(20, 30));
  EXPECT_EQ(0x00ff00u, img.at(119, 129));
  EXPECT_EQ(0xffffccu, img.at(120, 130));
  EXPECT_EQ(0xff0000u, img.at(150, 100));  // b's edge
  EXPECT_EQ(0x0000ffu, img.at(151, 101));
  EXPECT_EQ(0xffffccu, img.at(230, 160));
}

TEST(Chart, ScatterLineAndSpecialColours) {
  TempDir dir;
  XYChart c(300, 300, 0xffffff, kTransparent, 0);
  c.setPlotArea(50, 50, 200, 200, 0xffffff, kDefault, kDefault, kTransparent, kTransparent);
  c.xAxis()->setLinearScale(0, 10);
  c.yAxis()->setLinearScale(0, 10);
  c.xAxis()->setColors(kLineColor, kTransparent, kTransparent, kTransparent);
  c.yAxis()->setColors(kLineColor, kTransparent, kTransparent, kTransparent);
  c.addScatterLayer({5}, {5}, "p", CircleSymbol, 11, 0xff0000, 0x000000);
  // A segment from (0, 2) to (10, 2): 1 px line at y = 250 - 40 = 210.
  c.addLineLayer({2, 2}, 0x00aa00, "", 0)->setXData({0, 10});
  // Same-as-line symbols take their data set's colour.
  c.addLineLayer({8}, 0x0000ff, "", 0)->setXData({2});
  c.getLayer(2)->getDataSet(0)->setDataSymbol(SquareSymbol, 9, kSameAsLine, kSameAsLine);
  const std::string path = dir.file("scatter.png");
  ASSERT_TRUE(c.makeChart(path));
  const PngImage img = readPng(path);
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0xff0000u, img.at(150, 150));   // symbol centre at (5, 5)
  // The segment, antialiased over rows 209 and 210.
  for (int y : {209, 210}) {
    const std::uint32_t p = img.at(100, y);
    EXPECT_GT((p >> 8) & 0xff, (p >> 16) & 0xff) << std::hex << p;
    EXPECT_GT((p >> 8) & 0xff, p & 0xff) << std::hex << p;
  }
  EXPECT_EQ(0xffffffu, img.at(100, 205));
  EXPECT_EQ(0x0000ffu, img.at(90, 90));     // square at (2, 8)
  EXPECT_EQ(0x000000u, img.at(49, 150));    // y axis line in the line colour
  EXPECT_EQ(0x000000u, img.at(150, 250));   // x axis line
  EXPECT_EQ(0xffffffu, img.at(30, 150));    // no labels or ticks
}

// Charts of every awkward size, opaque and transparent, in default bands and
// in bands of a few rows: each is read back with exactly its colours (the
// edge in the edge colour, the rest in the background), whatever the width
// against the writer's row, chunk and compressor buffers, one pixel wide too.
TEST(Chart, ChartsOfAwkwardSizesReadBackExactly) {
  struct Case {
    int width, height;
    bool transparent;
    int bandRows;  // 0: the default bands
  } cases[] = {
      {1, 1, false, 0},     {1, 300, false, 0},   {1, 300, true, 3},   {300, 1, false, 0},
      {2, 2, true, 0},      {60, 60, false, 0},   {2730, 20, false, 0}, {2731, 20, true, 0},
      {2048, 40, true, 7},  {10923, 10, false, 0}, {5000, 70, false, 32},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.transparent ? " transparent" : "")
                                    << (c.bandRows ? " in small bands" : ""));
    // 0x80 in the top byte: half transparent, in the charts' colour form. The
    // edge stays opaque: drawn over the background, it keeps its colour. A
    // chart one pixel high or wide has none (its two sides would blend).
    const bool edged = c.width > 1 && c.height > 1;
    const Color bg = c.transparent ? 0x8033cc99u : 0x33cc99u, edge = edged ? 0xaa2211u : kTransparent;
    XYChart chart(c.width, c.height, bg, edge, 0);
    const std::string path = dir.file("edge.png");
    if (c.bandRows) internal::setTileLimits(0, static_cast<size_t>(c.width) * 4 * c.bandRows);
    const bool ok = chart.makeChart(path);
    internal::setTileLimits(0, 0);
    ASSERT_TRUE(ok) << chart.lastError();
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(readPngRgba(path, w, h, rgba));
    ASSERT_EQ(c.width, w);
    ASSERT_EQ(c.height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool onEdge = edged && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
        const Color want = onEdge ? edge : bg;
        // Half transparent pixels are stored premultiplied by cairo: their
        // colour comes back within a step or two.
        const int alpha = onEdge || !c.transparent ? 0xff : 0x7f, slack = alpha == 0xff ? 0 : 2;
        const unsigned char *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        bool same = std::abs(p[3] - alpha) <= 1;
        for (int i = 0; i < 3; ++i) same = same && std::abs(p[i] - static_cast<int>((want >> (16 - 8 * i)) & 0xff)) <= slack;
        if (!same && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                        << " alpha " << int(p[3]);
      }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(std::vector<std::string>{"edge.png"}, dir.files());
  }
}

TEST(Chart, UnwritablePathAnswersFalseAndLeavesNoFile) {
  TempDir dir;
  auto c = sampleChart();
  EXPECT_FALSE(c->makeChart(dir.file("missing/chart.png")));
  EXPECT_FALSE(c->lastError().empty());
  EXPECT_FALSE(exists(dir.file("missing/chart.png")));
  // A folder that is a file.
  { std::ofstream(dir.file("plain")) << "x"; }
  EXPECT_FALSE(c->makeChart(dir.file("plain/chart.png")));
  EXPECT_FALSE(c->makeChart(""));
  EXPECT_EQ(std::vector<std::string>{"plain"}, dir.files());
  // A chart without a size is refused.
  XYChart empty(0, 100);
  EXPECT_FALSE(empty.makeChart(dir.file("empty.png")));
  EXPECT_FALSE(exists(dir.file("empty.png")));
}

TEST(Chart, FailedWriteKeepsTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("chart.png");
  { std::ofstream(path) << "old"; }
  // A file size limit makes the write fail part way (as a full disk would).
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct sigaction ign {}, prev {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &prev);
  struct rlimit lim = old;
  lim.rlim_cur = 600;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lim));
  auto c = sampleChart();
  const bool ok = c->makeChart(path);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &prev, nullptr);
  EXPECT_FALSE(ok);
  // The system's reason, for the user to see.
  EXPECT_EQ("write failed: File too large", c->lastError());
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ("old", content);
  EXPECT_EQ(std::vector<std::string>{"chart.png"}, dir.files());
}

TEST(Chart, OverwritesAnExistingChart) {
  TempDir dir;
  const std::string path = dir.file("chart.png");
  { std::ofstream(path) << "old"; }
  auto c = sampleChart();
  ASSERT_TRUE(c->makeChart(path));
  EXPECT_TRUE(readPng(path).ok);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u & ~0022u & 0777u) << "mode " << (st.st_mode & 0777);
}

TEST(Chart, AutomaticColoursAreDistinct) {
  std::set<Color> seen;
  for (int i = 0; i < 216; ++i) {
    const Color c = autoColor(i);
    EXPECT_EQ(0u, c >> 24);
    seen.insert(c);
  }
  EXPECT_EQ(216u, seen.size());
  EXPECT_NE(autoColor(0), autoColor(1));
}

}  // namespace
