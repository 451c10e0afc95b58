// The Voronoi construction against an independent oracle: the Delaunay
// neighbours that Qhull computes for the kept sites. Every construction also
// passes the shared invariant checker (inside vt::Build).
#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using vt::Build;
using vt::Diagram;
using vt::MatchesOracle;

struct RandomCase {
  int n;
  double offsetX, offsetY, scale;
  std::uint64_t seed;
};

class RandomSets : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomSets, NeighboursAreDelaunay) {
  const RandomCase c = GetParam();
  auto rng = vt::Rng(c.seed);
  const Diagram d = Build(vt::RandomSites(rng, c.n, c.offsetX, c.offsetY, c.scale));
  ASSERT_TRUE(d.ok);
  for (bool k : d.keep) EXPECT_TRUE(k);  // random doubles are never that close
  EXPECT_TRUE(MatchesOracle(d));
}

INSTANTIATE_TEST_SUITE_P(
    OffsetsAndScales, RandomSets,
    ::testing::Values(RandomCase{3, 0, 0, 1, 11}, RandomCase{4, 0, 0, 1, 12}, RandomCase{10, 0, 0, 1, 13},
                      RandomCase{100, 0, 0, 1, 14}, RandomCase{1000, 0, 0, 1, 15}, RandomCase{3000, 0, 0, 1, 16},
                      RandomCase{1000, 1e6, 1e6, 1, 17}, RandomCase{1000, -5e3, 2e4, 1e-3, 18},
                      RandomCase{1000, 0, 0, 1e4, 19}, RandomCase{1000, 1e9, -1e9, 1e4, 20},
                      RandomCase{500, 0, 0, 1e-6, 21}, RandomCase{500, 123.456, -0.5, 1e-3, 22},
                      RandomCase{2000, -1e5, 0, 1e3, 23}));

// Elongated sets: a long thin strip in either direction.
TEST(Oracle, ThinStrips) {
  auto rng = vt::Rng(31);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SPoint> wide, tall;
  for (int i = 0; i < 800; ++i) {
    wide.push_back(vt::Site(1000.0 * u(rng), u(rng), i));
    tall.push_back(vt::Site(u(rng), 1000.0 * u(rng), i));
  }
  for (const auto &sites : {wide, tall}) {
    const Diagram d = Build(sites);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(MatchesOracle(d));
  }
}

TEST(Oracle, JitteredGrid) {
  auto rng = vt::Rng(41);
  std::normal_distribution<double> g(0.0, 1e-3);
  std::vector<SPoint> sites;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) sites.push_back(vt::Site(i + g(rng), j + g(rng), static_cast<int>(sites.size())));
  const Diagram d = Build(sites);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(MatchesOracle(d));
}

// Every unit square of an integer grid is cocircular: Fortune adds one diagonal
// per square through an edge of zero length.
TEST(Oracle, IntegerGridIsCocircular) {
  std::vector<SPoint> sites;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 9; ++j) sites.push_back(vt::Site(i, j, static_cast<int>(sites.size())));
  const Diagram d = Build(sites);
  ASSERT_TRUE(d.ok);
  std::size_t diagonals = 0;
  EXPECT_TRUE(MatchesOracle(d, &diagonals));
  EXPECT_EQ(vt::PairsOf(d.ns).size(), 11u * 9u + 12u * 8u + diagonals);
}

TEST(Oracle, CocircularPoints) {
  // The 12 integer points at distance 5 from the origin, alone and with the centre.
  std::vector<std::pair<double, double>> ring = {{5, 0},  {-5, 0}, {0, 5},  {0, -5}, {3, 4},  {3, -4},
                                                 {-3, 4}, {-3, -4}, {4, 3}, {4, -3}, {-4, 3}, {-4, -3}};
  for (bool withCentre : {false, true}) {
    auto xy = ring;
    if (withCentre) xy.push_back({0, 0});
    const Diagram d = Build(vt::Sites(xy));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(MatchesOracle(d));
    if (withCentre) {
      EXPECT_EQ(d.ns[12].size(), 12u);
    }
  }
}

