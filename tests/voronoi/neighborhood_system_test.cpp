// The neighbourhood system derived from the Voronoi edges.
#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using vt::Site;
using vt::Sites;

// Checks how neighbour lists are derived from Voronoi edges, in the plain form and in the form
// with weights. Hand-made edges from EdgeBetween pin exact lists and refusals, while diagrams from
// vt::Build are compared with ReferenceLists or with filtered pairs. Sites numbered at or above
// the requested count of individuals are dummy points: they shape the diagram but must appear in
// no list. List order follows edge order, so most comparisons are exact rather than on sets.
CEdge EdgeBetween(int a, int b, int number) {
  CEdge e;
  e.m_ptReg[0] = Site(a, 0, a);
  e.m_ptReg[1] = Site(b, 0, b);
  e.m_nIndex = number;
  return e;
}

// The lists as the rule states them: for each individual, every edge in order,
// site 0 then site 1.
vt::NS ReferenceLists(int nNoP, const std::vector<CEdge> &edges) {
  vt::NS ns(static_cast<std::size_t>(nNoP));
  // Scans all edges once per individual, slow but plain. An edge listed twice adds its neighbour
  // twice, and the code under test must do the same.
  for (int i = 0; i < nNoP; ++i)
    for (const CEdge &e : edges)
      for (int s = 0; s < 2; ++s)
        if (e.m_ptReg[s].m_nIndex == i && e.m_ptReg[1 - s].m_nIndex < nNoP)
          ns[static_cast<std::size_t>(i)].push_back(e.m_ptReg[1 - s].m_nIndex);
  return ns;
}

TEST(NeighborhoodSystem, ThreeIndividuals) {
  const vt::Diagram d = vt::Build(Sites({{0, 0}, {4, 0}, {1, 3}}));
  ASSERT_TRUE(d.ok);
  for (int i = 0; i < 3; ++i) {
    std::set<int> others(d.ns[static_cast<std::size_t>(i)].begin(), d.ns[static_cast<std::size_t>(i)].end());
    EXPECT_EQ(d.ns[static_cast<std::size_t>(i)].size(), 2u);
    EXPECT_EQ(others.size(), 2u);
    EXPECT_FALSE(others.count(i));
  }
  EXPECT_EQ(d.ns, ReferenceLists(3, d.edges));
}

TEST(NeighborhoodSystem, InEdgeOrder) {
  const std::vector<CEdge> edges = {EdgeBetween(2, 0, 0), EdgeBetween(0, 1, 1), EdgeBetween(1, 2, 2),
                                    EdgeBetween(0, 3, 3), EdgeBetween(3, 2, 4)};
  vt::NS ns;
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(3, edges, ns));  // site 3 is a dummy point
  // Site 0 meets edges 2-0 and 0-1 in that order, hence {2, 1}; edges 0-3 and 3-2 drop out because
  // 3 is not below the count.
  EXPECT_EQ(ns, (vt::NS{{2, 1}, {0, 2}, {0, 1}}));
  // ns still holds the previous result, so this also shows that lists are replaced, not appended
  // to.
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(4, edges, ns));
  EXPECT_EQ(ns, (vt::NS{{2, 1, 3}, {0, 2}, {0, 1, 3}, {0, 2}}));
}

TEST(NeighborhoodSystem, NoIndividualsOrNoEdges) {
  vt::NS ns = {{7}};
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(0, {EdgeBetween(0, 1, 0)}, ns));
  // No individuals is a success with an empty result, and the old content is gone.
  EXPECT_TRUE(ns.empty());
  ns = {{7}};
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetNeighborhoodSystem(3, {}, ns, m); }),
            "No Voronoi Edges - CVoronoi::GetNeighborhoodSystem");
  // A refused call leaves the caller's lists as they were.
  EXPECT_EQ(ns, (vt::NS{{7}}));
}

// The single pass over the edges gives exactly the lists of one pass per
// individual, dummy points and duplicated edges included.
TEST(NeighborhoodSystem, OnePassGivesTheSameLists) {
  auto rng = vt::Rng(201);
  for (int n : {2, 5, 50, 700}) {
    std::vector<SPoint> sites = vt::RandomSites(rng, n, 10, 10, 5);
    if (n == 2) sites.push_back(Site(12, 10, 2));  // with a line edge listed twice
    const vt::Diagram d = vt::Build(sites);
    ASSERT_TRUE(d.ok);
    // With n / 2 the upper half of the sites become dummy points; the last count differs from n
    // only in the case with the added third site.
    for (int individuals : {0, n / 2, n, static_cast<int>(sites.size())}) {
      vt::NS ns;
      ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(individuals, d.edges, ns));
      EXPECT_EQ(ns, ReferenceLists(individuals, d.edges)) << n << " sites, " << individuals << " individuals";
    }
  }
}

