// Transects: sites nearly collinear along a horizontal or a vertical line, as
// sampled along one latitude or one longitude. Their circle events lie far off
// the line, where rounding is easily larger than the spread of the sites
// across it. The construction must give the diagram that exact arithmetic
// gives: checked against exact Delaunay pairs (a brute force with certified
// predicates) and, at the spreads where Qhull is reliable, against the Qhull
// oracle. Every construction also passes the shared invariant checker.
#include <cfloat>

#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using vt::Build;
using vt::Diagram;
using vt::Pair;

// ---------------------------------------------------------------------------
// Certified predicates: the sign of the floating-point determinant, trusted only
// when it exceeds the a priori bound of its rounding error (Shewchuk's first
// bounds for orient2d and incircle, including the rounded differences), else 0
// for "cannot tell". Valid while nothing underflows or overflows.

const double EPS = DBL_EPSILON / 2;  // unit roundoff, 2^-53
const double ORIENT_BOUND = (3.0 + 16.0 * EPS) * EPS;
const double INCIRCLE_BOUND = (10.0 + 96.0 * EPS) * EPS;

int Sign(double det, double bound) { return det > bound ? 1 : (det < -bound ? -1 : 0); }

// > 0 when a, b, c turn counterclockwise.
int Orient(const SPosition &a, const SPosition &b, const SPosition &c) {
  const double l = (a.m_dX - c.m_dX) * (b.m_dY - c.m_dY), r = (a.m_dY - c.m_dY) * (b.m_dX - c.m_dX);
  return Sign(l - r, ORIENT_BOUND * (std::fabs(l) + std::fabs(r)));
}

// > 0 when d lies inside the circle through the counterclockwise a, b, c.
int InCircle(const SPosition &a, const SPosition &b, const SPosition &c, const SPosition &d) {
  const double adx = a.m_dX - d.m_dX, ady = a.m_dY - d.m_dY, bdx = b.m_dX - d.m_dX, bdy = b.m_dY - d.m_dY;
  const double cdx = c.m_dX - d.m_dX, cdy = c.m_dY - d.m_dY;
  const double bc = bdx * cdy, cb = cdx * bdy, ca = cdx * ady, ac = adx * cdy, ab = adx * bdy, ba = bdx * ady;
  const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  const double det = al * (bc - cb) + bl * (ca - ac) + cl * (ab - ba);
  const double permanent =
      (std::fabs(bc) + std::fabs(cb)) * al + (std::fabs(ca) + std::fabs(ac)) * bl + (std::fabs(ab) + std::fabs(ba)) * cl;
  return Sign(det, INCIRCLE_BOUND * permanent);
}

// Delaunay pairs of the kept sites by brute force: the sides of every triangle
// whose circumcircle holds no other site. Sound for sites in general position;
// `decided` turns false when a predicate that matters cannot be certified
// (collinear or cocircular sites), and the answer is then no oracle.
struct Exact {
  std::set<Pair> pairs;
  bool decided = true;
};

Exact ExactDelaunay(const Diagram &d) {
  std::vector<SPoint> s;
  for (const SPoint &p : d.sites)
    if (d.keep[static_cast<std::size_t>(p.m_nIndex)]) s.push_back(p);
  Exact e;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        const int o = Orient(s[i].m_psXY, s[j].m_psXY, s[k].m_psXY);
        if (o == 0) {
          e.decided = false;
          continue;
        }
        const SPosition &a = s[i].m_psXY, &b = o > 0 ? s[j].m_psXY : s[k].m_psXY, &c = o > 0 ? s[k].m_psXY : s[j].m_psXY;
        bool empty = true, unsure = false;
        for (std::size_t l = 0; l < n && empty; ++l) {
          if (l == i || l == j || l == k) continue;
          const int in = InCircle(a, b, c, s[l].m_psXY);
          if (in > 0)
            empty = false;
          else if (in == 0)
            unsure = true;
        }
        if (!empty) continue;
        if (unsure) {
          e.decided = false;
          continue;
        }
        e.pairs.insert(vt::MakePair(s[i].m_nIndex, s[j].m_nIndex));
        e.pairs.insert(vt::MakePair(s[i].m_nIndex, s[k].m_nIndex));
        e.pairs.insert(vt::MakePair(s[j].m_nIndex, s[k].m_nIndex));
      }
  return e;
}

// n sites uniform along a line of length 1 at `offset`, spread uniformly over
// `spread` across it: along x (a latitude) or, with x and y swapped, along y.
std::vector<SPoint> Transect(std::mt19937_64 &rng, int n, bool alongX, double spread, double offset) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SPoint> v;
  for (int i = 0; i < n; ++i) {
    const double along = u(rng), across = offset + spread * u(rng);
    v.push_back(alongX ? vt::Site(along, across, i) : vt::Site(across, along, i));
  }
  return v;
}

struct TransectCase {
  bool alongX;
  double spread;  // across the transect, for a length of 1
  double offset;  // of the transect's line from the axis
  int n;
  std::uint64_t seed;
};

