// The construction's own cases: sizes 0 to 3, lines of sites, near-duplicates,
// invariance under reordering and exact scaling, and the refusals.
#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using vt::Build;
using vt::Diagram;
using vt::Site;
using vt::Sites;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST(Construction, NoSite) {
  std::vector<bool> keep{true};
  std::vector<double> mm{1}, sc{2};
  std::vector<CEdge> edges(1);
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi({}, keep, mm, sc, edges, m); }),
            "No Voronoi Points - CVoronoi::GetVoronoi");
}

TEST(Construction, OneSiteLeavesTheOutputsAlone) {
  std::vector<bool> keep{false, false};
  std::vector<double> mm{1, 2, 3}, sc{4};
  std::vector<CEdge> edges(3);
  EXPECT_TRUE(CVoronoi::GetVoronoi({Site(5, 5, 0)}, keep, mm, sc, edges));
  EXPECT_EQ(keep.size(), 2u);
  EXPECT_EQ(mm, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(sc.size(), 1u);
  EXPECT_EQ(edges.size(), 3u);
}

TEST(Construction, TwoSites) {
  const Diagram d = Build(Sites({{0, 0}, {4, 2}}));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.edges.size(), 2u);  // the one bisector, listed twice
  std::ostringstream a, b;
  a << d.edges[0];
  b << d.edges[1];
  EXPECT_EQ(a.str(), b.str());
  const CEdge &e = d.edges[0];
  EXPECT_EQ(e.m_nIndex, 0);
  EXPECT_TRUE(IsMissingPoint(e.m_ptEnd[0]));
  EXPECT_TRUE(IsMissingPoint(e.m_ptEnd[1]));
  EXPECT_EQ(e.m_dA, 1.0);
  EXPECT_EQ(e.m_dB, 0.5);
  EXPECT_DOUBLE_EQ(e.m_dA * 2 + e.m_dB * 1, e.m_dC);  // the midpoint (2, 1) lies on it
  EXPECT_EQ(e.m_ptReg[0].m_nIndex, 0);
  EXPECT_EQ(e.m_ptReg[1].m_nIndex, 1);
  EXPECT_EQ(d.minMax, (std::vector<double>{0, 4, 0, 2}));
  EXPECT_DOUBLE_EQ(d.scale[0], -0.4);
  EXPECT_DOUBLE_EQ(d.scale[1], 4.4);
  EXPECT_DOUBLE_EQ(d.scale[2], -0.2);
  EXPECT_DOUBLE_EQ(d.scale[3], 2.2);
  EXPECT_EQ(d.ns, (vt::NS{{1, 1}, {0, 0}}));
}

TEST(Construction, ThreeSitesMeetAtTheCircumcentre) {
  const Diagram d = Build(Sites({{0, 0}, {4, 0}, {0, 2}}));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.edges.size(), 3u);
  std::set<vt::Pair> pairs;
  for (const CEdge &e : d.edges) {
    const int ends = IsMissingPoint(e.m_ptEnd[0]) + IsMissingPoint(e.m_ptEnd[1]);
    EXPECT_EQ(ends, 1);
    const SPoint &v = IsMissingPoint(e.m_ptEnd[0]) ? e.m_ptEnd[1] : e.m_ptEnd[0];
    EXPECT_EQ(v.m_nIndex, 0);
    EXPECT_DOUBLE_EQ(v.m_psXY.m_dX, 2);
    EXPECT_DOUBLE_EQ(v.m_psXY.m_dY, 1);
    pairs.insert(vt::MakePair(e.m_ptReg[0].m_nIndex, e.m_ptReg[1].m_nIndex));
  }
  EXPECT_EQ(pairs, (std::set<vt::Pair>{{0, 1}, {0, 2}, {1, 2}}));
  std::set<int> numbers;
  for (const CEdge &e : d.edges) numbers.insert(e.m_nIndex);
  EXPECT_EQ(numbers, (std::set<int>{0, 1, 2}));
}