TEST(NeighborhoodSystem, DummyPointsNeverAppear) {
  auto rng = vt::Rng(211);
  std::vector<SPoint> sites = vt::RandomSites(rng, 100, 0, 0, 1);
  // Two rows of four dummy points at x = -0.5, 0.2, 0.9 and 1.6, below and above the unit square,
  // numbered from 100 on.
  for (int i = 0; i < 8; ++i) sites.push_back(Site(-0.5 + (i % 4) * 0.7, i < 4 ? -0.5 : 1.5, 100 + i));
  const vt::Diagram d = vt::Build(sites);
  ASSERT_TRUE(d.ok);
  vt::NS ns;
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(100, d.edges, ns));
  ASSERT_EQ(ns.size(), 100u);
  for (const std::vector<int> &l : ns)
    for (int j : l) EXPECT_LT(j, 100);
  // The expected pairs come from the full diagram of 108 sites, keeping those with both ends below
  // 100.
  std::set<vt::Pair> individualsOnly;
  for (const vt::Pair &p : vt::PairsOf(d.ns))
    if (p.first < 100 && p.second < 100) individualsOnly.insert(p);
  EXPECT_EQ(vt::PairsOf(ns), individualsOnly);
}

TEST(NeighborhoodSystem, Weighted) {
  // Larger data range 10 (x); sites 0-1 at 5 (half the range), 0-2 at 0.4, 0-3 at 2.
  const std::vector<SPoint> sites = Sites({{0, 0}, {5, 0}, {0, 0.4}, {0, 2}, {10, 1}});
  const std::vector<double> mm = {0, 10, 0, 2};
  // EdgeBetween puts its sites at (a, 0) and (b, 0), so the expected weights hold only if
  // distances are taken from `sites`, not from the edges.
  const std::vector<CEdge> edges = {EdgeBetween(0, 1, 0), EdgeBetween(0, 2, 1), EdgeBetween(3, 0, 2),
                                    EdgeBetween(0, 4, 3), EdgeBetween(1, 4, 4)};
  std::vector<std::vector<CNeighbor>> ns;
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(sites, mm, 4, edges, ns, true));
  ASSERT_EQ(ns.size(), 4u);
  ASSERT_EQ(ns[0].size(), 3u);
  EXPECT_EQ(ns[0][0].m_nIndex, 1);
  // The three expected weights fit 0.5 / distance capped at 1: 0.5 / 5 = 0.1, 0.5 / 0.4 = 1.25
  // becomes 1, and 0.5 / 2 = 0.25.
  EXPECT_DOUBLE_EQ(ns[0][0].m_dWeight, 0.1);
  EXPECT_EQ(ns[0][1].m_nIndex, 2);
  EXPECT_DOUBLE_EQ(ns[0][1].m_dWeight, 1.0);
  EXPECT_EQ(ns[0][2].m_nIndex, 3);
  EXPECT_DOUBLE_EQ(ns[0][2].m_dWeight, 0.25);
  // Edge 3-0 names site 3 first, yet both ends must receive each other.
  EXPECT_EQ(ns[3].size(), 1u);
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(sites, mm, 4, edges, ns, false));
  for (const auto &l : ns)
    for (const CNeighbor &nb : l) EXPECT_EQ(nb.m_dWeight, 1.0);

  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetNeighborhoodSystem({}, mm, 0, edges, ns, true, m); }),
            "No Voronoi Points - CVoronoi::GetNeighborhoodSystem");
  // Six individuals cannot come from five sites.
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetNeighborhoodSystem(sites, mm, 6, edges, ns, true, m); }),
            "Wrong Number of Data Points - CVoronoi::GetNeighborhoodSystem");
  EXPECT_EQ(vt::Refused([&](std::string *m) { return CVoronoi::GetNeighborhoodSystem(sites, mm, 4, {}, ns, true, m); }),
            "No Voronoi Edges - CVoronoi::GetNeighborhoodSystem");
}

}  // namespace
