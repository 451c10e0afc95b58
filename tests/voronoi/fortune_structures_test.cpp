// Geometry records, their text form and the node pool.
#include <gtest/gtest.h>

#include <sstream>

#include "FortuneStructures.h"
#include "FreeNodeList.h"

using namespace fenkvoronoi;

namespace {

// Checks the geometry records on their own: default values, equality, the text written by
// operator<< and read back by operator>>, and the growth of the node pool that hands such records
// out. Pt and Missing build the points, and Text renders a record through a fresh stream. The text
// tests compare whole strings, so a changed token order or separator fails them, and two of them
// parse the string again to see what survives.
SPoint Pt(double x, double y, int i) {
  SPoint p;
  p.m_psXY.m_dX = x;
  p.m_psXY.m_dY = y;
  p.m_nIndex = i;
  return p;
}

// Index 0 matters as well as the coordinates: CheckInvariants rejects a missing end that carries
// another number.
SPoint Missing() { return Pt(MISSING_POINT, MISSING_POINT, 0); }

template <class T>
std::string Text(const T &t) {
  // A new stream has the default format of six significant digits, which the expected strings
  // below depend on.
  std::ostringstream os;
  os << t;
  return os.str();
}

TEST(Records, DefaultsAreZero) {
  SPoint p;
  EXPECT_EQ(p.m_psXY.m_dX, 0.0);
  EXPECT_EQ(p.m_psXY.m_dY, 0.0);
  EXPECT_EQ(p.m_nIndex, 0);
  SEdge e;
  EXPECT_EQ(e.m_dA, 0.0);
  EXPECT_EQ(e.m_dB, 0.0);
  EXPECT_EQ(e.m_dC, 0.0);
  EXPECT_EQ(e.m_pptEnd[0], nullptr);
  EXPECT_EQ(e.m_pptEnd[1], nullptr);
  EXPECT_EQ(e.m_pptReg[0], nullptr);
  EXPECT_EQ(e.m_pptReg[1], nullptr);
  EXPECT_EQ(e.m_nIndex, 0);
  CEdge c;
  EXPECT_EQ(c.m_ptEnd[1], SPoint());
  SHalfEdge h;
  EXPECT_EQ(h.m_pheLft, nullptr);
  EXPECT_EQ(h.m_pheRht, nullptr);
  EXPECT_EQ(h.m_peEdge, nullptr);
  EXPECT_EQ(h.m_nSide, 0);
  EXPECT_EQ(h.m_pptVertex, nullptr);
  EXPECT_EQ(h.m_dYStar, 0.0);
  EXPECT_EQ(h.m_phePQNext, nullptr);
}

TEST(Records, Equality) {
  EXPECT_TRUE(Pt(1, 2, 3) == Pt(1, 2, 3));
  EXPECT_FALSE(Pt(1, 2, 3) == Pt(1, 2, 4));  // same place, other number
  EXPECT_FALSE(Pt(1, 2, 3) == Pt(1, 2.5, 3));
  EXPECT_TRUE(Pt(1, 2, 3).m_psXY == Pt(1, 2, 4).m_psXY);
  // One coordinate holding the marker is enough to make a point missing.
  EXPECT_TRUE(IsMissingPoint(Pt(MISSING_POINT, 0, 0)));
  EXPECT_TRUE(IsMissingPoint(Pt(0, MISSING_POINT, 0)));
  EXPECT_FALSE(IsMissingPoint(Pt(1e167, 1e167, 0)));
}

TEST(TextForm, ExactTokens) {
  EXPECT_EQ(Text(Pt(1.5, -2, 7).m_psXY), "1.5 -2");
  EXPECT_EQ(Text(Pt(1.5, -2, 7)), "1.5 -2 7");
  // 1234567.89 has seven digits before the point, more than the precision of six, so the default
  // format switches to an exponent.
  EXPECT_EQ(Text(Pt(3.14159265358979, 1234567.89, 0)), "3.14159 1.23457e+06 0");
  CEdge e;
  e.m_dA = 1;
  e.m_dB = -0.5;
  e.m_dC = 2.25;
  e.m_ptEnd[0] = Pt(1.5, 2, 3);
  e.m_ptEnd[1] = Missing();
  e.m_ptReg[0] = Pt(0, 0, 4);
  e.m_ptReg[1] = Pt(3, 1, 7);
  e.m_nIndex = 12;
  // Token order: a, b, c, then x, y and number of end 0, end 1, site 0 and site 1, and the edge
  // number last, 16 tokens in all.
  EXPECT_EQ(Text(e), "1 -0.5 2.25 1.5 2 3 1e+168 1e+168 0 0 0 4 3 1 7 12");
}

TEST(TextForm, BothEndsMissing) {
  CEdge e;
  e.m_dB = 1;
  e.m_ptEnd[0] = Missing();
  e.m_ptEnd[1] = Missing();
  e.m_ptReg[0] = Pt(0, 0, 0);
  e.m_ptReg[1] = Pt(0, 2, 1);
  e.m_nIndex = 0;
  const std::string s = Text(e);
  EXPECT_EQ(s, "0 1 0 1e+168 1e+168 0 1e+168 1e+168 0 0 0 0 0 2 1 0");
  std::istringstream is(s);
  CEdge r;
  is >> r;
  ASSERT_TRUE(is);
  // Equality compares coordinates exactly, so the marker must parse back from 1e+168 to the very
  // same double.
  EXPECT_EQ(r.m_ptEnd[0], Missing());
  EXPECT_EQ(r.m_ptEnd[1], Missing());
  EXPECT_TRUE(IsMissingPoint(r.m_ptEnd[0]));
}

// The writers use the stream's format as they find it and leave it as it was.
TEST(TextForm, LeavesStreamFormatAlone) {
  std::ostringstream os;
  os.precision(3);
  os << Pt(3.14159, 2.71828, 5);
  EXPECT_EQ(os.str(), "3.14 2.72 5");
  EXPECT_EQ(os.precision(), 3);
  EXPECT_EQ(os.flags(), std::ostringstream().flags());
}

TEST(TextForm, RoundTripKeepsIntegersAndSixDigits) {
  CEdge e;
  e.m_dA = 0.123456789;
  e.m_dB = 1;
  e.m_dC = -98765.4321;
  e.m_ptEnd[0] = Pt(10.000001, -3.3333333, 41);
  e.m_ptEnd[1] = Pt(2, 4, 2147483647);
  e.m_ptReg[0] = Pt(-1e-9, 7e20, 0);
  e.m_ptReg[1] = Pt(5, 6, 99999);
  e.m_nIndex = 123456;
  std::istringstream is(Text(e));
  CEdge r;
  is >> r;
  ASSERT_TRUE(is || is.eof());
  // Doubles lose what lies past six significant digits: 0.123456789 is written as 0.123457, and
  // 10.000001 as 10.
  EXPECT_DOUBLE_EQ(r.m_dA, 0.123457);
  EXPECT_EQ(r.m_dB, 1.0);
  EXPECT_DOUBLE_EQ(r.m_dC, -98765.4);
  EXPECT_DOUBLE_EQ(r.m_ptEnd[0].m_psXY.m_dX, 10.0);
  EXPECT_DOUBLE_EQ(r.m_ptEnd[0].m_psXY.m_dY, -3.33333);
  EXPECT_EQ(r.m_ptEnd[0].m_nIndex, 41);
  // Precision does not apply to integers, so even the largest 32-bit int comes back whole.
  EXPECT_EQ(r.m_ptEnd[1].m_nIndex, 2147483647);
  EXPECT_DOUBLE_EQ(r.m_ptReg[0].m_psXY.m_dX, -1e-9);
  EXPECT_DOUBLE_EQ(r.m_ptReg[0].m_psXY.m_dY, 7e20);
  EXPECT_EQ(r.m_ptReg[1].m_nIndex, 99999);
  EXPECT_EQ(r.m_nIndex, 123456);
}

TEST(NodePool, GrowsInBlocksWithoutMovingNodes) {
  CFreeNodeList<SPoint> pool;
  // The first block is there before any node is requested.
  EXPECT_EQ(pool.Capacity(), 1024u);
  std::vector<SPoint *> handed;
  for (int i = 0; i < 1024; ++i) {
    SPoint *p = pool.GetFreeNode();
    EXPECT_EQ(*p, SPoint());  // handed out with the default value
    p->m_nIndex = i;
    p->m_psXY.m_dX = i * 0.5;
    handed.push_back(p);
  }
  EXPECT_EQ(pool.Capacity(), 1024u);
  // Request 1025 is the first that the initial block cannot serve.
  SPoint *p1025 = pool.GetFreeNode();
  EXPECT_EQ(pool.Capacity(), 2048u);
  EXPECT_EQ(*p1025, SPoint());
  for (int i = 0; i < 1024; ++i) {
    // Reads through the old pointers: growth must neither move nor reset nodes already handed out,
    // since callers keep their addresses.
    EXPECT_EQ(handed[static_cast<std::size_t>(i)]->m_nIndex, i);
    EXPECT_EQ(handed[static_cast<std::size_t>(i)]->m_psXY.m_dX, i * 0.5);
  }
  for (int i = 0; i < 1024; ++i) pool.GetFreeNode();
  // 1024 + 1 + 1024 = 2049 nodes need a third block; capacity grows by one block each time and
  // does not double.
  EXPECT_EQ(pool.Capacity(), 3072u);
  EXPECT_EQ(pool.Used(), 2049);
  // Distinct nodes every time.
  std::set<SPoint *> unique(handed.begin(), handed.end());
  EXPECT_EQ(unique.size(), handed.size());
}

TEST(NodePool, InitializeSetsTheBlockSize) {
  CFreeNodeList<SEdge> pool;
  // Replaces the default block of 1024, so the fifth request adds a second block of 4.
  pool.Initialize(4);
  EXPECT_EQ(pool.Capacity(), 4u);
  for (int i = 0; i < 5; ++i) pool.GetFreeNode();
  EXPECT_EQ(pool.Capacity(), 8u);
}

}  // namespace
