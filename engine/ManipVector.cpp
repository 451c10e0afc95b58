/*
 * Prints nested vectors through one template per depth and copies one matrix into another. The
 * public overloads only pick the template and, for one level, the text after each value; the pair
 * of printValue overloads settles the number format at compile time. The 3-level printer hands
 * each block to the 2-level one, which tests it for emptiness again. CopyVctr compares shapes
 * before it writes, so a refused copy leaves the target as it was.
 */
#include "ManipVector.h"

#include <cstdio>
#include <iostream>

#include "EngineExit.h"

namespace fenk {

namespace {

const char *const kUninitialized = "Uninitialized vector - PrintVctr";

bool reportEmpty() {
  std::printf("%s\n", kUninitialized);
  return false;
}

// The value formats of the dumps: integers bare, doubles "%f".
void printValue(int value, const char *tail) { std::printf("%d%s", value, tail); }
void printValue(double value, const char *tail) { std::printf("%f%s", value, tail); }

template <class T>
bool print1D(const std::vector<T> &v, const char *tail) {
  if (v.empty()) return reportEmpty();
  for (const T &value : v) printValue(value, tail);
  return true;
}

// Every row with as many values as row 0 holds, then the line " ".
template <class T>
bool print2D(const std::vector<std::vector<T>> &v) {
  if (v.empty() || v[0].empty()) return reportEmpty();
  const std::size_t columns = v[0].size();
  for (const std::vector<T> &row : v) {
    for (std::size_t j = 0; j < columns; ++j) printValue(row[j], "  ");
    std::printf("\n");
  }
  std::printf(" \n");
  return true;
}

template <class T>
bool print3D(const std::vector<std::vector<std::vector<T>>> &v) {
  if (v.empty() || v[0].empty() || v[0][0].empty()) return reportEmpty();
  for (const std::vector<std::vector<T>> &block : v) print2D(block);
  // Each block has already closed with its own " " line, so two blocks give three such lines in
  // all.
  std::printf(" \n");
  return true;
}

}  // namespace

// A size of 0 or less prints nothing and still yields true, unlike the vector forms.
bool PrintVctr(const int *v, int size) {
  for (int i = 0; i < size; ++i) printValue(v[i], "\n");
  return true;
}

bool PrintVctr(const INT_VCTR_1D &v) { return print1D(v, "\n"); }
bool PrintVctr(const DBL_VCTR_1D &v) { return print1D(v, "  \n"); }
bool PrintVctr(const INT_VCTR_2D &v) { return print2D(v); }
bool PrintVctr(const DBL_VCTR_2D &v) { return print2D(v); }
bool PrintVctr(const INT_VCTR_3D &v) { return print3D(v); }
bool PrintVctr(const DBL_VCTR_3D &v) { return print3D(v); }

void CopyVctr(const DBL_VCTR_2D &source, DBL_VCTR_2D &target) {
  if (target.empty()) {
    target = source;
    return;
  }
  // The target has a row 0 here, but the source may have none, hence the guard.
  const std::size_t sourceColumns = source.empty() ? 0 : source[0].size();
  if (target.size() != source.size() || target[0].size() != sourceColumns) {
    Fail("CopyVctr : error, dimensions don't match. Exiting...");
  }
  for (std::size_t i = 0; i < source.size(); ++i) target[i] = source[i];
}

}  // namespace fenk