TEST(Oracle, TwoAndThreeSites) {
  for (const auto &xy : std::vector<std::vector<std::pair<double, double>>>{
           {{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{2, 3}, {-1, 7}}, {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {4, 1}, {2, 5}},
           {{-1, -1}, {1, -1}, {0, 1e-3}}}) {
    const Diagram d = Build(vt::Sites(xy));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(MatchesOracle(d));
  }
}

TEST(Oracle, CollinearSites) {
  std::vector<std::pair<double, double>> horizontal, vertical, diagonal, antidiagonal;
  for (int i = 0; i < 15; ++i) {
    horizontal.push_back({i * 1.5, 2.0});
    vertical.push_back({-3.0, i * 0.25});
    diagonal.push_back({i, 2.0 * i});
    antidiagonal.push_back({-i, 3.0 * i});
  }
  std::reverse(vertical.begin(), vertical.end());
  for (const auto &xy : {horizontal, vertical, diagonal, antidiagonal}) {
    const Diagram d = Build(vt::Sites(xy));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(MatchesOracle(d));
  }
}

// Chains of sites, each within the tolerance of the next: everything after the
// first site of a chain is dropped; the kept sites still give the Delaunay pairs.
TEST(Oracle, NearDuplicateChains) {
  auto rng = vt::Rng(51);
  std::vector<SPoint> sites = vt::RandomSites(rng, 300, 0, 0, 100);
  const double step = 100 * 0.6e-7;  // below the tolerance of a data range of about 100
  for (int c = 0; c < 10; ++c) {
    const SPosition start = sites[static_cast<std::size_t>(c * 7)].m_psXY;
    for (int k = 1; k <= 5; ++k)
      sites.push_back(vt::Site(start.m_dX + k * step, start.m_dY + k * step, static_cast<int>(sites.size())));
  }
  // Exact duplicates too.
  for (int c = 0; c < 5; ++c)
    sites.push_back(vt::Site(sites[static_cast<std::size_t>(c * 11 + 3)].m_psXY.m_dX,
                             sites[static_cast<std::size_t>(c * 11 + 3)].m_psXY.m_dY, static_cast<int>(sites.size())));
  const Diagram d = Build(sites);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.keep, vt::ReferenceKeep(sites));
  EXPECT_EQ(std::count(d.keep.begin(), d.keep.end(), false), 55);
  EXPECT_TRUE(MatchesOracle(d));
}

// A far circle event (three sites almost on a line, bulging downwards) gets a
// key far above the bucketed range. Converting that bucket index to int without
// clamping first was undefined and, as int's minimum, put the event into the
// lowest bucket, ahead of nearer events: the diagram came out corrupt. The other
// sites keep clear of the middle site's arc, so the far event stays queued.
TEST(Oracle, FarCircleEventStaysInOrder) {
  auto rng = vt::Rng(61);
  for (double eps : {1e-9, 1e-12, 1e-15}) {
    std::vector<SPoint> sites = {vt::Site(0, 0, 0), vt::Site(1, -eps, 1), vt::Site(2, 0, 2)};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 200; ++i) sites.push_back(vt::Site(3 + 2 * u(rng), 0.1 + 2 * u(rng), static_cast<int>(sites.size())));
    const Diagram d = Build(sites);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(MatchesOracle(d));
  }
}

// Sites rounded to a coarse lattice, with many equal x and equal y values.
TEST(Oracle, RoundedCoordinates) {
  auto rng = vt::Rng(71);
  std::uniform_int_distribution<int> u(0, 40);
  std::vector<SPoint> sites;
  std::set<std::pair<int, int>> seen;
  while (sites.size() < 600) {
    const int x = u(rng), y = u(rng);
    if (seen.insert({x, y}).second) sites.push_back(vt::Site(x * 0.5, y * 0.25, static_cast<int>(sites.size())));
  }
  const Diagram d = Build(sites);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(MatchesOracle(d));
}

}  // namespace
