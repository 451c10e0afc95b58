// Beach line of the sweep-line Voronoi construction.
//
// What: CHalfEdgeList is a doubly linked list of half-edges, ordered left to
// right between two sentinels, with buckets over x that give a starting point
// near any x; GetLftBnd finds the half-edge directly left of a position.
// Contract: the list owns every half-edge it creates (sentinels included) until
// it is destroyed. A removed half-edge keeps its links, gets DeletedEdge() as its
// edge and is forgotten by a bucket when that bucket is next read. Positions
// outside the hashed x range, a NaN x and a zero-width range use the end buckets.
// Notes: with about 2*sqrt(n) buckets the walk of GetLftBnd is short on average;
// bucket indices are clamped in floating point before conversion to int, since
// converting an out-of-range double is undefined.
#ifndef FENK_HALFEDGELIST_H
#define FENK_HALFEDGELIST_H

#include <vector>

#include "FortuneStructures.h"
#include "FreeNodeList.h"

namespace fenkvoronoi {

class CHalfEdgeList {
 public:
  CHalfEdgeList() { Initialize(-8, 8, 1024); }
  // Hash range [dXMin, dXMax] in site coordinates, nSize buckets (at least 1).
  CHalfEdgeList(double dXMin, double dXMax, int nSize) { Initialize(dXMin, dXMax, nSize); }
  virtual ~CHalfEdgeList() {}

  void Initialize(double dXMin, double dXMax, int nSize);

  SHalfEdge *Create(SEdge *peThis, int nSide);
  void Insert(SHalfEdge *pheLft, SHalfEdge *pheNew);
  void Delete(SHalfEdge *pheThis);

  SHalfEdge *GetLft(SHalfEdge *pheThis) const { return pheThis->m_pheLft; }
  SHalfEdge *GetRht(SHalfEdge *pheThis) const { return pheThis->m_pheRht; }
  SHalfEdge *GetLftEnd() const { return m_pheLftEnd; }
  SHalfEdge *GetRhtEnd() const { return m_pheRhtEnd; }

  // Site left (right) of the half-edge; pptBotSite, the first site of the sweep,
  // for a sentinel.
  SPoint *GetLftRegPnt(SHalfEdge *pheThis, SPoint *pptBotSite) const;
  SPoint *GetRhtRegPnt(SHalfEdge *pheThis, SPoint *pptBotSite) const;

  // Bucket content, null for an index outside the table; clears a bucket that
  // still points to a removed half-edge.
  SHalfEdge *GetHash(int nIndex);
  // Whether the position lies right of the half-edge (which must not be a sentinel).
  bool RightOf(SHalfEdge *pheThis, const SPosition *ppsThis) const;
  // The half-edge directly left of the position.
  SHalfEdge *GetLftBnd(const SPosition *ppsThis);

  // The bucket of an x, clamped to 0 ... size - 1 (0 for NaN or a zero-width range).
  int BucketOf(double dX) const;
  int GetSize() const { return m_nSize; }

 private:
  std::vector<SHalfEdge *> m_vpheHash;
  int m_nSize = 0;
  SHalfEdge *m_pheLftEnd = nullptr;
  SHalfEdge *m_pheRhtEnd = nullptr;
  CFreeNodeList<SHalfEdge> m_fnlhePrivate;
  double m_dXMin = 0.0;
  double m_dXMax = 0.0;
  double m_dDX = 0.0;
};

}  // namespace fenkvoronoi

#endif
