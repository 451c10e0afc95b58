// The beach line (half-edge list), the event queue and the geometric primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "HalfEdgeList.h"
#include "PriorityQueue.h"
#include "VoronoiGeometry.h"

using namespace fenkvoronoi;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

SPoint Pt(double x, double y, int i = 0) {
  SPoint p;
  p.m_psXY.m_dX = x;
  p.m_psXY.m_dY = y;
  p.m_nIndex = i;
  return p;
}

// ---------------------------------------------------------------------------
// Half-edge list

TEST(HalfEdgeList, SentinelsOnly) {
  CHalfEdgeList list(0, 10, 8);
  EXPECT_EQ(list.GetRht(list.GetLftEnd()), list.GetRhtEnd());
  EXPECT_EQ(list.GetLft(list.GetRhtEnd()), list.GetLftEnd());
  EXPECT_EQ(list.GetLft(list.GetLftEnd()), nullptr);
  EXPECT_EQ(list.GetRht(list.GetRhtEnd()), nullptr);
  // Any position, the end buckets and a NaN included. Testing before the first
  // step would have asked the left sentinel (which has no edge) for its side.
  for (double x : {-100.0, 0.0, 3.3, 5.0, 9.99, 10.0, 1e300, -1e300, NaN}) {
    SPosition p = Pt(x, 1).m_psXY;
    EXPECT_EQ(list.GetLftBnd(&p), list.GetLftEnd()) << x;
  }
}

TEST(HalfEdgeList, BucketsClampInFloatingPoint) {
  CHalfEdgeList list(0, 10, 8);
  EXPECT_EQ(list.BucketOf(-1), 0);
  EXPECT_EQ(list.BucketOf(-1e300), 0);
  EXPECT_EQ(list.BucketOf(11), 7);
  EXPECT_EQ(list.BucketOf(1e300), 7);  // far beyond int: must not be converted first
  EXPECT_EQ(list.BucketOf(NaN), 0);
  EXPECT_EQ(list.BucketOf(5), 4);
  EXPECT_EQ(list.BucketOf(0.1), 0);
  EXPECT_EQ(list.BucketOf(9.99), 7);
  CHalfEdgeList flat(3, 3, 8);  // zero width
  EXPECT_EQ(flat.BucketOf(3), 0);
  EXPECT_EQ(flat.BucketOf(100), 0);
}

TEST(HalfEdgeList, RegionsOfHalfEdges) {
  CHalfEdgeList list;
  SPoint bottom = Pt(0, 0, 0), s0 = Pt(1, 1, 1), s1 = Pt(2, 2, 2);
  SEdge e;
  e.m_pptReg[0] = &s0;
  e.m_pptReg[1] = &s1;
  SHalfEdge *left = list.Create(&e, 0), *right = list.Create(&e, 1);
  EXPECT_EQ(list.GetLftRegPnt(list.GetLftEnd(), &bottom), &bottom);
  EXPECT_EQ(list.GetRhtRegPnt(list.GetRhtEnd(), &bottom), &bottom);
  EXPECT_EQ(list.GetLftRegPnt(left, &bottom), &s0);
  EXPECT_EQ(list.GetRhtRegPnt(left, &bottom), &s1);
  EXPECT_EQ(list.GetLftRegPnt(right, &bottom), &s1);
  EXPECT_EQ(list.GetRhtRegPnt(right, &bottom), &s0);
}

TEST(HalfEdgeList, InsertDeleteAndStaleBuckets) {
  CHalfEdgeList list(0, 10, 8);
  CVoronoiGeometry geo(0, 10, 0, 10);
  SPoint a = Pt(2, 0, 0), b = Pt(6, 0, 1);
  SEdge *e = geo.Bisect(&a, &b);  // the line x = 4
  SHalfEdge *h0 = list.Create(e, 0);
  SHalfEdge *h1 = list.Create(e, 1);
  list.Insert(list.GetLftEnd(), h0);
  list.Insert(h0, h1);
  EXPECT_EQ(list.GetRht(h0), h1);
  EXPECT_EQ(list.GetLft(h1), h0);
  // Left of x = 4 the bound is the left sentinel, right of it the left half-edge.
  SPosition p = Pt(3, 1).m_psXY;
  EXPECT_EQ(list.GetLftBnd(&p), list.GetLftEnd());
  p = Pt(5.5, 1).m_psXY;
  EXPECT_EQ(list.GetLftBnd(&p), h0);  // remembered in bucket 4
  list.Delete(h0);
  EXPECT_EQ(h0->m_peEdge, DeletedEdge());
  EXPECT_EQ(list.GetRht(list.GetLftEnd()), h1);
  // The bucket still pointing at the removed half-edge is cleared on reading.
  EXPECT_EQ(list.GetHash(4), nullptr);
  EXPECT_EQ(list.GetHash(4), nullptr);
  EXPECT_EQ(list.GetHash(-1), nullptr);
  EXPECT_EQ(list.GetHash(8), nullptr);
  EXPECT_EQ(list.GetHash(0), list.GetLftEnd());
  EXPECT_EQ(list.GetHash(7), list.GetRhtEnd());
  // The probe moves on to the neighbouring buckets (here up to the right
  // sentinel's) and walks left to the bound: p lies left of the right half-edge,
  // whose top site is (6, 0).
  EXPECT_EQ(list.GetLftBnd(&p), list.GetLftEnd());
  EXPECT_EQ(list.GetHash(4), list.GetLftEnd());
}