// Finished edges come first, in the order their second end was set; edges still
// on the beach line follow.
TEST(Construction, FinishedEdgesFirst) {
  auto rng = vt::Rng(101);
  const Diagram d = Build(vt::RandomSites(rng, 400, 0, 0, 1));
  ASSERT_TRUE(d.ok);
  bool open = false;
  for (const CEdge &e : d.edges) {
    const bool finished = !IsMissingPoint(e.m_ptEnd[0]) && !IsMissingPoint(e.m_ptEnd[1]);
    if (!finished) open = true;
    EXPECT_FALSE(open && finished) << "finished edge " << e.m_nIndex << " after an unfinished one";
  }
}

TEST(Construction, SitesOnALineGiveOnlyLines) {
  std::vector<std::pair<double, double>> horizontal, vertical;
  for (int i = 0; i < 6; ++i) {
    horizontal.push_back({i * 2.0, 1.0});
    vertical.push_back({1.0, 10.0 - i * 3.0});
  }
  for (const auto &xy : {horizontal, vertical}) {
    const Diagram d = Build(Sites(xy));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.edges.size(), 10u);  // five lines, each twice
    for (const CEdge &e : d.edges) {
      EXPECT_TRUE(IsMissingPoint(e.m_ptEnd[0]));
      EXPECT_TRUE(IsMissingPoint(e.m_ptEnd[1]));
    }
    EXPECT_EQ(d.ns[0].size(), 2u);
    EXPECT_EQ(d.ns[2].size(), 4u);
  }
}

TEST(Construction, NearDuplicateDropped) {
  // Data range 10 in x and y: tolerance 1e-6.
  const Diagram d = Build(Sites({{0, 0}, {10, 10}, {5, 5}, {5 + 5e-7, 5 + 5e-7}, {3, 7}, {5 - 9e-7, 5 - 5e-7}}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.keep, (std::vector<bool>{true, true, false, false, true, true}));  // (5-9e-7, 5-5e-7) sorts first
  EXPECT_TRUE(d.ns[2].empty());
  EXPECT_TRUE(d.ns[3].empty());
}

TEST(Construction, NearDuplicateChainKeepsOnlyItsFirst) {
  std::vector<std::pair<double, double>> xy = {{0, 0}, {100, 100}};
  for (int k = 0; k < 8; ++k) xy.push_back({50 + k * 8e-6, 50 + k * 8e-6});  // each within 1e-5 of the next
  const Diagram d = Build(Sites(xy));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(std::count(d.keep.begin(), d.keep.end(), true), 3);
  EXPECT_TRUE(d.keep[2]);
  EXPECT_EQ(d.keep, vt::ReferenceKeep(Sites(xy)));
}

// With every site on one vertical (horizontal) line the x (y) tolerance is 0, so
// only exact duplicates are dropped, the lowest index kept; without that, the
// bisector of two equal sites was 0/0 and put NaN into the diagram.
TEST(Construction, ExactDuplicatesOnALineAreDropped) {
  for (bool vertical : {true, false}) {
    std::vector<std::pair<double, double>> xy;
    for (double t : {3.0, 1.0, 3.0, 2.0, 1.0, 3.0, 2.0 + 1e-12}) xy.push_back(vertical ? std::make_pair(7.0, t) : std::make_pair(t, 7.0));
    const Diagram d = Build(Sites(xy));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.keep, (std::vector<bool>{true, true, false, true, false, false, true}));
    for (const CEdge &e : d.edges) EXPECT_TRUE(std::isfinite(e.m_dA) && std::isfinite(e.m_dB) && std::isfinite(e.m_dC));
    EXPECT_TRUE(vt::MatchesOracle(d));
  }
}

TEST(Construction, AllSitesEqual) {
  std::vector<bool> keep;
  std::vector<double> mm, sc;
  std::vector<CEdge> edges;
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi(Sites({{2, 3}, {2, 3}, {2, 3}}), keep, mm, sc, edges, m); }),
            "Failed to find any Voronoi edge - CVoronoi::GetVoronoi");
  EXPECT_EQ(keep, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(mm, (std::vector<double>{2, 2, 3, 3}));
  EXPECT_EQ(sc, (std::vector<double>{2, 2, 3, 3}));
  EXPECT_TRUE(edges.empty());
}

