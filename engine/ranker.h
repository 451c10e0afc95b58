// Sample quantile of type 7.
//
// What: quantile(d, size, q) is the sample quantile at position (size - 1)·q
// (counted from 0 in the ascending order), interpolated linearly between the two
// order statistics around it: R's and NumPy's default.
// Contract: size 0 gives 0; size 1 gives d[0]; q at or below 0 (or NaN) gives the
// smallest value, q at or above 1 the largest. The caller's array is not changed.
// Notes: copies the sample once and uses nth_element plus one scan for the next
// order statistic: linear on average, no full sort.
#ifndef FENK_RANKER_H
#define FENK_RANKER_H

#include <algorithm>
#include <vector>

namespace fenk {

template <class T>
double quantile(const T *d, unsigned size, double q) {
  if (size == 0) return 0.0;
  if (size == 1) return d[0];
  if (!(q > 0.0)) return *std::min_element(d, d + size);
  if (q >= 1.0) return *std::max_element(d, d + size);
  const double pos = (size - 1) * q;
  const unsigned ind = static_cast<unsigned>(pos);
  const double delta = pos - ind;
  std::vector<T> sorted(d, d + size);
  std::nth_element(sorted.begin(), sorted.begin() + ind, sorted.end());
  const double a = sorted[ind];
  // q < 1 keeps ind below size - 1, so a next order statistic exists.
  const double b = *std::min_element(sorted.begin() + ind + 1, sorted.end());
  return (1.0 - delta) * a + delta * b;
}

}  // namespace fenk

#endif
