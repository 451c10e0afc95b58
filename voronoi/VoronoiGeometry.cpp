#include "VoronoiGeometry.h"

#include <cmath>

namespace fenkvoronoi {

// The limits reach 10 % of the box's width and height beyond every side, so
// that cells at the border of the data stay visible in the pictures.
static const double LIMIT_MARGIN = 0.1;
// Determinants smaller than this are taken as parallel lines: far below any
// determinant of distinct finite sites, it only rejects exact or near-exact
// parallels whose intersection would be meaningless.
static const double PARALLEL_EPSILON = 1e-68;

CVoronoiGeometry::CVoronoiGeometry() : CVoronoiGeometry(-8, 8, -8, 8) {}

CVoronoiGeometry::CVoronoiGeometry(double dXMin, double dXMax, double dYMin, double dYMax)
    : m_dXMin(dXMin), m_dXMax(dXMax), m_dYMin(dYMin), m_dYMax(dYMax) {
  const double dW = dXMax - dXMin;
  const double dH = dYMax - dYMin;
  m_dXMinLmt = dXMin - LIMIT_MARGIN * dW;
  m_dXMaxLmt = dXMax + LIMIT_MARGIN * dW;
  m_dYMinLmt = dYMin - LIMIT_MARGIN * dH;
  m_dYMaxLmt = dYMax + LIMIT_MARGIN * dH;
}

SEdge *CVoronoiGeometry::Bisect(SPoint *pptOne, SPoint *pptTwo) {
  SEdge *pe = m_fnlePrivate.GetFreeNode();
  pe->m_pptReg[0] = pptOne;
  pe->m_pptReg[1] = pptTwo;
  pe->m_pptEnd[0] = nullptr;
  pe->m_pptEnd[1] = nullptr;
  const double dx = pptTwo->m_psXY.m_dX - pptOne->m_psXY.m_dX;
  const double dy = pptTwo->m_psXY.m_dY - pptOne->m_psXY.m_dY;
  const double adx = dx > 0 ? dx : -dx;
  const double ady = dy > 0 ? dy : -dy;
  pe->m_dC = pptOne->m_psXY.m_dX * dx + pptOne->m_psXY.m_dY * dy + (dx * dx + dy * dy) * 0.5;
  if (adx > ady) {
    pe->m_dA = 1.0;
    pe->m_dB = dy / dx;
    pe->m_dC /= dx;
  } else {
    pe->m_dB = 1.0;
    pe->m_dA = dx / dy;
    pe->m_dC /= dy;
  }
  pe->m_nIndex = m_nNoE++;
  return pe;
}

SPoint *CVoronoiGeometry::Intersect(SHalfEdge *pheOne, SHalfEdge *pheTwo) {
  SEdge *e1 = pheOne->m_peEdge;
  SEdge *e2 = pheTwo->m_peEdge;
  if (e1 == nullptr || e2 == nullptr) return nullptr;
  if (e1->m_pptReg[1] == e2->m_pptReg[1]) return nullptr;

  const double d = e1->m_dA * e2->m_dB - e1->m_dB * e2->m_dA;
  if (-PARALLEL_EPSILON < d && d < PARALLEL_EPSILON) return nullptr;

  const double xint = (e1->m_dC * e2->m_dB - e2->m_dC * e1->m_dB) / d;
  const double yint = (e2->m_dC * e1->m_dA - e1->m_dC * e2->m_dA) / d;

  SHalfEdge *phe;
  SEdge *pe;
  const SPosition &r1 = e1->m_pptReg[1]->m_psXY;
  const SPosition &r2 = e2->m_pptReg[1]->m_psXY;
  if (r1.m_dY < r2.m_dY || (r1.m_dY == r2.m_dY && r1.m_dX < r2.m_dX)) {
    phe = pheOne;
    pe = e1;
  } else {
    phe = pheTwo;
    pe = e2;
  }
  const bool bRightOfSite = xint >= pe->m_pptReg[1]->m_psXY.m_dX;
  if ((bRightOfSite && phe->m_nSide == 0) || (!bRightOfSite && phe->m_nSide == 1)) return nullptr;

  SPoint *ppt = m_fnlptPrivate.GetFreeNode();
  ppt->m_psXY.m_dX = xint;
  ppt->m_psXY.m_dY = yint;
  return ppt;
}

bool CVoronoiGeometry::EndPoint(SEdge *peThis, int nSide, SPoint *pptThis) {
  peThis->m_pptEnd[nSide] = pptThis;
  return peThis->m_pptEnd[1 - nSide] != nullptr;
}

void CVoronoiGeometry::MakeVertex(SPoint *pptVertex) { pptVertex->m_nIndex = m_nNoV++; }

double CVoronoiGeometry::Distance(const SPoint *pptOne, const SPoint *pptTwo) const {
  const double dx = pptOne->m_psXY.m_dX - pptTwo->m_psXY.m_dX;
  const double dy = pptOne->m_psXY.m_dY - pptTwo->m_psXY.m_dY;
  return std::sqrt(dx * dx + dy * dy);
}

double CVoronoiGeometry::CircleTop(const SPoint *pptVertex, const SPoint *pptSite) const {
  const double dx = pptSite->m_psXY.m_dX - pptVertex->m_psXY.m_dX;
  const double dy = pptSite->m_psXY.m_dY - pptVertex->m_psXY.m_dY;  // height of the site above the centre
  const double r = std::sqrt(dx * dx + dy * dy);
  // Nearly collinear sites along a nearly horizontal line have their centres far
  // below them: there vertex y + r cancels to noise larger than the spread of
  // the sites, while r - dy = dx^2 / (r + dy) adds only non-negative terms.
  if (dy > 0.0) return pptSite->m_psXY.m_dY + dx * dx / (r + dy);
  return pptSite->m_psXY.m_dY + (r - dy);  // centre level with or above the site: r and -dy both >= 0
}

void CVoronoiGeometry::ClipEdge(const SEdge *e, SPosition &psOne, SPosition &psTwo) const {
  const SPoint *s1;
  const SPoint *s2;
  double x1, x2, y1, y2;
  if (e->m_dA == 1.0) {
    if (e->m_dB >= 0.0) {
      s1 = e->m_pptEnd[1];
      s2 = e->m_pptEnd[0];
    } else {
      s1 = e->m_pptEnd[0];
      s2 = e->m_pptEnd[1];
    }
    y1 = m_dYMinLmt;
    if (s1 != nullptr && s1->m_psXY.m_dY > m_dYMinLmt) y1 = s1->m_psXY.m_dY;
    if (y1 > m_dYMaxLmt) return;
    y2 = m_dYMaxLmt;
    if (s2 != nullptr && s2->m_psXY.m_dY < m_dYMaxLmt) y2 = s2->m_psXY.m_dY;
    if (y2 < m_dYMinLmt) return;
    x1 = e->m_dC - e->m_dB * y1;
    x2 = e->m_dC - e->m_dB * y2;
    if ((x1 > m_dXMaxLmt && x2 > m_dXMaxLmt) || (x1 < m_dXMinLmt && x2 < m_dXMinLmt)) return;
    if (x1 < m_dXMinLmt) {
      x1 = m_dXMinLmt;
      y1 = (e->m_dC - x1) / e->m_dB;
    }
    if (x1 > m_dXMaxLmt) {
      x1 = m_dXMaxLmt;
      y1 = (e->m_dC - x1) / e->m_dB;
    }
    if (x2 < m_dXMinLmt) {
      x2 = m_dXMinLmt;
      y2 = (e->m_dC - x2) / e->m_dB;
    }
    if (x2 > m_dXMaxLmt) {
      x2 = m_dXMaxLmt;
      y2 = (e->m_dC - x2) / e->m_dB;
    }
  } else {
    s1 = e->m_pptEnd[0];
    s2 = e->m_pptEnd[1];
    x1 = m_dXMinLmt;
    if (s1 != nullptr && s1->m_psXY.m_dX > m_dXMinLmt) x1 = s1->m_psXY.m_dX;
    if (x1 > m_dXMaxLmt) return;
    x2 = m_dXMaxLmt;
    if (s2 != nullptr && s2->m_psXY.m_dX < m_dXMaxLmt) x2 = s2->m_psXY.m_dX;
    if (x2 < m_dXMinLmt) return;
    y1 = e->m_dC - e->m_dA * x1;
    y2 = e->m_dC - e->m_dA * x2;
    if ((y1 > m_dYMaxLmt && y2 > m_dYMaxLmt) || (y1 < m_dYMinLmt && y2 < m_dYMinLmt)) return;
    if (y1 < m_dYMinLmt) {
      y1 = m_dYMinLmt;
      x1 = (e->m_dC - y1) / e->m_dA;
    }
    if (y1 > m_dYMaxLmt) {
      y1 = m_dYMaxLmt;
      x1 = (e->m_dC - y1) / e->m_dA;
    }
    if (y2 < m_dYMinLmt) {
      y2 = m_dYMinLmt;
      x2 = (e->m_dC - y2) / e->m_dA;
    }
    if (y2 > m_dYMaxLmt) {
      y2 = m_dYMaxLmt;
      x2 = (e->m_dC - y2) / e->m_dA;
    }
  }
  psOne.m_dX = x1;
  psOne.m_dY = y1;
  psTwo.m_dX = x2;
  psTwo.m_dY = y2;
}

}  // namespace fenkvoronoi