// RightOf compares with the beach line's breakpoint, not with the whole
// bisector; the values below follow its three branches by hand.
TEST(HalfEdgeList, RightOfBranches) {
  CVoronoiGeometry geo;
  SPoint a = Pt(0, 0, 0), b = Pt(2, 0, 1);
  SEdge *e = geo.Bisect(&a, &b);  // x = 1: a = 1, b = 0, c = 1; top site (2, 0)
  CHalfEdgeList list;
  SHalfEdge *h0 = list.Create(e, 0), *h1 = list.Create(e, 1);
  SPosition p = Pt(3, -4).m_psXY;
  EXPECT_TRUE(list.RightOf(h0, &p));  // right of the top site, side 0: at once
  p = Pt(1.5, -4).m_psXY;
  EXPECT_FALSE(list.RightOf(h1, &p));  // not right of it, side 1: at once
  p = Pt(1.5, 1).m_psXY;
  EXPECT_TRUE(list.RightOf(h0, &p));  // slow test: y > 0
  p = Pt(1.5, -1).m_psXY;
  EXPECT_FALSE(list.RightOf(h0, &p));
  p = Pt(0.5, 1).m_psXY;
  EXPECT_FALSE(list.RightOf(h0, &p));  // fast test
  p = Pt(3, 1).m_psXY;
  EXPECT_FALSE(list.RightOf(h1, &p));
  p = Pt(3, -1).m_psXY;
  EXPECT_TRUE(list.RightOf(h1, &p));

  SPoint c = Pt(0, 2, 2);
  SEdge *f = geo.Bisect(&a, &c);  // y = 1: a = 0, b = 1, c = 1; top site (0, 2)
  SHalfEdge *g0 = list.Create(f, 0), *g1 = list.Create(f, 1);
  p = Pt(1, 5).m_psXY;
  EXPECT_TRUE(list.RightOf(g0, &p));
  EXPECT_FALSE(list.RightOf(g1, &p));  // t1^2 = 16 > t2^2 + t3^2 = 2
  p = Pt(1, 1.2).m_psXY;
  EXPECT_TRUE(list.RightOf(g1, &p));  // 0.04 < 2
}

// ---------------------------------------------------------------------------
// Event queue

struct Event {
  SHalfEdge he;
  SPoint v;
};

TEST(PriorityQueue, KeysOutsideTheRangeUseTheEndBuckets) {
  CPriorityQueue q(0, 10, 8);
  SHalfEdge h;
  for (auto [key, bucket] : std::vector<std::pair<double, int>>{
           {-1, 0}, {-1e300, 0}, {0, 0}, {5, 4}, {9.99, 7}, {10, 7}, {11, 7}, {1e300, 7}, {NaN, 0}}) {
    h.m_dYStar = key;
    EXPECT_EQ(q.Bucket(&h), bucket) << key;
  }
  CPriorityQueue flat(2, 2, 8);
  h.m_dYStar = 2;
  EXPECT_EQ(flat.Bucket(&h), 0);
}

