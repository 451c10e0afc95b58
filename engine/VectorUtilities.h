// Nested vectors of the engine and the templates that size them.
//
// What: the six nested-vector types that hold every array of the model, and
// InitVctr1D/2D/3D, which size an empty nested vector and fill it with a value.
// Contract: only the outermost level is tested; a vector that already holds an
// element is left unchanged and "V Already Initialized - InitVctrND" goes to
// standard error. A first size of 0 or less leaves the vector empty without a
// notice; an inner size of 0 or less gives empty rows. Row- and block-size lists
// hold at least as many entries as the level they size. The fill value is
// converted to the element type of V (InitVctr2D(dblMatrix, n, m, 0) is fine).
// Notes: a level with a single size is built once and copied, which is the same
// as setting every value one by one. O(total size). A DBL_VCTR_2D used as a
// matrix is indexed row first: rows = outer size, columns = size of row 0.
#ifndef FENK_VECTORUTILITIES_H
#define FENK_VECTORUTILITIES_H

#include <cstddef>
#include <iostream>
#include <vector>

namespace fenk {

typedef std::vector<int> INT_VCTR_1D;
typedef std::vector<INT_VCTR_1D> INT_VCTR_2D;
typedef std::vector<INT_VCTR_2D> INT_VCTR_3D;
typedef std::vector<double> DBL_VCTR_1D;
typedef std::vector<DBL_VCTR_1D> DBL_VCTR_2D;
typedef std::vector<DBL_VCTR_2D> DBL_VCTR_3D;

namespace detail {
// Keeps the fill value out of template deduction: T comes from V alone.
template <class T>
struct Same {
  typedef T type;
};

// A size as a count: negative sizes count as 0.
inline std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

template <class V>
inline bool alreadyInitialized(const V &v, const char *form) {
  if (v.empty()) return false;
  std::cerr << "V Already Initialized - " << form << std::endl;
  return true;
}
}  // namespace detail

// D1 values.
template <class T>
void InitVctr1D(std::vector<T> &V, int D1, typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr1D")) return;
  V.assign(detail::count(D1), Val);
}

// D1 rows of D2 values.
template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, int D2, typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr2D")) return;
  V.assign(detail::count(D1), std::vector<T>(detail::count(D2), Val));
}

// D1 rows, row i holding D2[i] values.
template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, const int *D2, typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr2D")) return;
  V.reserve(detail::count(D1));
  for (int i = 0; i < D1; ++i) V.emplace_back(detail::count(D2[i]), Val);
}

template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, const INT_VCTR_1D &D2,
                typename detail::Same<T>::type Val) {
  InitVctr2D(V, D1, D2.data(), Val);
}

// D1 blocks of D2 rows of D3 values.
template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, int D3,
                typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr3D")) return;
  if (D1 <= 0) return;
  const std::vector<std::vector<T>> block(detail::count(D2), std::vector<T>(detail::count(D3), Val));
  V.assign(detail::count(D1), block);
}

// D1 equal blocks of D2 rows, row j of every block holding D3[j] values.
template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, const int *D3,
                typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr3D")) return;
  if (D1 <= 0) return;
  std::vector<std::vector<T>> block;
  block.reserve(detail::count(D2));
  for (int j = 0; j < D2; ++j) block.emplace_back(detail::count(D3[j]), Val);
  V.assign(detail::count(D1), block);
}

template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, const INT_VCTR_1D &D3,
                typename detail::Same<T>::type Val) {
  InitVctr3D(V, D1, D2, D3.data(), Val);
}

// D1 blocks, block i holding D2[i] rows of D3 values.
template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, const INT_VCTR_1D &D2, int D3,
                typename detail::Same<T>::type Val) {
  if (detail::alreadyInitialized(V, "InitVctr3D")) return;
  V.reserve(detail::count(D1));
  for (int i = 0; i < D1; ++i)
    V.emplace_back(detail::count(D2[i]), std::vector<T>(detail::count(D3), Val));
}

}  // namespace fenk

#endif
