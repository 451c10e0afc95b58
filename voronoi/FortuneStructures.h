// Geometry records of the sweep-line Voronoi construction and their text form.
//
// What: the plain records shared by the construction, the Voronoi file and the
// pictures: a position, a point with a number, the edge of the sweep (which
// points into node pools), the edge of the finished diagram (which holds its
// points by value) and the half-edge of the beach line.
// Contract: every field is zero (pointers null) after default construction. The
// text form writes exactly one blank between tokens, nothing before the first
// or after the last, and leaves the stream's precision and flags alone, so
// doubles come out with the default 6 significant digits. The admixture engine
// reads this form from the Voronoi file, so it must not change.
// Notes: a point whose x or y equals MISSING_POINT is absent (an infinite or
// unknown end of an edge); nothing else marks absence.
#ifndef FENK_FORTUNESTRUCTURES_H
#define FENK_FORTUNESTRUCTURES_H

#include <cstdint>
#include <istream>
#include <ostream>

namespace fenkvoronoi {

// Marker of a missing point in a stored edge: far beyond any coordinate the
// construction accepts, yet finite, so it survives text output (as 1e+168).
const double MISSING_POINT = 1e168;

struct SPosition {
  double m_dX = 0.0;  // x coordinate
  double m_dY = 0.0;  // y coordinate
  bool operator==(const SPosition &o) const { return m_dX == o.m_dX && m_dY == o.m_dY; }
  bool operator!=(const SPosition &o) const { return !(*this == o); }
};

struct SPoint {
  SPosition m_psXY;  // the position
  int m_nIndex = 0;  // site: number of the individual or dummy point; vertex: vertex number
  bool operator==(const SPoint &o) const { return m_psXY == o.m_psXY && m_nIndex == o.m_nIndex; }
  bool operator!=(const SPoint &o) const { return !(*this == o); }
};

// Edge during the sweep: the line a*x + b*y = c, where one of a, b is exactly 1.
struct SEdge {
  double m_dA = 0.0;
  double m_dB = 0.0;
  double m_dC = 0.0;
  SPoint *m_pptEnd[2] = {nullptr, nullptr};  // end vertices; null while unknown or infinite
  SPoint *m_pptReg[2] = {nullptr, nullptr};  // the two sites, in the order given to Bisect
  int m_nIndex = 0;                          // edge number, in order of creation
};

// Edge of the finished diagram, self-contained; a missing end is (MISSING_POINT, MISSING_POINT, 0).
struct CEdge {
  double m_dA = 0.0;
  double m_dB = 0.0;
  double m_dC = 0.0;
  SPoint m_ptEnd[2];
  SPoint m_ptReg[2];
  int m_nIndex = 0;
};

// One side of an edge on the beach line, and at the same time an event-queue entry.
struct SHalfEdge {
  SHalfEdge *m_pheLft = nullptr;      // left neighbour on the beach line
  SHalfEdge *m_pheRht = nullptr;      // right neighbour on the beach line
  SEdge *m_peEdge = nullptr;          // null for a sentinel, DeletedEdge() once removed
  int m_nSide = 0;                    // 0 = left side of the edge, 1 = right side
  SPoint *m_pptVertex = nullptr;      // the circle event it waits for; null when not queued
  double m_dYStar = 0.0;              // event key: vertex y plus circle radius
  SHalfEdge *m_phePQNext = nullptr;   // next entry in the same queue bucket
};

// The reserved edge value of a half-edge removed from the beach line.
inline SEdge *DeletedEdge() { return reinterpret_cast<SEdge *>(static_cast<std::intptr_t>(-2)); }

// True when the point is the missing-point marker (either coordinate equal to it).
inline bool IsMissingPoint(const SPoint &pt) {
  return pt.m_psXY.m_dX == MISSING_POINT || pt.m_psXY.m_dY == MISSING_POINT;
}

std::ostream &operator<<(std::ostream &os, const SPosition &ps);
std::ostream &operator<<(std::ostream &os, const SPoint &pt);
std::ostream &operator<<(std::ostream &os, const CEdge &e);
std::istream &operator>>(std::istream &is, SPosition &ps);
std::istream &operator>>(std::istream &is, SPoint &pt);
std::istream &operator>>(std::istream &is, CEdge &e);

}  // namespace fenkvoronoi

#endif