TEST(PriorityQueue, EqualKeysByXThenReverseInsertion) {
  CPriorityQueue q(0, 10, 8);
  Event e[4];
  e[0].v = Pt(3, 1);
  e[1].v = Pt(1, 1);
  e[2].v = Pt(2, 1);
  e[3].v = Pt(2, 1);
  for (Event &ev : e) q.Insert(&ev.he, &ev.v, 4.0);  // all keys 5
  EXPECT_EQ(q.Count(), 4);
  const SPosition first = q.GetMinPosition();
  EXPECT_EQ(first.m_dX, 1);
  EXPECT_EQ(first.m_dY, 5);
  EXPECT_EQ(q.ExtractMinHalfEdge(), &e[1].he);
  q.GetMinPosition();
  EXPECT_EQ(q.ExtractMinHalfEdge(), &e[3].he);  // same key and x: the later insertion first
  q.GetMinPosition();
  EXPECT_EQ(q.ExtractMinHalfEdge(), &e[2].he);
  q.GetMinPosition();
  SHalfEdge *last = q.ExtractMinHalfEdge();
  EXPECT_EQ(last, &e[0].he);
  EXPECT_EQ(last->m_pptVertex, &e[0].v);  // the vertex stays set
  EXPECT_TRUE(q.Empty());
}

TEST(PriorityQueue, DeleteOfAnEntryThatIsNotQueued) {
  CPriorityQueue q(0, 10, 8);
  Event a, b;
  a.v = Pt(0, 1);
  q.Insert(&a.he, &a.v, 1);
  q.Delete(&b.he);
  EXPECT_EQ(q.Count(), 1);
  q.Delete(&a.he);
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(a.he.m_pptVertex, nullptr);
  q.Delete(&a.he);
  EXPECT_TRUE(q.Empty());
}

TEST(PriorityQueue, ExtractsInKeyOrder) {
  std::mt19937_64 rng(7);
  std::printf("[ seed     ] 7\n");
  std::uniform_real_distribution<double> u(-2, 12);
  CPriorityQueue q(0, 10, 16);
  std::vector<Event> ev(500);
  for (Event &e : ev) {
    e.v = Pt(u(rng), u(rng));
    q.Insert(&e.he, &e.v, std::fabs(u(rng)));
  }
  for (int i = 0; i < 500; i += 3) q.Delete(&ev[static_cast<std::size_t>(i)].he);
  double lastKey = -1e300, lastX = -1e300;
  int n = 0;
  while (!q.Empty()) {
    const SPosition p = q.GetMinPosition();
    SHalfEdge *h = q.ExtractMinHalfEdge();
    EXPECT_EQ(h->m_dYStar, p.m_dY);
    EXPECT_TRUE(p.m_dY > lastKey || (p.m_dY == lastKey && p.m_dX >= lastX));
    lastKey = p.m_dY;
    lastX = p.m_dX;
    ++n;
  }
  EXPECT_EQ(n, 500 - 167);
}

// A key given as such is used as it is: an event whose vertex lies far below
// still comes out by its key.
TEST(PriorityQueue, InsertKeyOrdersLikeInsert) {
  CPriorityQueue q(0, 1, 8);
  Event far, near, plain;
  far.v = Pt(0.5, -1e8);
  near.v = Pt(0.25, 0.5);
  plain.v = Pt(0.75, 0.25);
  q.InsertKey(&far.he, &far.v, 5e-9);
  q.InsertKey(&near.he, &near.v, 0.75);
  q.Insert(&plain.he, &plain.v, 0.25);  // key 0.5
  EXPECT_EQ(far.he.m_dYStar, 5e-9);
  EXPECT_EQ(q.GetMinPosition().m_dY, 5e-9);
  EXPECT_EQ(q.GetMinPosition().m_dX, 0.5);
  EXPECT_EQ(q.ExtractMinHalfEdge(), &far.he);
  q.GetMinPosition();
  EXPECT_EQ(q.ExtractMinHalfEdge(), &plain.he);
  q.GetMinPosition();
  EXPECT_EQ(q.ExtractMinHalfEdge(), &near.he);
  EXPECT_TRUE(q.Empty());
}

// ---------------------------------------------------------------------------
// Geometry

// The top of a circle, seen from any of its points, with the centre below,
// level with and above the site: the same key.
TEST(Geometry, CircleTopFromEveryPoint) {
  CVoronoiGeometry g;
  SPoint c = Pt(1, 2);
  for (const SPoint &s : {Pt(4, 6), Pt(-2, 6), Pt(6, 2), Pt(-4, 2), Pt(4, -2), Pt(-2, -2), Pt(1, 7), Pt(1, -3)})
    EXPECT_EQ(g.CircleTop(&c, &s), 7.0) << s.m_psXY.m_dX << ", " << s.m_psXY.m_dY;
}