// Distinct positions in any order: the same lines, ends and numbers; only the
// site indices follow the input order.
TEST(Construction, OrderOfTheSitesDoesNotMatter) {
  auto rng = vt::Rng(111);
  const std::vector<SPoint> sites = vt::RandomSites(rng, 300, -2, 5, 3);
  std::vector<int> perm(sites.size());
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<int>(i);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<SPoint> shuffled(sites.size());
  for (std::size_t i = 0; i < perm.size(); ++i) {
    shuffled[i] = sites[static_cast<std::size_t>(perm[i])];
    shuffled[i].m_nIndex = static_cast<int>(i);
  }
  const Diagram a = Build(sites), b = Build(shuffled);
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_EQ(a.edges.size(), b.edges.size());
  for (std::size_t k = 0; k < a.edges.size(); ++k) {
    const CEdge &ea = a.edges[k], &eb = b.edges[k];
    EXPECT_EQ(ea.m_nIndex, eb.m_nIndex);
    EXPECT_EQ(ea.m_dA, eb.m_dA);
    EXPECT_EQ(ea.m_dB, eb.m_dB);
    EXPECT_EQ(ea.m_dC, eb.m_dC);
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(ea.m_ptEnd[s], eb.m_ptEnd[s]);
      EXPECT_EQ(ea.m_ptReg[s].m_psXY, eb.m_ptReg[s].m_psXY);
      EXPECT_EQ(ea.m_ptReg[s].m_nIndex, perm[static_cast<std::size_t>(eb.m_ptReg[s].m_nIndex)]);
    }
  }
}

// Scaling by a power of two is exact in floating point, and so is every step of
// the construction: the whole diagram scales exactly.
TEST(Construction, PowerOfTwoScalingIsExact) {
  auto rng = vt::Rng(121);
  const std::vector<SPoint> sites = vt::RandomSites(rng, 500, -1, 2, 10);
  for (double f : {0.125, 1024.0}) {
    std::vector<SPoint> scaled = sites;
    for (SPoint &s : scaled) {
      s.m_psXY.m_dX *= f;
      s.m_psXY.m_dY *= f;
    }
    const Diagram a = Build(sites), b = Build(scaled);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.edges.size(), b.edges.size());
    EXPECT_EQ(a.ns, b.ns);
    for (std::size_t k = 0; k < a.edges.size(); ++k) {
      const CEdge &ea = a.edges[k], &eb = b.edges[k];
      EXPECT_EQ(ea.m_dA, eb.m_dA);
      EXPECT_EQ(ea.m_dB, eb.m_dB);
      EXPECT_EQ(ea.m_dC * f, eb.m_dC);
      for (int s = 0; s < 2; ++s) {
        if (IsMissingPoint(ea.m_ptEnd[s])) {
          EXPECT_TRUE(IsMissingPoint(eb.m_ptEnd[s]));
          continue;
        }
        EXPECT_EQ(ea.m_ptEnd[s].m_psXY.m_dX * f, eb.m_ptEnd[s].m_psXY.m_dX);
        EXPECT_EQ(ea.m_ptEnd[s].m_psXY.m_dY * f, eb.m_ptEnd[s].m_psXY.m_dY);
        EXPECT_EQ(ea.m_ptEnd[s].m_nIndex, eb.m_ptEnd[s].m_nIndex);
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.scale[static_cast<std::size_t>(i)] * f, b.scale[static_cast<std::size_t>(i)]);
  }
}

// A translation changes the rounding but not the neighbours of scattered sites.
TEST(Construction, TranslationKeepsTheNeighbours) {
  auto rng = vt::Rng(131);
  const std::vector<SPoint> sites = vt::RandomSites(rng, 500, 0, 0, 1);
  const Diagram a = Build(sites);
  for (double off : {1e3, -7.25e5, 3e7}) {
    std::vector<SPoint> moved = sites;
    for (SPoint &s : moved) {
      s.m_psXY.m_dX += off;
      s.m_psXY.m_dY -= off / 2;
    }
    const Diagram b = Build(moved);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(vt::PairsOf(a.ns), vt::PairsOf(b.ns)) << off;
  }
}

struct Refusal {
  std::vector<std::pair<double, double>> xy;
  std::string message;
};

