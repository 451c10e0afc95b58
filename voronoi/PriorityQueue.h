// Event queue of the sweep-line Voronoi construction.
//
// What: CPriorityQueue holds the pending circle events, half-edges waiting for a
// Voronoi vertex, ordered by the event key (vertex y plus circle radius) and then
// by the vertex x. It is a bucket queue over y: sorted singly linked lists
// threaded through the half-edges, plus a cursor on the lowest bucket that may
// hold an entry.
// Contract: the queue owns only its list heads; queued half-edges and their
// vertices belong to the pools of the beach line and the geometry. An entry equal
// to queued ones in key and x goes in front of them. GetMinPosition and
// ExtractMinHalfEdge answer (0, 0) and null on an empty queue. Keys outside the bucketed
// range, NaN keys and a zero-height range use the end buckets.
// Notes: with about 4*sqrt(n) buckets, inserting walks a short list; the cursor
// moves back only when an event lands in a lower bucket. Bucket indices are
// clamped in floating point before conversion to int.
#ifndef FENK_PRIORITYQUEUE_H
#define FENK_PRIORITYQUEUE_H

#include <vector>

#include "FortuneStructures.h"

namespace fenkvoronoi {

class CPriorityQueue {
 public:
  CPriorityQueue() { Initialize(-8, 8, 1024); }
  // Bucketed key range [dYMin, dYMax] in site coordinates, nSize buckets (at least 1).
  CPriorityQueue(double dYMin, double dYMax, int nSize) { Initialize(dYMin, dYMax, nSize); }
  virtual ~CPriorityQueue() {}

  void Initialize(double dYMin, double dYMax, int nSize);

  // Bucket of the half-edge's key; lowers the cursor to it.
  int Bucket(SHalfEdge *pheThis);
  // Queues the half-edge for the vertex with key vertex y + dOffset.
  void Insert(SHalfEdge *pheThis, SPoint *pptVertex, double dOffset);
  // Queues the half-edge for the vertex with the given key: a key formed
  // elsewhere without the cancellation of vertex y + radius.
  void InsertKey(SHalfEdge *pheThis, SPoint *pptVertex, double dKey);
  // Removes the half-edge if it is queued.
  void Delete(SHalfEdge *pheThis);
  bool Empty() const { return m_nCount == 0; }
  int Count() const { return m_nCount; }
  // (vertex x, key) of the first entry.
  SPosition GetMinPosition();
  // Removes and answers the first entry; its vertex stays set.
  SHalfEdge *ExtractMinHalfEdge();

 private:
  std::vector<SHalfEdge> m_vheHash;  // list heads, only m_phePQNext used
  int m_nSize = 0;
  int m_nCount = 0;
  int m_nMin = 0;
  double m_dYMin = 0.0;
  double m_dYMax = 0.0;
  double m_dDY = 0.0;
};

}  // namespace fenkvoronoi

#endif