// A huge circle through nearly collinear sites on a horizontal line: its top
// lies a hair above the sites. Centre y + radius cancelled to exactly 0 here
// (radius 1e8 + 5e-9 rounds to 1e8), which put the circle event before site
// events it follows.
TEST(Geometry, CircleTopOfAHugeCircleDoesNotCancel) {
  CVoronoiGeometry g;
  for (double h : {0.0, 1e-9, -1e-9}) {
    const double Y = 1e8;
    SPoint c = Pt(0, -Y), s = Pt(1, h);
    // Exact: h + (r - (h + Y)) with r = sqrt(1 + (h + Y)^2), that is h + 1 / (r + h + Y).
    const double expect = h + 1.0 / (2.0 * (h + Y));
    EXPECT_NEAR(g.CircleTop(&c, &s), expect, 1e-15 * 5e-9) << h;
    EXPECT_GE(g.CircleTop(&c, &s), h);  // never below its site
  }
}

TEST(Geometry, BisectorCoefficients) {
  CVoronoiGeometry g;
  SPoint a = Pt(0, 0), b = Pt(4, 0), c = Pt(0, 6), d = Pt(2, 2), e = Pt(2, -2);
  SEdge *h = g.Bisect(&a, &b);
  EXPECT_EQ(h->m_dA, 1.0);
  EXPECT_EQ(h->m_dB, 0.0);
  EXPECT_EQ(h->m_dC, 2.0);
  SEdge *v = g.Bisect(&a, &c);
  EXPECT_EQ(v->m_dA, 0.0);
  EXPECT_EQ(v->m_dB, 1.0);
  EXPECT_EQ(v->m_dC, 3.0);
  SEdge *p = g.Bisect(&a, &d);  // |dx| == |dy|: b is the one set to 1
  EXPECT_EQ(p->m_dB, 1.0);
  EXPECT_EQ(p->m_dA, 1.0);
  EXPECT_EQ(p->m_dC, 2.0);
  SEdge *m = g.Bisect(&a, &e);
  EXPECT_EQ(m->m_dB, 1.0);
  EXPECT_EQ(m->m_dA, -1.0);
  EXPECT_EQ(m->m_dC, -2.0);
  EXPECT_EQ(h->m_nIndex, 0);
  EXPECT_EQ(v->m_nIndex, 1);
  EXPECT_EQ(m->m_nIndex, 3);
  EXPECT_EQ(g.GetNoE(), 4);
  EXPECT_EQ(m->m_pptReg[0], &a);
  EXPECT_EQ(m->m_pptReg[1], &e);
  EXPECT_EQ(m->m_pptEnd[0], nullptr);
}

TEST(Geometry, IntersectCircumcentre) {
  CVoronoiGeometry g;
  SPoint a = Pt(0, 0), b = Pt(4, 0), c = Pt(0, 2);
  SEdge *ab = g.Bisect(&a, &b);  // x = 2
  SEdge *ac = g.Bisect(&a, &c);  // y = 1
  SHalfEdge h1, h2;
  h1.m_peEdge = ab;
  h2.m_peEdge = ac;
  h1.m_nSide = 0;  // lower site 1 is b = (4, 0); x = 2 lies left of it: side 0 accepts
  SPoint *v = g.Intersect(&h1, &h2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->m_psXY.m_dX, 2.0);
  EXPECT_EQ(v->m_psXY.m_dY, 1.0);
  EXPECT_EQ(v->m_nIndex, 0);
  h1.m_nSide = 1;
  EXPECT_EQ(g.Intersect(&h1, &h2), nullptr);
  g.MakeVertex(v);
  EXPECT_EQ(v->m_nIndex, 0);
  EXPECT_EQ(g.GetNoV(), 1);
  EXPECT_DOUBLE_EQ(g.Distance(v, &b), std::sqrt(5.0));
}

TEST(Geometry, NoIntersection) {
  CVoronoiGeometry g;
  SPoint a = Pt(0, 0), b = Pt(4, 0), c = Pt(0, 2), d = Pt(4, 2);
  SHalfEdge h1, h2, sentinel;
  h1.m_peEdge = g.Bisect(&a, &b);
  h2.m_peEdge = g.Bisect(&c, &b);  // same site 1: never intersect
  EXPECT_EQ(g.Intersect(&h1, &h2), nullptr);
  h2.m_peEdge = g.Bisect(&c, &d);  // parallel to the first
  EXPECT_EQ(g.Intersect(&h1, &h2), nullptr);
  EXPECT_EQ(g.Intersect(&h1, &sentinel), nullptr);
}

