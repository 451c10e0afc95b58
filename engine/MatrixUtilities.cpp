/*
 * Computes dense products, a transpose, a Cholesky factor and two inverses on matrices stored as
 * vectors of rows. Each routine checks shapes first and only then sizes, zeroes or writes its
 * result, so a shape error is thrown before any arithmetic. The products that add into their
 * result rely on prepareResult having zeroed it. choldc works in place on a copy held in its
 * result, while InverseWithChol works in flat buffers that GSL can view. Both leave through
 * choleskyFailed as soon as a pivot or an entry is unusable.
 */
#include "MatrixUtilities.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>

#include <cmath>
#include <iostream>

#include "EngineExit.h"
#include "ManipVector.h"

namespace fenk {

namespace {

[[noreturn]] void endWith(const char *message) { Fail(message); }

// Both lines travel inside the exception, sizes first; nothing is written at this point.
[[noreturn]] void endWithSizes(std::size_t first, std::size_t second, const char *message) {
  throw EngineExit(1, {OutLine(std::to_string(first) + " vs " + std::to_string(second)), OutLine(message)});
}

[[noreturn]] void choleskyFailed() { throw EngineExit(1, {OutLine("Choldc Failed! Exiting..."), OutLine("exit")}); }

// Row 0 speaks for the whole matrix; one without rows counts as having 0 columns.
std::size_t columns(const DBL_VCTR_2D &A) { return A.empty() ? 0 : A[0].size(); }

bool hasShape(const DBL_VCTR_2D &M, std::size_t rows, std::size_t cols) {
  if (M.size() != rows) return false;
  for (const DBL_VCTR_1D &row : M)
    if (row.size() != cols) return false;
  return true;
}

// Sizes an empty result with zeros; a sized one must have the result's shape
// and is then set to zero for accumulation.
void prepareResult(DBL_VCTR_2D &Res, std::size_t rows, std::size_t cols, const char *message) {
  if (Res.empty()) {
    InitVctr2D(Res, static_cast<int>(rows), static_cast<int>(cols), 0.0);
    return;
  }
  if (!hasShape(Res, rows, cols)) endWith(message);
  // The row already has cols values, so assign refills its storage without allocating.
  for (DBL_VCTR_1D &row : Res) row.assign(cols, 0.0);
}

// A Cholesky pivot (before its square root) must be positive and finite; NaN fails.
bool usablePivot(double pivot) { return pivot > 0.0 && std::isfinite(pivot); }

// Switches GSL's error handler off for one scope, so that the decomposition
// reports a failure by its status instead of aborting, whatever the caller set.
class GslHandlerOff {
 public:
  // GSL keeps one handler for the whole process. The one found here is put back by the destructor,
  // also when an exception leaves the scope.
  GslHandlerOff() : previous_(gsl_set_error_handler_off()) {}
  ~GslHandlerOff() { gsl_set_error_handler(previous_); }
  // A copy would restore the handler a second time, perhaps after someone else had set another.
  GslHandlerOff(const GslHandlerOff &) = delete;
  GslHandlerOff &operator=(const GslHandlerOff &) = delete;

