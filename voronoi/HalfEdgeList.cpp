/*
 * Keeps the beach line as a linked list between two sentinels and finds the half-edge left of a
 * position. GetLftBnd turns x into a bucket, probes outward through GetHash for a live half-edge,
 * then walks the list with RightOf and stores its answer in the bucket. Removal only unlinks and
 * marks a half-edge, so GetHash drops stale bucket entries when it meets them.
 */
#include "HalfEdgeList.h"

namespace fenkvoronoi {

void CHalfEdgeList::Initialize(double dXMin, double dXMax, int nSize) {
  if (nSize < 1) nSize = 1;
  m_dXMin = dXMin;
  m_dXMax = dXMax;
  m_dDX = dXMax - dXMin;
  m_nSize = nSize;
  m_vpheHash.assign(static_cast<std::size_t>(nSize), nullptr);
  m_pheLftEnd = Create(nullptr, 0);
  m_pheRhtEnd = Create(nullptr, 0);
  m_pheLftEnd->m_pheLft = nullptr;
  m_pheLftEnd->m_pheRht = m_pheRhtEnd;
  m_pheRhtEnd->m_pheLft = m_pheLftEnd;
  m_pheRhtEnd->m_pheRht = nullptr;
  // The end buckets hold the sentinels, which is what stops the outward probe of GetLftBnd. With
  // one bucket the right sentinel replaces the left, and the search then walks leftwards from it.
  m_vpheHash[0] = m_pheLftEnd;
  m_vpheHash[static_cast<std::size_t>(nSize - 1)] = m_pheRhtEnd;
}

SHalfEdge *CHalfEdgeList::Create(SEdge *peThis, int nSide) {
  SHalfEdge *phe = m_fnlhePrivate.GetFreeNode();
  phe->m_peEdge = peThis;
  phe->m_nSide = nSide;
  phe->m_phePQNext = nullptr;
  phe->m_pptVertex = nullptr;
  return phe;
}

// pheLft may be the left sentinel but not the right one, whose right link is null.
void CHalfEdgeList::Insert(SHalfEdge *pheLft, SHalfEdge *pheNew) {
  pheNew->m_pheLft = pheLft;
  pheNew->m_pheRht = pheLft->m_pheRht;
  pheLft->m_pheRht->m_pheLft = pheNew;
  pheLft->m_pheRht = pheNew;
}

void CHalfEdgeList::Delete(SHalfEdge *pheThis) {
  pheThis->m_pheLft->m_pheRht = pheThis->m_pheRht;
  pheThis->m_pheRht->m_pheLft = pheThis->m_pheLft;
  pheThis->m_peEdge = DeletedEdge();
}

SPoint *CHalfEdgeList::GetLftRegPnt(SHalfEdge *pheThis, SPoint *pptBotSite) const {
  if (pheThis->m_peEdge == nullptr) return pptBotSite;
  return pheThis->m_nSide == 0 ? pheThis->m_peEdge->m_pptReg[0] : pheThis->m_peEdge->m_pptReg[1];
}

SPoint *CHalfEdgeList::GetRhtRegPnt(SHalfEdge *pheThis, SPoint *pptBotSite) const {
  if (pheThis->m_peEdge == nullptr) return pptBotSite;
  return pheThis->m_nSide == 0 ? pheThis->m_peEdge->m_pptReg[1] : pheThis->m_peEdge->m_pptReg[0];
}

SHalfEdge *CHalfEdgeList::GetHash(int nIndex) {
  if (nIndex < 0 || nIndex > m_nSize - 1) return nullptr;
  SHalfEdge *phe = m_vpheHash[static_cast<std::size_t>(nIndex)];
  if (phe != nullptr && phe->m_peEdge == DeletedEdge()) {
    m_vpheHash[static_cast<std::size_t>(nIndex)] = nullptr;
    return nullptr;
  }
  return phe;
}

int CHalfEdgeList::BucketOf(double dX) const {
  // Clamp before converting: (int) of a double outside int's range is undefined.
  if (!(m_dDX > 0.0)) return 0;
  // With the range -8 to 8 and 1024 buckets, x = 0 gives 8 / 16 * 1024 = 512; x = 8 gives 1024,
  // which is clamped to 1023.
  const double dBucket = (dX - m_dXMin) / m_dDX * m_nSize;
  if (!(dBucket > 0.0)) return 0;  // also NaN
  if (dBucket >= static_cast<double>(m_nSize - 1)) return m_nSize - 1;
  return static_cast<int>(dBucket);
}

bool CHalfEdgeList::RightOf(SHalfEdge *pheThis, const SPosition *ppsThis) const {
  const SEdge *e = pheThis->m_peEdge;
  const SPoint *pptTop = e->m_pptReg[1];
  const bool bRightOfSite = ppsThis->m_dX > pptTop->m_psXY.m_dX;
  // Right of site 1 the position has passed the edge's left half; otherwise it has not passed the
  // right half. Only the other two combinations need the bisector.
  if (bRightOfSite && pheThis->m_nSide == 0) return true;
  if (!bRightOfSite && pheThis->m_nSide == 1) return false;

  bool bAbove;
  if (e->m_dA == 1.0) {
    const double dyp = ppsThis->m_dY - pptTop->m_psXY.m_dY;
    const double dxp = ppsThis->m_dX - pptTop->m_psXY.m_dX;
    bool bFast = false;
    if ((!bRightOfSite && e->m_dB < 0.0) || (bRightOfSite && e->m_dB >= 0.0)) {
      bAbove = dyp >= e->m_dB * dxp;
      bFast = bAbove;
    } else {
      bAbove = ppsThis->m_dX + ppsThis->m_dY * e->m_dB > e->m_dC;
      if (e->m_dB < 0.0) bAbove = !bAbove;
      bFast = !bAbove;
    }
    if (!bFast) {
      const double dxs = pptTop->m_psXY.m_dX - e->m_pptReg[0]->m_psXY.m_dX;
      bAbove = e->m_dB * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0 + 2.0 * dxp / dxs + e->m_dB * e->m_dB);
      if (e->m_dB < 0.0) bAbove = !bAbove;
    }
  } else {
    // Compares the distance from the bisector's point at this x to the position with that point's
    // distance to site 1. For the bisector y = 1 of sites (0, 0) and (0, 2), position (-3, 5)
    // gives 16 > 9 + 1, so bAbove is true.
    const double yl = e->m_dC - e->m_dA * ppsThis->m_dX;
    const double t1 = ppsThis->m_dY - yl;
    const double t2 = ppsThis->m_dX - pptTop->m_psXY.m_dX;
    const double t3 = yl - pptTop->m_psXY.m_dY;
    bAbove = t1 * t1 > t2 * t2 + t3 * t3;
  }
  return pheThis->m_nSide == 0 ? bAbove : !bAbove;
}

