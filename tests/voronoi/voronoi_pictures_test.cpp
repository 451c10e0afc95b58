// The Voronoi and neighbourhood pictures: size, background, title bar, points
// and lines where they belong, and the refusals.
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using vt::Site;
using vt::Sites;

std::string TempPath(const std::string &name) {
  return ::testing::TempDir() + "voronoi_pictures_test_" + std::to_string(::getpid()) + "_" + name + ".png";
}

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned Pixel(int x, int y) const {
    const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (unsigned(rgb[o]) << 16) | (unsigned(rgb[o + 1]) << 8) | rgb[o + 2];
  }
};

bool ReadPng(const std::string &path, Image &img) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path.c_str())) return false;
  pi.format = PNG_FORMAT_RGB;
  img.width = static_cast<int>(pi.width);
  img.height = static_cast<int>(pi.height);
  img.rgb.resize(PNG_IMAGE_SIZE(pi));
  const bool ok = png_image_finish_read(&pi, nullptr, img.rgb.data(), 0, nullptr) != 0;
  png_image_free(&pi);
  return ok;
}

// Pixel position of a data point: the plot area sits at (50, 50) and the axes
// run exactly over the given ranges.
struct Mapping {
  double xLo, xHi, yLo, yHi;
  int plotW, plotH;
  double X(double x) const { return 50 + (x - xLo) / (xHi - xLo) * plotW; }
  double Y(double y) const { return 50 + plotH - (y - yLo) / (yHi - yLo) * plotH; }
};

// Whether a pixel of exactly the colour lies within r pixels of (x, y).
bool ColourNear(const Image &img, double x, double y, unsigned colour, int r = 1) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
      if (px >= 0 && py >= 0 && px < img.width && py < img.height && img.Pixel(px, py) == colour) return true;
    }
  return false;
}

// A grey line pixel (anti-aliased: equal channels, darker than the white plot area).
bool GreyNear(const Image &img, double x, double y, int r = 1) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const unsigned p = img.Pixel(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
      const unsigned red = p >> 16, green = (p >> 8) & 0xff, blue = p & 0xff;
      if (red == green && green == blue && red >= 0xb0 && red <= 0xf0) return true;
    }
  return false;
}

void ExpectFrame(const Image &img) {
  EXPECT_EQ(img.Pixel(10, img.height - 10), 0xffffccu) << "background";
  EXPECT_EQ(img.Pixel(0, img.height / 2), 0x000000u) << "edge";
  EXPECT_EQ(img.Pixel(12, 8), 0x804020u) << "title bar";
  EXPECT_EQ(img.Pixel(img.width - 12, 8), 0x804020u) << "title bar";
  EXPECT_EQ(img.Pixel(52, img.height - 52), 0xffffffu) << "plot area";
}

struct Built {
  std::vector<SPoint> sites;
  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  vt::NS ns;
  explicit Built(const std::vector<SPoint> &s, int individuals) : sites(s) {
    EXPECT_TRUE(CVoronoi::GetVoronoi(sites, keep, minMax, scale, edges));
    EXPECT_TRUE(CVoronoi::GetNeighborhoodSystem(individuals, edges, ns));
  }
};

