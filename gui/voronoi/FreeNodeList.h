// Node pool of the sweep.
//
// What: CFreeNodeList<T> hands out default-valued records of type T from a store
// that grows in blocks and releases them all at once when it is destroyed.
// Contract: a pointer returned by GetFreeNode stays valid, and its element never
// moves, until the pool is destroyed; there is no way to give one element back.
// Notes: the store is a deque grown only at its back, which keeps addresses
// stable; handing out a node is O(1) and allocates once per block.
#ifndef FENK_FREENODELIST_H
#define FENK_FREENODELIST_H

#include <cstddef>
#include <deque>

template <class T>
class CFreeNodeList {
 public:
  // 1024 elements per block: one allocation round per thousand nodes keeps the
  // sweep's allocation cost negligible without wasting memory on small inputs.
  CFreeNodeList() { Initialize(1024); }
  virtual ~CFreeNodeList() {}

  // Block size nInitialSize (elements); the store holds exactly that many defaults.
  void Initialize(int nInitialSize) {
    m_nInitialSize = nInitialSize > 0 ? nInitialSize : 1;
    m_dqtFreeNode.resize(static_cast<std::size_t>(m_nInitialSize));
    m_nIndex = 0;
  }

  T *GetFreeNode() {
    if (static_cast<std::size_t>(m_nIndex) == m_dqtFreeNode.size())
      m_dqtFreeNode.resize(m_dqtFreeNode.size() + static_cast<std::size_t>(m_nInitialSize));
    return &m_dqtFreeNode[static_cast<std::size_t>(m_nIndex++)];
  }

  // Inspection, for tests and diagnostics.
  std::size_t Capacity() const { return m_dqtFreeNode.size(); }
  int Used() const { return m_nIndex; }

 private:
  int m_nInitialSize = 0;     // block size, elements
  std::deque<T> m_dqtFreeNode;
  int m_nIndex = 0;           // next element to hand out
};

#endif
