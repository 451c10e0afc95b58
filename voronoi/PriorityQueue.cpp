/*
 * Orders waiting half-edges by event key, then vertex x, in an array of sorted lists. Inserting
 * and deleting find the list through Bucket, which also lowers the cursor; reading the minimum
 * moves the cursor up over empty buckets, so the first entry it meets is the next event.
 */
#include "PriorityQueue.h"

namespace fenkvoronoi {

void CPriorityQueue::Initialize(double dYMin, double dYMax, int nSize) {
  if (nSize < 1) nSize = 1;
  m_dYMin = dYMin;
  m_dYMax = dYMax;
  m_dDY = dYMax - dYMin;
  m_nSize = nSize;
  m_vheHash.assign(static_cast<std::size_t>(nSize), SHalfEdge());
  m_nCount = 0;
  m_nMin = 0;
}

int CPriorityQueue::Bucket(SHalfEdge *pheThis) {
  // Clamp before converting: (int) of a double outside int's range is undefined,
  // and near-parallel bisectors give keys far outside the range.
  int nBucket;
  const double dBucket = m_dDY > 0.0 ? (pheThis->m_dYStar - m_dYMin) / m_dDY * m_nSize : 0.0;
  if (!(dBucket > 0.0))
    nBucket = 0;  // also NaN
  else if (dBucket >= static_cast<double>(m_nSize - 1))
    nBucket = m_nSize - 1;
  else
    nBucket = static_cast<int>(dBucket);
  // The cursor must not stand above an occupied bucket, or the minimum search would pass that
  // entry by.
  if (nBucket < m_nMin) m_nMin = nBucket;
  return nBucket;
}

void CPriorityQueue::Insert(SHalfEdge *pheThis, SPoint *pptVertex, double dOffset) {
  InsertKey(pheThis, pptVertex, pptVertex->m_psXY.m_dY + dOffset);
}

void CPriorityQueue::InsertKey(SHalfEdge *pheThis, SPoint *pptVertex, double dKey) {
  pheThis->m_pptVertex = pptVertex;
  pheThis->m_dYStar = dKey;
  // The list head is a dummy entry, so inserting at the front needs no special case.
  SHalfEdge *pheLast = &m_vheHash[static_cast<std::size_t>(Bucket(pheThis))];
  SHalfEdge *pheNext;
  while ((pheNext = pheLast->m_phePQNext) != nullptr &&
         (pheThis->m_dYStar > pheNext->m_dYStar ||
          (pheThis->m_dYStar == pheNext->m_dYStar &&
           pptVertex->m_psXY.m_dX > pheNext->m_pptVertex->m_psXY.m_dX)))
    pheLast = pheNext;
  pheThis->m_phePQNext = pheLast->m_phePQNext;
  pheLast->m_phePQNext = pheThis;
  ++m_nCount;
}

// The bucket is recomputed from m_dYStar, so the key must not change while the half-edge is
// queued. An extracted half-edge keeps its vertex and must not be passed here.
void CPriorityQueue::Delete(SHalfEdge *pheThis) {
  if (pheThis->m_pptVertex == nullptr) return;
  SHalfEdge *pheLast = &m_vheHash[static_cast<std::size_t>(Bucket(pheThis))];
  while (pheLast->m_phePQNext != pheThis) pheLast = pheLast->m_phePQNext;
  pheLast->m_phePQNext = pheThis->m_phePQNext;
  --m_nCount;
  pheThis->m_pptVertex = nullptr;
}

SPosition CPriorityQueue::GetMinPosition() {
  SPosition ps;
  if (m_nCount == 0) return ps;  // callers ask only a queue that holds an entry
  while (m_vheHash[static_cast<std::size_t>(m_nMin)].m_phePQNext == nullptr) ++m_nMin;
  const SHalfEdge *pheFirst = m_vheHash[static_cast<std::size_t>(m_nMin)].m_phePQNext;
  ps.m_dX = pheFirst->m_pptVertex->m_psXY.m_dX;
  // The key rather than the vertex's own y, since GetVoronoi compares it with the next site's y.
  ps.m_dY = pheFirst->m_dYStar;
  return ps;
}

SHalfEdge *CPriorityQueue::ExtractMinHalfEdge() {
  // A nonzero count also guarantees that the scan below finds an occupied bucket.
  if (m_nCount == 0) return nullptr;
  while (m_vheHash[static_cast<std::size_t>(m_nMin)].m_phePQNext == nullptr) ++m_nMin;
  SHalfEdge *pheHead = &m_vheHash[static_cast<std::size_t>(m_nMin)];
  SHalfEdge *pheFirst = pheHead->m_phePQNext;
  pheHead->m_phePQNext = pheFirst->m_phePQNext;
  --m_nCount;
  return pheFirst;
}

}  // namespace fenkvoronoi
