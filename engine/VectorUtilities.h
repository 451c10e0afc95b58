// Nested vectors of the engine and the templates that size them.
//
// What: the six nested-vector types that hold every array of the model, and
// InitVctr1D/2D/3D, which size an empty nested vector and fill it with a value.
// Contract: only the outermost level is tested; a vector that already holds an
// element is left unchanged and a notice goes to standard error. A first size of
// 0 or less leaves the vector empty without a notice. Row- and block-size lists
// hold at least as many entries as the level they size.
// Notes: a level with a single size is built once and copied, which is the same
// as setting every value one by one. O(total size).
#ifndef FENK_VECTORUTILITIES_H
#define FENK_VECTORUTILITIES_H

#include <iostream>
#include <vector>

typedef std::vector<int> INT_VCTR_1D;
typedef std::vector<INT_VCTR_1D> INT_VCTR_2D;
typedef std::vector<INT_VCTR_2D> INT_VCTR_3D;
typedef std::vector<double> DBL_VCTR_1D;
typedef std::vector<DBL_VCTR_1D> DBL_VCTR_2D;
typedef std::vector<DBL_VCTR_2D> DBL_VCTR_3D;

namespace fenk_detail {
template <class V>
inline bool alreadyInitialized(const V &v, const char *form) {
  if (v.empty()) return false;
  std::cerr << "V Already Initialized - " << form << std::endl;
  return true;
}
}  // namespace fenk_detail

template <class T>
void InitVctr1D(std::vector<T> &V, int D1, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr1D")) return;
  if (D1 <= 0) return;
  V.assign(static_cast<size_t>(D1), Val);
}

template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, int D2, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr2D")) return;
  if (D1 <= 0) return;
  V.assign(static_cast<size_t>(D1), std::vector<T>(D2 > 0 ? static_cast<size_t>(D2) : 0, Val));
}

template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, const int *D2, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr2D")) return;
  if (D1 <= 0) return;
  V.reserve(static_cast<size_t>(D1));
  for (int i = 0; i < D1; ++i) V.emplace_back(D2[i] > 0 ? static_cast<size_t>(D2[i]) : 0, Val);
}

template <class T>
void InitVctr2D(std::vector<std::vector<T>> &V, int D1, const INT_VCTR_1D &D2, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr2D")) return;
  if (D1 <= 0) return;
  V.reserve(static_cast<size_t>(D1));
  for (int i = 0; i < D1; ++i) V.emplace_back(D2[i] > 0 ? static_cast<size_t>(D2[i]) : 0, Val);
}

template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, int D3, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr3D")) return;
  if (D1 <= 0) return;
  std::vector<std::vector<T>> block(D2 > 0 ? static_cast<size_t>(D2) : 0,
                                    std::vector<T>(D3 > 0 ? static_cast<size_t>(D3) : 0, Val));
  V.assign(static_cast<size_t>(D1), block);
}

template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, const int *D3, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr3D")) return;
  if (D1 <= 0) return;
  std::vector<std::vector<T>> block;
  for (int j = 0; j < D2; ++j) block.emplace_back(D3[j] > 0 ? static_cast<size_t>(D3[j]) : 0, Val);
  V.assign(static_cast<size_t>(D1), block);
}

template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, int D2, const INT_VCTR_1D &D3, T Val) {
  InitVctr3D(V, D1, D2, D3.data(), Val);
}

// Block sizes: block i holds D2[i] rows of D3 values (double only in the engine).
template <class T>
void InitVctr3D(std::vector<std::vector<std::vector<T>>> &V, int D1, const INT_VCTR_1D &D2, int D3, T Val) {
  if (fenk_detail::alreadyInitialized(V, "InitVctr3D")) return;
  if (D1 <= 0) return;
  V.reserve(static_cast<size_t>(D1));
  for (int i = 0; i < D1; ++i)
    V.emplace_back(D2[i] > 0 ? static_cast<size_t>(D2[i]) : 0,
                   std::vector<T>(D3 > 0 ? static_cast<size_t>(D3) : 0, Val));
}

#endif