// Non-finite coordinates, and coordinates whose bisectors or vertices overflow,
// make the construction fail with every output empty: nothing with a NaN or an
// infinity can go on to the Voronoi file or the pictures.
TEST(Construction, RefusesWhatItCannotRepresent) {
  const std::string nonFinite = "Non-finite Voronoi Point - CVoronoi::GetVoronoi\n";
  const std::string range = "Voronoi Points Out of Range - CVoronoi::GetVoronoi\n";
  const std::vector<Refusal> cases = {
      {{{0, 0}, {NaN, 1}, {2, 2}}, nonFinite},
      {{{0, 0}, {1, Inf}, {2, 2}}, nonFinite},
      {{{-Inf, 0}}, nonFinite},
      {{{-1.7e308, 0}, {1.7e308, 1}}, range},     // the box is wider than a double
      {{{0, 0}, {1e200, 1e200}, {-1e200, 3e199}}, range},  // bisectors overflow
      {{{1e160, 0}, {0, 1e160}, {1, 1}}, range},
  };
  for (const Refusal &c : cases) {
    std::vector<bool> keep{true};
    std::vector<double> mm{1}, sc{1};
    std::vector<CEdge> edges(2);
    // The shell shows the cause from the returned line; nothing goes to standard error.
    EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi(Sites(c.xy), keep, mm, sc, edges, m); }) +
                  "\n",
              c.message);
    EXPECT_TRUE(keep.empty());
    EXPECT_TRUE(mm.empty());
    EXPECT_TRUE(sc.empty());
    EXPECT_TRUE(edges.empty());
  }
}

TEST(Construction, LargeButRepresentableCoordinates) {
  auto rng = vt::Rng(141);
  for (double scale : {1e100, 1e-100}) {
    const Diagram d = Build(vt::RandomSites(rng, 200, 0, 0, scale));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(vt::MatchesOracle(d));
  }
}

// Kept sites closer than 2^-485 (about 1e-146) in both x and y have squared
// differences too near the underflow threshold for the bisectors and circle
// events built from them: refused, every output cleared. Exactly at the bound
// the diagram is still the exactly scaled one. Sites on one vertical line have
// no near-duplicate tolerance in x, so nothing else stops such a pair there.
TEST(Construction, RefusesSitesTooCloseForTheirSquares) {
  const std::vector<std::pair<double, double>> triangle = {{0, 0}, {1, 0}, {0, 1}, {3, 2}};
  auto scaled = [&](double f) {
    std::vector<std::pair<double, double>> xy;
    for (const auto &p : triangle) xy.push_back({p.first * f, p.second * f});
    return xy;
  };
  const Diagram unit = Build(Sites(triangle));
  const Diagram bound = Build(Sites(scaled(std::ldexp(1.0, -485))));
  ASSERT_TRUE(unit.ok && bound.ok);
  EXPECT_EQ(unit.ns, bound.ns);
  ASSERT_EQ(unit.edges.size(), bound.edges.size());
  for (std::size_t k = 0; k < unit.edges.size(); ++k)
    EXPECT_EQ(std::ldexp(unit.edges[k].m_dC, -485), bound.edges[k].m_dC);

  for (const auto &xy : {scaled(std::ldexp(1.0, -486)), scaled(1e-170), scaled(std::ldexp(1.0, -1074)),
                         std::vector<std::pair<double, double>>{{0, 0}, {0, 1e-160}, {0, 1}}}) {
    std::vector<bool> keep{true};
    std::vector<double> mm{1}, sc{1};
    std::vector<CEdge> edges(2);
    EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi(Sites(xy), keep, mm, sc, edges, m); }),
              "Voronoi Points Too Close - CVoronoi::GetVoronoi") << xy[1].first;
    EXPECT_TRUE(keep.empty());
    EXPECT_TRUE(mm.empty());
    EXPECT_TRUE(sc.empty());
    EXPECT_TRUE(edges.empty());
  }
}

TEST(Construction, RefusesIndicesOutsideTheSites) {
  std::vector<bool> keep;
  std::vector<double> mm, sc;
  std::vector<CEdge> edges;
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetVoronoi({Site(0, 0, 0), Site(1, 1, 2)}, keep, mm, sc, edges, m); }),
            "Wrong Voronoi Point Index - CVoronoi::GetVoronoi");
}