TEST(Pictures, VoronoiDiagram) {
  // Box 0 ... 30 by 0 ... 10: limits -3 ... 33 by -1 ... 11, three times as wide as high.
  std::vector<SPoint> sites = Sites({{0, 0}, {30, 10}, {10, 4}, {20, 6}, {5, 9}, {25, 1}});
  sites.push_back(Site(15, 5, 6));  // a dummy point
  const Built b(sites, 6);
  const std::string path = TempPath("vd");
  ASSERT_TRUE(CVoronoi::DrawVoronoi(b.sites, 6, b.keep, b.minMax, b.edges, false, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(img.width, 1600);
  EXPECT_EQ(img.height, 600);
  ExpectFrame(img);
  const Mapping m{-3, 33, -1, 11, 1500, 500};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(ColourNear(img, m.X(sites[static_cast<std::size_t>(i)].m_psXY.m_dX), m.Y(sites[static_cast<std::size_t>(i)].m_psXY.m_dY), 0xff0000))
        << "site " << i;
  EXPECT_TRUE(ColourNear(img, m.X(15), m.Y(5), 0xffffff));
  EXPECT_FALSE(ColourNear(img, m.X(15), m.Y(5), 0xff0000, 2));
  // The edge between (10, 4) and (20, 6) crosses their midpoint (15, 5)'s neighbourhood;
  // the bisector of (0, 0) and (5, 9) passes through (2.5, 4.5).
  EXPECT_TRUE(GreyNear(img, m.X(2.5), m.Y(4.5), 2));
  std::remove(path.c_str());
}

TEST(Pictures, VoronoiDiagramWithLabelsAndWithoutDummyPoints) {
  auto rng = vt::Rng(401);
  const Built b(vt::RandomSites(rng, 60, 100, 200, 50), 60);
  const std::string path = TempPath("vd_labels");
  ASSERT_TRUE(CVoronoi::DrawVoronoi(b.sites, 60, b.keep, b.minMax, b.edges, true, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(std::min(img.width, img.height), 600);
  ExpectFrame(img);
  const Mapping m{b.scale[0], b.scale[1], b.scale[2], b.scale[3], img.width - 100, img.height - 100};
  for (const SPoint &s : b.sites) EXPECT_TRUE(ColourNear(img, m.X(s.m_psXY.m_dX), m.Y(s.m_psXY.m_dY), 0xff0000));
  std::remove(path.c_str());
}

// Dark (text) pixels in a box right of a point, where its label goes.
bool LabelRightOf(const Image &img, double x, double y) {
  for (int py = static_cast<int>(y) - 6; py <= static_cast<int>(y) + 6; ++py)
    for (int px = static_cast<int>(x) + 4; px <= static_cast<int>(x) + 20; ++px) {
      const unsigned p = img.Pixel(px, py);
      if ((p >> 16) < 0x80 && ((p >> 8) & 0xff) < 0x80 && (p & 0xff) < 0x80) return true;
    }
  return false;
}

// A site whose keep flag is false shows neither its point nor its label, and an
// edge wholly outside the limits is skipped without ending the drawing of edges.
TEST(Pictures, DroppedSiteAndEdgeOutsideTheLimits) {
  Built b(Sites({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 4);  // limits -1 ... 11
  b.keep[2] = false;
  CEdge outside;  // x = 1000
  outside.m_dA = 1;
  outside.m_dC = 1000;
  for (int k = 0; k < 2; ++k) {
    outside.m_ptEnd[k] = Site(MISSING_POINT, MISSING_POINT, 0);
    outside.m_ptReg[k] = b.sites[static_cast<std::size_t>(k)];
  }
  std::vector<CEdge> edges = {outside};
  edges.insert(edges.end(), b.edges.begin(), b.edges.end());
  const std::string path = TempPath("vd_dropped");
  ASSERT_TRUE(CVoronoi::DrawVoronoi(b.sites, 4, b.keep, b.minMax, edges, true, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  ASSERT_EQ(img.width, 600);
  const Mapping m{-1, 11, -1, 11, 500, 500};
  EXPECT_TRUE(ColourNear(img, m.X(0), m.Y(0), 0xff0000));
  EXPECT_TRUE(LabelRightOf(img, m.X(0), m.Y(0)));
  EXPECT_FALSE(ColourNear(img, m.X(10), m.Y(0), 0xff0000, 3));
  EXPECT_FALSE(LabelRightOf(img, m.X(10), m.Y(0)));
  // The square's cells meet on x = 5 and y = 5.
  EXPECT_TRUE(GreyNear(img, m.X(5), m.Y(2)));
  EXPECT_TRUE(GreyNear(img, m.X(8), m.Y(5)));
  std::remove(path.c_str());
}

TEST(Pictures, TwoSitesDrawTheirBisectorAcross) {
  const Built b(Sites({{0, 0}, {4, 2}}), 2);
  const std::string path = TempPath("vd_two");
  ASSERT_TRUE(CVoronoi::DrawVoronoi(b.sites, 2, b.keep, b.minMax, b.edges, false, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(img.width, 1100);  // limits 4.8 by 2.4: 1000 x 500
  EXPECT_EQ(img.height, 600);
  const Mapping m{-0.4, 4.4, -0.2, 2.2, 1000, 500};
  // 2x + y = 5: through (2, 1), and at the lower and upper limits.
  EXPECT_TRUE(GreyNear(img, m.X(2.2), m.Y(0.6)));
  EXPECT_TRUE(GreyNear(img, m.X(2.6), m.Y(-0.19)));
  EXPECT_TRUE(GreyNear(img, m.X(1.4), m.Y(2.19)));
  std::remove(path.c_str());
}

TEST(Pictures, NeighborhoodDiagram) {
  std::vector<SPoint> sites = Sites({{0, 0}, {30, 10}, {10, 4}, {20, 6}, {5, 9}, {25, 1}});
  sites.push_back(Site(10, 4, 6));  // a dropped duplicate of individual 2
  const Built b(sites, 7);
  EXPECT_FALSE(b.keep[6]);
  const std::string path = TempPath("nd");
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, true, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(img.width, 1600);
  EXPECT_EQ(img.height, 600);
  ExpectFrame(img);
  const Mapping m{-3, 33, -1, 11, 1500, 500};
  for (const SPoint &s : sites) EXPECT_TRUE(ColourNear(img, m.X(s.m_psXY.m_dX), m.Y(s.m_psXY.m_dY), 0xff0000));
  // Every neighbour pair is joined: a grey pixel at a third of the way.
  for (std::size_t k = 0; k < b.ns.size(); ++k)
    for (int j : b.ns[k]) {
      const SPosition &p = sites[k].m_psXY, &q = sites[static_cast<std::size_t>(j)].m_psXY;
      EXPECT_TRUE(GreyNear(img, m.X(p.m_dX + (q.m_dX - p.m_dX) / 3), m.Y(p.m_dY + (q.m_dY - p.m_dY) / 3), 2))
          << k << "-" << j;
    }
  std::remove(path.c_str());
}

// All sites on one line: no extent across it, so the picture takes the extent
// along the line for both sides.
TEST(Pictures, SitesOnALine) {
  const Built b(Sites({{1, 5}, {3, 5}, {9, 5}}), 3);
  const std::string vd = TempPath("line_vd"), nd = TempPath("line_nd");
  ASSERT_TRUE(CVoronoi::DrawVoronoi(b.sites, 3, b.keep, b.minMax, b.edges, false, vd));
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, false, nd));
  Image img;
  ASSERT_TRUE(ReadPng(vd, img));
  EXPECT_EQ(img.width, 600);
  EXPECT_EQ(img.height, 600);
  Mapping m{0.2, 9.8, 0.2, 9.8, 500, 500};  // box 1 ... 9 by 1 ... 9, widened by 10 %
  EXPECT_TRUE(ColourNear(img, m.X(3), m.Y(5), 0xff0000));
  EXPECT_TRUE(GreyNear(img, m.X(2), m.Y(8)));  // the bisector x = 2, drawn across
  ASSERT_TRUE(ReadPng(nd, img));
  EXPECT_EQ(img.width, 600);
  EXPECT_EQ(img.height, 600);
  m = {0.2, 9.8, 0.2, 9.8, 500, 500};  // the data scale 0.2 ... 9.8 by 5 ... 5, spread
  EXPECT_TRUE(ColourNear(img, m.X(9), m.Y(5), 0xff0000));
  EXPECT_TRUE(GreyNear(img, m.X(6), m.Y(5)));
  std::remove(vd.c_str());
  std::remove(nd.c_str());
}

TEST(Pictures, ExtremeAspectRatioIsCapped) {
  const Built b(Sites({{0, 0}, {1e6, 1}, {5e5, 0.5}, {2e5, 0.9}}), 4);
  const std::string path = TempPath("wide");
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, false, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(img.width, 5100);
  EXPECT_EQ(img.height, 600);
  std::remove(path.c_str());
}

// The long side is (int)(long * 500 / short + 0.5). It was computed as
// long / short * 500, whose rounding differs by one ulp for some extents and then
// gave a picture one pixel narrower or wider than the formula.
TEST(Pictures, LongSideRoundsLongTimes500OverShort) {
  const Built b(Sites({{0, 0}, {1, 1}, {2, 0}}), 3);
  struct Case {
    double w, h;
    int width, height;
  };
  const std::vector<Case> cases = {
      {6.917803806051718, 3.5567114684070531, 1073, 600},   // 972.5 by the ratio first
      {23.159090888602918, 6.8946385497478175, 1779, 600},  // 1680 by the ratio first
      {3.5567114684070531, 6.917803806051718, 600, 1073},   // taller than wide
      {2.0, 2.0, 600, 600},
  };
  const std::string path = TempPath("round");
  for (const Case &c : cases) {
    ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(b.sites, {0, c.w, 0, c.h}, b.ns, false, path));
    Image img;
    ASSERT_TRUE(ReadPng(path, img));
    EXPECT_EQ(img.width, c.width) << c.w << " x " << c.h;
    EXPECT_EQ(img.height, c.height) << c.w << " x " << c.h;
  }
  std::remove(path.c_str());
}

TEST(Pictures, AnswerWhatTheChartLayerAnswered) {
  const Built b(Sites({{0, 0}, {4, 2}, {1, 3}}), 3);
  const std::string bad = ::testing::TempDir() + "no_such_folder_" + std::to_string(::getpid()) + "/x.png";
  EXPECT_FALSE(CVoronoi::DrawVoronoi(b.sites, 3, b.keep, b.minMax, b.edges, false, bad));
  EXPECT_FALSE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, false, bad));
  EXPECT_FALSE(CVoronoi::DrawNeighborhoodSystem(0, b.sites, b.ns, false, bad));
  // The line names the file and the chart layer's reason.
  std::string m;
  EXPECT_FALSE(CVoronoi::DrawVoronoi(b.sites, 3, b.keep, b.minMax, b.edges, false, bad, &m));
  EXPECT_EQ("Cannot write file " + bad + ": cannot create file: No such file or directory - CVoronoi::DrawVoronoi", m);
  EXPECT_FALSE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, false, bad, &m));
  EXPECT_EQ("Cannot write file " + bad + ": cannot create file: No such file or directory - "
            "CVoronoi::DrawNeighborhoodSystem", m);
}

// On a full disk (here the file-size limit) a picture says why and leaves no
// file. Run in a child so the limit touches nothing else.
TEST(Pictures, FailedWriteSaysWhyAndLeavesNoFile) {
  const Built b(Sites({{0, 0}, {4, 2}, {1, 3}}), 3);
  const std::string path = TempPath("full");
  // 1000 bytes; a picture takes tens of kilobytes.
  const int status = vt::InChildWithFileSizeLimit(1000, [&] {
    std::string v, n;
    const bool drawn = CVoronoi::DrawVoronoi(b.sites, 3, b.keep, b.minMax, b.edges, false, path, &v) ||
                       CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, b.ns, true, path, &n);
    return drawn ? 1
           : v != "Cannot write file " + path + ": write failed: File too large - CVoronoi::DrawVoronoi" ? 2
           : n != "Cannot write file " + path + ": write failed: File too large - CVoronoi::DrawNeighborhoodSystem"
               ? 3
               : 0;
  });
  EXPECT_EQ(status, 0) << "1: drawn, 2: Voronoi line, 3: neighbourhood line";
  // Neither the picture nor a temporary beside it.
  const std::string leaf = std::filesystem::path(path).filename().string();
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.size() >= leaf.size() && name.compare(name.size() - leaf.size(), leaf.size(), leaf) == 0)
        << name;
  }
}

