// Node pool of the sweep.
//
// What: CFreeNodeList<T> hands out default-valued records of type T from a store
// that grows in blocks and releases them all at once when it is destroyed.
// Contract: a pointer returned by GetFreeNode stays valid, and its element never
// moves, until the pool is destroyed; there is no way to give one element back.
// Notes: the store is a list of blocks of the block size, each one allocation,
// appended at the back only, which keeps addresses stable; handing out a node is
// O(1) and allocates once per block. (A std::deque would do as well in principle,
// but allocates in 512-byte chunks, which made malloc a third of the sweep's time.)
#ifndef FENK_FREENODELIST_H
#define FENK_FREENODELIST_H

#include <cstddef>
#include <memory>
#include <vector>

namespace fenkvoronoi {

template <class T>
class CFreeNodeList {
 public:
  // 1024 elements per block: one allocation per thousand nodes keeps the sweep's
  // allocation cost negligible without wasting memory on small inputs.
  CFreeNodeList() { Initialize(1024); }
  virtual ~CFreeNodeList() {}

  // Block size nInitialSize (elements, at least 1); the store holds exactly one
  // block of default elements, none handed out.
  void Initialize(int nInitialSize) {
    m_nInitialSize = nInitialSize > 0 ? nInitialSize : 1;
    m_vBlocks.clear();
    AddBlock();
    m_nIndex = 0;
    m_nInBlock = 0;
  }

  T *GetFreeNode() {
    if (m_nInBlock == m_nInitialSize) {
      if (static_cast<std::size_t>(m_nIndex) == Capacity()) AddBlock();
      m_nInBlock = 0;
    }
    ++m_nIndex;
    return &m_vBlocks[static_cast<std::size_t>(m_nIndex - 1) / static_cast<std::size_t>(m_nInitialSize)][m_nInBlock++];
  }

  // Inspection, for tests and diagnostics: elements in the store, elements handed out.
  std::size_t Capacity() const { return m_vBlocks.size() * static_cast<std::size_t>(m_nInitialSize); }
  int Used() const { return m_nIndex; }

 private:
  void AddBlock() { m_vBlocks.emplace_back(new T[static_cast<std::size_t>(m_nInitialSize)]()); }

  int m_nInitialSize = 0;                     // block size, elements
  std::vector<std::unique_ptr<T[]>> m_vBlocks;
  int m_nIndex = 0;                           // next element to hand out
  int m_nInBlock = 0;                         // its place in its block
};

}  // namespace fenkvoronoi

#endif