// The windowed near-duplicate scan against the plain comparison of every pair,
// on sets made to crowd the tolerance: clusters, thin bands of equal y, lines.
TEST(Construction, NearDuplicateScanMatchesThePairwiseRule) {
  auto rng = vt::Rng(151);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::vector<SPoint>> sets;
  {
    std::vector<SPoint> s = vt::RandomSites(rng, 100, 0, 0, 1);
    for (int c = 0; c < 300; ++c) {  // clusters at the scale of the tolerance
      const SPoint &p = s[static_cast<std::size_t>(c % 100)];
      s.push_back(Site(p.m_psXY.m_dX + (u(rng) - 0.5) * 4e-7, p.m_psXY.m_dY + (u(rng) - 0.5) * 4e-7, static_cast<int>(s.size())));
    }
    sets.push_back(s);
  }
  {
    std::vector<SPoint> s;  // two rows of equal y, x on a fine lattice
    for (int i = 0; i < 400; ++i) s.push_back(Site(std::floor(u(rng) * 3e7) / 3e7, (i % 2) ? 1.0 : 0.0, i));
    sets.push_back(s);
  }
  {
    std::vector<SPoint> s;  // one row: only exact duplicates count
    for (int i = 0; i < 300; ++i) s.push_back(Site(std::floor(u(rng) * 200), 4.0, i));
    sets.push_back(s);
  }
  {
    std::vector<SPoint> s;  // a thin band of y values within the tolerance
    for (int i = 0; i < 400; ++i) s.push_back(Site(u(rng), 5.0 + u(rng) * 1e-8, i));
    s.push_back(Site(0.5, 6.0, 400));
    sets.push_back(s);
  }
  for (const std::vector<SPoint> &s : sets) {
    const Diagram d = Build(s);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.keep, vt::ReferenceKeep(s));
  }
}

TEST(Construction, Helpers) {
  EXPECT_TRUE(CVoronoi::PointLess(Site(5, 1, 0), Site(0, 2, 1)));
  EXPECT_TRUE(CVoronoi::PointLess(Site(0, 2, 0), Site(1, 2, 1)));
  EXPECT_FALSE(CVoronoi::PointLess(Site(1, 2, 0), Site(1, 2, 1)));
  std::vector<SPoint> v = {Site(1, 1, 0), Site(2, 2, 1)};
  std::vector<bool> keep;
  std::vector<double> mm, sc;
  std::vector<CEdge> edges;
  ASSERT_TRUE(CVoronoi::GetVoronoi(v, keep, mm, sc, edges));  // leaves the cursor after the last site
  EXPECT_EQ(CVoronoi::NextSite(v), nullptr);

  SPoint r0 = Site(0, 0, 3), r1 = Site(2, 0, 4), v0 = Site(1, 5, 9);
  SEdge se;
  se.m_dA = 1;
  se.m_dC = 1;
  se.m_pptReg[0] = &r0;
  se.m_pptReg[1] = &r1;
  se.m_pptEnd[1] = &v0;
  se.m_nIndex = 6;
  CEdge ce;
  EXPECT_FALSE(CVoronoi::CopyEdge(static_cast<const SEdge *>(nullptr), &ce));
  EXPECT_FALSE(CVoronoi::CopyEdge(&se, static_cast<CEdge *>(nullptr)));
  ASSERT_TRUE(CVoronoi::CopyEdge(&se, &ce));
  EXPECT_TRUE(IsMissingPoint(ce.m_ptEnd[0]));
  EXPECT_EQ(ce.m_ptEnd[0].m_nIndex, 0);
  EXPECT_EQ(ce.m_ptEnd[1], v0);
  EXPECT_EQ(ce.m_ptReg[1], r1);
  EXPECT_EQ(ce.m_nIndex, 6);
  SEdge back;
  ASSERT_TRUE(CVoronoi::CopyEdge(&ce, &back));
  EXPECT_EQ(back.m_pptEnd[0], nullptr);
  EXPECT_EQ(back.m_pptEnd[1], &ce.m_ptEnd[1]);
  EXPECT_EQ(back.m_pptReg[0], &ce.m_ptReg[0]);
  EXPECT_EQ(back.m_dC, 1.0);
  EXPECT_EQ(back.m_nIndex, 6);
}

}  // namespace