std::ostream &operator<<(std::ostream &os, const TransectCase &c) {
  return os << (c.alongX ? "along x" : "along y") << ", spread " << c.spread << ", offset " << c.offset << ", "
            << c.n << " sites, seed " << c.seed;
}

// Qhull, fed the sites as they are, is not an oracle for every transect: it
// merges facets of sites that are not cocircular (among 2000 sites from a
// spread of 1e-9) and loses Delaunay pairs or stops on a flat initial simplex
// (from 1e-12 on). Where it is used here it agreed with the exact pairs on
// every set tried; the pairs it got wrong were checked in exact rational
// arithmetic.
bool QhullReliable(const TransectCase &c) { return c.spread >= 1e-6 || (c.spread >= 1e-9 && c.n <= 60); }

class Transects : public ::testing::TestWithParam<TransectCase> {};

TEST_P(Transects, ExactDelaunayNeighbours) {
  const TransectCase c = GetParam();
  auto rng = vt::Rng(c.seed);
  const Diagram d = Build(Transect(rng, c.n, c.alongX, c.spread, c.offset));
  ASSERT_TRUE(d.ok);
  if (c.n <= 60) {  // the brute force is quartic
    const Exact e = ExactDelaunay(d);
    ASSERT_TRUE(e.decided) << "the certified predicates cannot decide this set: pick another seed";
    EXPECT_EQ(vt::PairsOf(d.ns), e.pairs);
  }
  if (QhullReliable(c)) {
    EXPECT_TRUE(vt::MatchesOracle(d));
  }
}

std::vector<TransectCase> TransectTable() {
  std::vector<TransectCase> t;
  std::uint64_t seed = 200;
  for (bool alongX : {true, false})
    for (double spread : {1e-3, 1e-6, 1e-9, 1e-12}) {
      for (int k = 0; k < 3; ++k) t.push_back({alongX, spread, 0.0, 40, seed++});
      t.push_back({alongX, spread, -0.5, 7, seed++});
      if (spread >= 1e-6) t.push_back({alongX, spread, 0.0, 2000, seed++});  // Qhull only
    }
  // Along one latitude (or longitude) in degrees: the spread is still thousands
  // of units in the last place of the coordinates.
  for (bool alongX : {true, false})
    for (double spread : {1e-6, 1e-9}) t.push_back({alongX, spread, 47.3, 40, seed++});
  return t;
}

INSTANTIATE_TEST_SUITE_P(SpreadsAndDirections, Transects, ::testing::ValuesIn(TransectTable()));

// Four sites along a latitude, and the same with x and y swapped. Along x the
// circle events' keys (centre y + radius, the centres some 1e7 below) cancelled
// to noise larger than the sites' spread, and the diagram came out with the
// diagonal 2-3 instead of 0-1; along y it was right.
TEST(Transect, FourSitesAlongALatitude) {
  const std::vector<std::pair<double, double>> xy = {{0.72, 5.8e-9}, {0.08, 1.2e-9}, {0.97, 3.1e-9}, {0.56, 7.4e-9}};
  const std::set<Pair> expect = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}};
  for (bool swap : {false, true}) {
    std::vector<std::pair<double, double>> sites = xy;
    if (swap)
      for (auto &p : sites) std::swap(p.first, p.second);
    const Diagram d = Build(vt::Sites(sites));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(vt::PairsOf(d.ns), expect) << (swap ? "along y" : "along x");
    const Exact e = ExactDelaunay(d);
    ASSERT_TRUE(e.decided);
    EXPECT_EQ(e.pairs, expect);
  }
}

// The same four sites scaled by 1e-170: their squared differences underflow,
// and the construction returned success with a wrong diagram (vertices at the
// origin, bisector lines some 1e162 times too far out). It refuses them, with
// every output cleared, as it refuses non-finite sites.
TEST(Transect, UnderflowingSpreadIsRefused) {
  const std::vector<std::pair<double, double>> xy = {{0.72, 5.8e-9}, {0.08, 1.2e-9}, {0.97, 3.1e-9}, {0.56, 7.4e-9}};
  for (bool swap : {false, true}) {
    std::vector<std::pair<double, double>> sites;
    for (const auto &p : xy)
      sites.push_back(swap ? std::make_pair(p.second * 1e-170, p.first * 1e-170)
                           : std::make_pair(p.first * 1e-170, p.second * 1e-170));
    std::vector<bool> keep{true};
    std::vector<double> mm{1}, sc{1};
    std::vector<CEdge> edges(2);
    EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi(vt::Sites(sites), keep, mm, sc, edges, m); }),
              "Voronoi Points Too Close - CVoronoi::GetVoronoi");
    EXPECT_TRUE(keep.empty());
    EXPECT_TRUE(mm.empty());
    EXPECT_TRUE(sc.empty());
    EXPECT_TRUE(edges.empty());
  }
}

}  // namespace