TEST(Geometry, EndPoints) {
  CVoronoiGeometry g;
  SPoint a = Pt(0, 0), b = Pt(4, 0), v0 = Pt(2, 1), v1 = Pt(2, -1);
  SEdge *e = g.Bisect(&a, &b);
  EXPECT_FALSE(g.EndPoint(e, 1, &v1));
  EXPECT_EQ(e->m_pptEnd[1], &v1);
  EXPECT_TRUE(g.EndPoint(e, 0, &v0));
  EXPECT_EQ(e->m_pptEnd[0], &v0);
}

TEST(Geometry, Limits) {
  CVoronoiGeometry g(0, 10, 5, 25);
  EXPECT_DOUBLE_EQ(g.GetXMinLmt(), -1);
  EXPECT_DOUBLE_EQ(g.GetXMaxLmt(), 11);
  EXPECT_DOUBLE_EQ(g.GetYMinLmt(), 3);
  EXPECT_DOUBLE_EQ(g.GetYMaxLmt(), 27);
  CVoronoiGeometry flat(4, 4, 0, 1);
  EXPECT_EQ(flat.GetXMinLmt(), 4);
  EXPECT_EQ(flat.GetXMaxLmt(), 4);
  CVoronoiGeometry def;
  EXPECT_DOUBLE_EQ(def.GetXMinLmt(), -9.6);
  EXPECT_DOUBLE_EQ(def.GetYMaxLmt(), 9.6);
}

TEST(Geometry, ClipInfiniteLines) {
  CVoronoiGeometry g(0, 10, 0, 10);  // limits -1 ... 11
  SPoint a = Pt(2, 5), b = Pt(6, 5), c = Pt(5, 2), d = Pt(5, 8), e = Pt(0, 0), f = Pt(10, 10);
  SPosition p1, p2;
  g.ClipEdge(g.Bisect(&a, &b), p1, p2);  // x = 4
  EXPECT_EQ(p1.m_dX, 4);
  EXPECT_EQ(p2.m_dX, 4);
  EXPECT_EQ(std::min(p1.m_dY, p2.m_dY), -1);
  EXPECT_EQ(std::max(p1.m_dY, p2.m_dY), 11);
  g.ClipEdge(g.Bisect(&c, &d), p1, p2);  // y = 5
  EXPECT_EQ(p1.m_dY, 5);
  EXPECT_EQ(p2.m_dY, 5);
  EXPECT_EQ(std::min(p1.m_dX, p2.m_dX), -1);
  EXPECT_EQ(std::max(p1.m_dX, p2.m_dX), 11);
  g.ClipEdge(g.Bisect(&e, &f), p1, p2);  // x + y = 10, both ends on the limits
  EXPECT_DOUBLE_EQ(p1.m_dX + p1.m_dY, 10);
  EXPECT_DOUBLE_EQ(p2.m_dX + p2.m_dY, 10);
  EXPECT_DOUBLE_EQ(std::min(p1.m_dX, p2.m_dX), -1);
  EXPECT_DOUBLE_EQ(std::max(p1.m_dX, p2.m_dX), 11);
}

TEST(Geometry, ClipSegmentAndMiss) {
  CVoronoiGeometry g(0, 10, 0, 10);
  SPoint a = Pt(2, 5), b = Pt(6, 5), v0 = Pt(4, 3), v1 = Pt(4, 7);
  SEdge *e = g.Bisect(&a, &b);
  g.EndPoint(e, 0, &v0);
  g.EndPoint(e, 1, &v1);
  SPosition p1, p2;
  g.ClipEdge(e, p1, p2);
  EXPECT_EQ(std::min(p1.m_dY, p2.m_dY), 3);
  EXPECT_EQ(std::max(p1.m_dY, p2.m_dY), 7);
  // Wholly outside the limits: the outputs stay as they were.
  SPoint c = Pt(20, 0), d = Pt(40, 0);
  SPosition q1 = Pt(1e168, 1e168).m_psXY, q2 = q1;
  g.ClipEdge(g.Bisect(&c, &d), q1, q2);  // x = 30
  EXPECT_EQ(q1.m_dX, 1e168);
  EXPECT_EQ(q2.m_dY, 1e168);
  SPoint s = Pt(5, 30), t = Pt(5, 50);
  g.ClipEdge(g.Bisect(&s, &t), q1, q2);  // y = 40
  EXPECT_EQ(q1.m_dX, 1e168);
  EXPECT_EQ(q2.m_dY, 1e168);
}

}  // namespace