 private:
  gsl_error_handler_t *previous_;
};

}  // namespace

// Res must not be A or B: it is zeroed before the operands are read. With A = (1 2) and B holding
// the rows (3) and (4), the single entry grows from 0 to 3, then to 11.
void Mult(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B) {
  const std::size_t inner = columns(A);
  if (inner != B.size())
    endWithSizes(inner, B.size(), "Mult: Matrices have inadequate dimensions to be multiplied. Exiting...");
  const std::size_t cols = columns(B);
  prepareResult(Res, A.size(), cols,
                "Mult: Res matrix has inadequate dimensions to contain the result of the matrices "
                "multiplication. Exiting...");
  // Row i of the result gathers A[i][t] times row t of B, t increasing.
  for (std::size_t i = 0; i < A.size(); ++i) {
    double *out = Res[i].data();
    for (std::size_t t = 0; t < inner; ++t) {
      const double a = A[i][t];
      const double *b = B[t].data();
      for (std::size_t j = 0; j < cols; ++j) out[j] += a * b[j];
    }
  }
}

void Mult(DBL_VCTR_1D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_1D &B) {
  const std::size_t inner = columns(A);
  if (inner != B.size()) endWith("Mult: Matrices have inadequate dimensions to be multiplied. Exiting...");
  if (Res.empty()) {
    InitVctr1D(Res, static_cast<int>(A.size()), 0.0);
  } else if (Res.size() != A.size()) {
    endWith(
        "Mult: Res matrix has inadequate dimensions to contain the result of the matrices multiplication. "
        "Exiting...");
  }
  for (std::size_t i = 0; i < A.size(); ++i) {
    // The sum is built in a local and then stored, so a sized Res needs no zeroing first.
    double sum = 0.0;
    for (std::size_t j = 0; j < inner; ++j) sum += B[j] * A[i][j];
    Res[i] = sum;
  }
}

// Entry (i, j) is the dot product of row i of A and row j of B, so no transpose is formed. A 2 by
// 3 matrix and a 4 by 3 one give 2 by 4.
void Mult_t(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B) {
  const std::size_t inner = columns(A);
  if (inner != columns(B))
    endWithSizes(inner, columns(B), "Mult_t: Matrices have inadequate dimensions to be multiplied. Exiting...");
  prepareResult(Res, A.size(), B.size(),
                "Mult_t: Res matrix has inadequate dimensions to contain the result of the matrices "
                "multiplication. Exiting...");
  for (std::size_t i = 0; i < A.size(); ++i) {
    const double *a = A[i].data();
    for (std::size_t j = 0; j < B.size(); ++j) {
      const double *b = B[j].data();
      double sum = 0.0;
      for (std::size_t t = 0; t < inner; ++t) sum += a[t] * b[t];
      Res[i][j] = sum;
    }
  }
}

void Mult_t_left(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B) {
  if (A.size() != B.size())
    endWithSizes(A.size(), B.size(),
                 "Mult_t_left: Matrices have inadequate dimensions to be multiplied. Exiting...");
  const std::size_t rows = columns(A);
  const std::size_t cols = columns(B);
  prepareResult(Res, rows, cols,
                "Mult_t_left: Res matrix has inadequate dimensions to contain the result of the matrices "
                "multiplication. Exiting...");
  // Row t of A and of B add their outer product, t increasing.
  for (std::size_t t = 0; t < A.size(); ++t) {
    // Keeping t outermost reads both operands along their rows. With A's rows (1 2), (3 4) and B's
    // rows (5), (6), the first step leaves 5 and 10, the second adds 18 and 24, giving 23 and 34.
    const double *b = B[t].data();
    for (std::size_t i = 0; i < rows; ++i) {
      const double a = A[t][i];
      double *out = Res[i].data();
      for (std::size_t j = 0; j < cols; ++j) out[j] += a * b[j];
    }
  }
}

void Transpose(DBL_VCTR_2D &res, const DBL_VCTR_2D &A) {
  const std::size_t rows = columns(A);
  const std::size_t cols = A.size();
  if (res.empty())
    InitVctr2D(res, static_cast<int>(rows), static_cast<int>(cols), 0.0);
  else if (!hasShape(res, rows, cols))
    endWith("Transpose : wrong dimensions. Exiting...");
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) res[i][j] = A[j][i];
}

// Builds the factor column by column. For the rows (4 2), (2 5): the first pivot is 4, so the
// diagonal entry is 2; below it comes 2 / 2 = 1; the next pivot is 5 - 1 = 4, giving 2 again.
void choldc(DBL_VCTR_2D &matrix, const DBL_VCTR_2D &mat) {
  const std::size_t n = columns(mat);
  if (mat.size() != n) {
    throw EngineExit(1, {MessagePart{"Error in cholewsky : problem in matrix dimension"}});
  }
  // Every row is checked here because CopyVctr compares only the length of row 0.
  if (!matrix.empty() && !hasShape(matrix, n, n))
    endWith("choldc : error, cholesky matrix is already initialized with wrong dimensions. Exiting...");
  CopyVctr(mat, matrix);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      // Results go below the diagonal, at [j][i], so [i][j] still holds the input value when it is
      // read here.
      double sum = matrix[i][j];
      // The index is unsigned, so it is tested before it is decremented: k runs from i - 1 down to
      // 0, and not at all for i = 0.
      for (std::size_t k = i; k-- > 0;) sum -= matrix[i][k] * matrix[j][k];
      // j starts at i, so the diagonal entry is checked and stored before the rest of the column
      // is divided by it.
      if (j == i) {
        if (!usablePivot(sum)) choleskyFailed();
        matrix[i][i] = std::sqrt(sum);
      } else {
        matrix[j][i] = sum / matrix[i][i];
        // Dividing by a very small root can overflow even though the pivot itself passed.
        if (!std::isfinite(matrix[j][i])) choleskyFailed();
      }
    }
  }
  // The part above the diagonal still holds input values; it can be cleared only now, since the
  // loop above reads them.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) matrix[i][j] = 0.0;
}

