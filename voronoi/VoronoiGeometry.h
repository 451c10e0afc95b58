// Geometric primitives of the sweep-line Voronoi construction.
//
// What: CVoronoiGeometry makes the bisector edge of two sites, intersects the
// edges of two half-edges into a candidate vertex, numbers vertices and edges,
// records edge ends, measures distances and clips an edge to the limits for
// drawing. It owns the pools of edges and vertices, the data min/max (the box of
// the sites) and the limits (the box widened by 10 % of its width and height on
// every side).
// Contract: edges and vertices live until the instance is destroyed; callers
// that need them longer copy them out. Bisect sets exactly 1 the coefficient of
// the larger coordinate difference (b at a tie). Intersect answers null for
// parallel lines (|determinant| < 1e-68), for two edges with the same site 1 and
// when the point lies on the wrong side of the lower site. ClipEdge leaves its
// outputs untouched when the edge misses the limits. CircleTop is never below
// the site's y and keeps its accuracy relative to the circle's height above the
// site, however large the radius.
// Notes: all operations are O(1). Bisect of two equal sites has no defined line;
// the construction drops such duplicates before the sweep.
#ifndef FENK_VORONOIGEOMETRY_H
#define FENK_VORONOIGEOMETRY_H

#include "FortuneStructures.h"
#include "FreeNodeList.h"

namespace fenkvoronoi {

class CVoronoiGeometry {
 public:
  // Box -8 ... 8 in x and y.
  CVoronoiGeometry();
  // Box of the sites, in site coordinates.
  CVoronoiGeometry(double dXMin, double dXMax, double dYMin, double dYMax);
  virtual ~CVoronoiGeometry() {}

  double GetXMinLmt() const { return m_dXMinLmt; }
  double GetXMaxLmt() const { return m_dXMaxLmt; }
  double GetYMinLmt() const { return m_dYMinLmt; }
  double GetYMaxLmt() const { return m_dYMaxLmt; }

  SEdge *Bisect(SPoint *pptOne, SPoint *pptTwo);
  SPoint *Intersect(SHalfEdge *pheOne, SHalfEdge *pheTwo);
  // Sets end nSide (0 or 1); true when the other end is set too.
  bool EndPoint(SEdge *peThis, int nSide, SPoint *pptThis);
  void MakeVertex(SPoint *pptVertex);
  double Distance(const SPoint *pptOne, const SPoint *pptTwo) const;
  // The sweep position (y) at which the circle centred at the vertex through
  // the site is left: vertex y + radius, formed without cancellation.
  double CircleTop(const SPoint *pptVertex, const SPoint *pptSite) const;
  void ClipEdge(const SEdge *peThis, SPosition &psOne, SPosition &psTwo) const;

  int GetNoV() const { return m_nNoV; }
  int GetNoE() const { return m_nNoE; }

 private:
  double m_dXMin, m_dXMax, m_dYMin, m_dYMax;
  double m_dXMinLmt, m_dXMaxLmt, m_dYMinLmt, m_dYMaxLmt;
  int m_nNoV = 0;
  int m_nNoE = 0;
  CFreeNodeList<SEdge> m_fnlePrivate;
  CFreeNodeList<SPoint> m_fnlptPrivate;
};

}  // namespace fenkvoronoi

#endif
