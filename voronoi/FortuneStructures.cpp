/*
 * Writes and reads the geometry records as blank-separated text. The operators nest, an edge using
 * the point operator and a point the position operator, and each reader takes its tokens in its
 * writer's order.
 */
#include "FortuneStructures.h"

namespace fenkvoronoi {

std::ostream &operator<<(std::ostream &os, const SPosition &ps) {
  return os << ps.m_dX << ' ' << ps.m_dY;
}

std::ostream &operator<<(std::ostream &os, const SPoint &pt) {
  return os << pt.m_psXY << ' ' << pt.m_nIndex;
}

// Sixteen tokens: three coefficients, four points of three tokens each, and the edge number.
std::ostream &operator<<(std::ostream &os, const CEdge &e) {
  return os << e.m_dA << ' ' << e.m_dB << ' ' << e.m_dC << ' ' << e.m_ptEnd[0] << ' ' << e.m_ptEnd[1]
            << ' ' << e.m_ptReg[0] << ' ' << e.m_ptReg[1] << ' ' << e.m_nIndex;
}

std::istream &operator>>(std::istream &is, SPosition &ps) { return is >> ps.m_dX >> ps.m_dY; }

std::istream &operator>>(std::istream &is, SPoint &pt) { return is >> pt.m_psXY >> pt.m_nIndex; }

std::istream &operator>>(std::istream &is, CEdge &e) {
  return is >> e.m_dA >> e.m_dB >> e.m_dC >> e.m_ptEnd[0] >> e.m_ptEnd[1] >> e.m_ptReg[0] >> e.m_ptReg[1] >>
         e.m_nIndex;
}

}  // namespace fenkvoronoi