void InverseWithChol(DBL_VCTR_2D &res, const DBL_VCTR_2D &A) {
  const std::size_t n = A.size();
  if (!hasShape(A, n, n)) endWith("inverse : error, matrix is not square. Exiting...");
  if (res.empty())
    InitVctr2D(res, static_cast<int>(n), static_cast<int>(n), 0.0);
  else if (!hasShape(res, n, n))
    endWith("InverseWithChol : wrong dimensions for Initialized matrix res. Exiting...");
  // Leaves before any GSL view is made on a buffer without elements.
  if (n == 0) return;

  // GSL views on plain buffers: no GSL object to free, also when we throw.
  DBL_VCTR_1D factor(n * n), inverse(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Row-major layout: entry (i, j) sits at i * n + j, as the GSL views expect.
    for (std::size_t j = 0; j < n; ++j) factor[i * n + j] = A[i][j];
    inverse[i * n + i] = 1.0;
  }
  gsl_matrix_view L = gsl_matrix_view_array(factor.data(), n, n);
  gsl_matrix_view Inv = gsl_matrix_view_array(inverse.data(), n, n);
  {
    GslHandlerOff handlerOff;
    // The factor overwrites the copy of A, so A itself stays unchanged.
    if (gsl_linalg_cholesky_decomp(&L.matrix) != GSL_SUCCESS) choleskyFailed();
  }
  for (std::size_t j = 0; j < n; ++j) {
    // The diagonal now holds the roots of the pivots; this also stops an infinite or NaN one that
    // the status did not report.
    if (!usablePivot(factor[j * n + j])) choleskyFailed();
  }
  // Row i of the identity solves to row i of the inverse (A is symmetric).
  for (std::size_t i = 0; i < n; ++i) {
    // The view points into inverse, so the solve replaces the identity row by the result in place,
    // without a copy.
    gsl_vector_view row = gsl_matrix_row(&Inv.matrix, i);
    gsl_linalg_cholesky_svx(&L.matrix, &row.vector);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double value = inverse[i * n + j];
      // Usable pivots can still lead to entries that overflow. Earlier entries are already in res
      // when this throws, so its content must not be used then.
      if (!std::isfinite(value)) choleskyFailed();
      res[i][j] = value;
    }
}

// Reduces a copy of A to the identity and applies the same row steps to res, which starts as the
// identity and ends as the inverse.
void Inverse(DBL_VCTR_2D &res, const DBL_VCTR_2D &A) {
  const std::size_t n = A.size();
  if (!hasShape(A, n, n)) endWith("inverse : error, matrix is not square. Exiting...");
  DBL_VCTR_2D identity;
  InitVctr2D(identity, static_cast<int>(n), static_cast<int>(n), 0.0);
  for (std::size_t i = 0; i < n; ++i) identity[i][i] = 1.0;
  CopyVctr(identity, res);
  DBL_VCTR_2D current = A;
  for (std::size_t k = 0; k < n; ++k) {
    // Kept in a local because current[k][k] becomes 1 inside the loop while later columns still
    // have to be divided by the old value.
    const double pivot = current[k][k];
    // Only an exact 0 stops the run here. Rows are not exchanged, so the rows (0 1), (1 0) are
    // refused although that matrix has an inverse.
    if (pivot == 0.0) endWith("inverse : inversion with gauss method impossible, division by 0");
    for (std::size_t j = 0; j < n; ++j) {
      current[k][j] /= pivot;
      res[k][j] /= pivot;
    }
    // Rows above k are cleared as well as those below, so no back substitution follows.
    for (std::size_t m = 0; m < n; ++m) {
      if (m == k) continue;
      // Saved first, as the subtraction overwrites current[m][k] when j reaches k.
      const double factor = current[m][k];
      for (std::size_t j = 0; j < n; ++j) {
        current[m][j] -= current[k][j] * factor;
        res[m][j] -= res[k][j] * factor;
      }
    }
  }
}

// For Wi = (0.5, 1.2, -0.3), k = 1 gives 0.5 and k = 0 gives 1.2. A k that matches no index leaves
// nothing out, and a NaN entry is passed over because its comparison is false.
double FindBound(const DBL_VCTR_1D &Wi, int k) {
  double bound = 0.0;
  for (std::size_t j = 0; j < Wi.size(); ++j)
    if (static_cast<int>(j) != k && Wi[j] > bound) bound = Wi[j];
  return bound;
}

}  // namespace fenk