SHalfEdge *CHalfEdgeList::GetLftBnd(const SPosition *ppsThis) {
  const int nBucket = BucketOf(ppsThis->m_dX);
  SHalfEdge *phe = GetHash(nBucket);
  // Probe bucket, -1, +1, -2, +2, ...; the sentinels' buckets end the search.
  for (int i = 1; phe == nullptr; ++i) {
    phe = GetHash(nBucket - i);
    if (phe == nullptr) phe = GetHash(nBucket + i);
  }
  // Step first, then test: the left sentinel is never asked which side a position lies.
  if (phe == m_pheLftEnd || (phe != m_pheRhtEnd && RightOf(phe, ppsThis))) {
    do {
      phe = phe->m_pheRht;
    } while (phe != m_pheRhtEnd && RightOf(phe, ppsThis));
    phe = phe->m_pheLft;
  } else {
    do {
      phe = phe->m_pheLft;
    } while (phe != m_pheLftEnd && !RightOf(phe, ppsThis));
  }
  // The end buckets are left out: replacing a sentinel there could leave a later probe with
  // nothing to stop it.
  if (nBucket > 0 && nBucket < m_nSize - 1) m_vpheHash[static_cast<std::size_t>(nBucket)] = phe;
  return phe;
}

}  // namespace fenkvoronoi