TEST(Pictures, Refusals) {
  const Built b(Sites({{0, 0}, {4, 2}, {1, 3}}), 3);
  const std::string path = TempPath("refused");
  struct Case {
    std::function<bool(std::string *)> draw;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&](std::string *m) { return CVoronoi::DrawVoronoi({}, 0, {}, b.minMax, b.edges, false, path, m); }, "No Voronoi Points - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawVoronoi(b.sites, 4, b.keep, b.minMax, b.edges, false, path, m); }, "Wrong Number of Voronoi Points - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawVoronoi(b.sites, 3, {true, true}, b.minMax, b.edges, false, path, m); }, "Wrong Keep Flags - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawVoronoi(b.sites, 3, b.keep, {0, 1, 2}, b.edges, false, path, m); }, "Wrong Data Min Max - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawVoronoi(b.sites, 3, b.keep, {0, std::nan(""), 2, 3}, b.edges, false, path, m); }, "Wrong Data Min Max - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawVoronoi(b.sites, 3, b.keep, b.minMax, {}, false, path, m); }, "No Voronoi Edges - CVoronoi::DrawVoronoi"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem({}, b.scale, b.ns, false, path, m); }, "No Voronoi Points - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(b.sites, {1, 2}, b.ns, false, path, m); }, "Wrong Data Scale - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(b.sites, {2, 1, 0, 1}, b.ns, false, path, m); }, "Wrong Data Scale - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, vt::NS(4), false, path, m); }, "Wrong Neighborhood System - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, vt::NS{{5}}, false, path, m); }, "Wrong Neighborhood System - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(3, b.sites, b.ns, false, path, m); }, "Invalid Point Index - CVoronoi::DrawNeighborhoodSystem"},
      {[&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(0, {}, b.ns, false, path, m); }, "No Voronoi Points - CVoronoi::DrawNeighborhoodSystem"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(vt::Refused(c.draw), c.message);
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << c.message;
  }
}

TEST(Pictures, SinglePointAndWeightedLists) {
  auto rng = vt::Rng(411);
  const Built b(vt::RandomSites(rng, 40, 0, 0, 10), 40);
  const std::string path = TempPath("single");
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(7, b.sites, b.ns, true, path));
  Image img;
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(std::min(img.width, img.height), 300);
  ExpectFrame(img);
  std::vector<std::vector<CNeighbor>> weighted;
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(b.sites, b.minMax, 40, b.edges, weighted, true));
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(b.sites, b.scale, weighted, false, path));
  ASSERT_TRUE(ReadPng(path, img));
  EXPECT_EQ(std::min(img.width, img.height), 600);
  ASSERT_TRUE(CVoronoi::DrawNeighborhoodSystem(3, b.sites, weighted, false, path));
  std::remove(path.c_str());
}

}  // namespace
