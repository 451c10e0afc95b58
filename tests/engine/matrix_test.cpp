// Matrix products, transpose, Cholesky factor, inverses and the latent bound.
#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "EngineExit.h"
#include "engine_exit_support.h"
#include "MatrixUtilities.h"

using namespace fenk;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ASSERT lines stop this helper before it indexes a row or column that isn't there. They
// return only from the helper, so a test goes on to its next statement after a size mismatch.
void expectNear(const DBL_VCTR_2D &actual, const DBL_VCTR_2D &expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << "row " << i;
    for (std::size_t j = 0; j < expected[i].size(); ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "[" << i << "][" << j << "]";
  }
}

// Runs f, which must end the run with status 1 and print nothing itself:
// returns the standard-output part of the message it carries.
std::string endingOutput(const std::function<void()> &f) {
  const Ending e = EndingOf(f);
  // These checks are EXPECT, not ASSERT: the function returns a string, and the caller can still
  // compare the text after one of them fails.
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.err, "");
  return e.out;
}

// A random symmetric positive-definite n × n matrix XᵀX + n·I; the seed is printed on failure.
DBL_VCTR_2D randomSpd(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // X has twice as many rows as columns. A stays empty, so Mult_t_left gives it its n × n size.
  DBL_VCTR_2D X(2 * n, DBL_VCTR_1D(n)), A;
  for (DBL_VCTR_1D &row : X)
    for (double &x : row) x = u(gen);
  Mult_t_left(A, X, X);
  // XᵀX alone is only sure to have no negative eigenvalue. Adding n to the diagonal raises each
  // eigenvalue by n, so the smallest is at least n, up to rounding. As the entries of X lie within
  // ±1, the largest is at most 2n² + n, which makes the condition number at most 2n + 1 (19 for n
  // = 9). The tight tolerances of the tests below rest on this.
  for (std::size_t i = 0; i < n; ++i) A[i][i] += static_cast<double>(n);
  return A;
}

DBL_VCTR_2D identity(std::size_t n) {
  DBL_VCTR_2D I(n, DBL_VCTR_1D(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) I[i][i] = 1.0;
  return I;
}

// ---- products and transpose ----

struct ProductCase {
  const char *name;
  // Mult also has a matrix-by-vector form; this exact pointer type is what selects the matrix
  // overload in the table of cases.
  void (*product)(DBL_VCTR_2D &, const DBL_VCTR_2D &, const DBL_VCTR_2D &);
  DBL_VCTR_2D A, B, expected;
};

const DBL_VCTR_2D kA23 = {{1, 2, 3}, {4, 5, 6}};
const DBL_VCTR_2D kB32 = {{7, 8}, {9, 10}, {11, 12}};

TEST(Products, WorkedValues) {
  // One entry of each, by hand: Mult 1·7 + 2·9 + 3·11 = 58; Mult_t, row by row, 1·4 + 2·5 + 3·6 =
  // 32; Mult_t_left, column by column, 1·2 + 4·5 = 22, and for the second matrix 7² + 9² + 11² =
  // 251. Small integers are exact in a double, so the results are compared with EXPECT_EQ.
  const ProductCase cases[] = {
      {"Mult 2x3 by 3x2", Mult, kA23, kB32, {{58, 64}, {139, 154}}},
      {"Mult_t 2x3 by (2x3)T", Mult_t, kA23, kA23, {{14, 32}, {32, 77}}},
      {"Mult_t_left (2x3)T by 2x3", Mult_t_left, kA23, kA23, {{17, 22, 27}, {22, 29, 36}, {27, 36, 45}}},
      {"Mult_t_left (3x2)T by 3x2", Mult_t_left, kB32, kB32, {{251, 278}, {278, 308}}},
  };
  for (const ProductCase &c : cases) {
    SCOPED_TRACE(c.name);
    DBL_VCTR_2D fresh;
    c.product(fresh, c.A, c.B);
    EXPECT_EQ(fresh, c.expected);
    // A sized result is overwritten, not added to.
    DBL_VCTR_2D reused(c.expected.size(), DBL_VCTR_1D(c.expected[0].size(), 99.0));
    c.product(reused, c.A, c.B);
    EXPECT_EQ(reused, c.expected);
  }
}

TEST(Products, AgreeWithTransposes) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  // Both have 3 columns, as Mult_t needs, but 4 and 5 rows, so the product is 4 × 5 and swapped
  // dimensions would show.
  DBL_VCTR_2D A(4, DBL_VCTR_1D(3)), B(5, DBL_VCTR_1D(3));
  for (auto *M : {&A, &B})
    for (DBL_VCTR_1D &row : *M)
      for (double &x : row) x = u(gen);
  DBL_VCTR_2D Bt, At, viaT, direct, left, leftViaT;
  Transpose(Bt, B);
  Transpose(At, A);
  Mult(viaT, A, Bt);
  Mult_t(direct, A, B);
  expectNear(direct, viaT, 1e-14);
  Mult_t_left(left, A, A);
  Mult(leftViaT, At, A);
  expectNear(left, leftViaT, 1e-14);
  DBL_VCTR_2D back;
  // Transposing only moves values, so two transposes must give back A bit for bit, with no
  // tolerance.
  Transpose(back, At);
  EXPECT_EQ(back, A);
}

TEST(Products, VectorForm) {
  DBL_VCTR_1D res;
  // Row by row: 1 − 3 = −2 and 4 − 6 = −2. The second call below starts from a vector of fives,
  // which would show up in 6 and 15 if the result were added to.
  Mult(res, kA23, DBL_VCTR_1D{1, 0, -1});
  EXPECT_EQ(res, (DBL_VCTR_1D{-2, -2}));
  DBL_VCTR_1D reused(2, 5.0);
  Mult(reused, kA23, DBL_VCTR_1D{1, 1, 1});
  EXPECT_EQ(reused, (DBL_VCTR_1D{6, 15}));
}

struct EndingCase {
  const char *name;
  std::function<void()> run;
  const char *output;
};

void expectEndings(const std::vector<EndingCase> &cases) {
  for (const EndingCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, line breaks included, so a changed word in the engine's text
    // fails here.
    EXPECT_EQ(endingOutput(c.run), c.output);
  }
}

TEST(Products, DimensionErrorsEndTheRun) {
  // 1 × 3 fits none of the results asked for below: 2 × 2 for Mult and Mult_t, 3 × 3 for
  // Mult_t_left, 3 × 2 for Transpose.
  DBL_VCTR_2D wrong = {{0, 0, 0}};
  // The numbers in a misfit message are the two sizes that had to agree: columns of A against rows
  // of B for Mult (3 vs 2), columns against columns for Mult_t (3 vs 2), rows against rows for
  // Mult_t_left (2 vs 3). The ragged result has a right first row and a short second one, so
  // checking the first row alone would not catch it.
  expectEndings({
      {"Mult misfit", [] { DBL_VCTR_2D r; Mult(r, kA23, kA23); },
       "3 vs 2\nMult: Matrices have inadequate dimensions to be multiplied. Exiting...\n"},
      {"Mult result", [&] { Mult(wrong, kA23, kB32); },
       "Mult: Res matrix has inadequate dimensions to contain the result of the matrices multiplication. "
       "Exiting...\n"},
      {"Mult ragged result", [] { DBL_VCTR_2D r = {{0, 0}, {0}}; Mult(r, kA23, kB32); },
       "Mult: Res matrix has inadequate dimensions to contain the result of the matrices multiplication. "
       "Exiting...\n"},
      {"Mult_t misfit", [] { DBL_VCTR_2D r; Mult_t(r, kA23, kB32); },
       "3 vs 2\nMult_t: Matrices have inadequate dimensions to be multiplied. Exiting...\n"},
      {"Mult_t result", [&] { Mult_t(wrong, kA23, kA23); },
       "Mult_t: Res matrix has inadequate dimensions to contain the result of the matrices multiplication. "
       "Exiting...\n"},
      {"Mult_t_left misfit", [] { DBL_VCTR_2D r; Mult_t_left(r, kA23, kB32); },
       "2 vs 3\nMult_t_left: Matrices have inadequate dimensions to be multiplied. Exiting...\n"},
      {"Mult_t_left result", [&] { Mult_t_left(wrong, kA23, kA23); },
       "Mult_t_left: Res matrix has inadequate dimensions to contain the result of the matrices "
       "multiplication. Exiting...\n"},
      {"Transpose result", [&] { Transpose(wrong, kA23); }, "Transpose : wrong dimensions. Exiting...\n"},
      {"Mult vector misfit", [] { DBL_VCTR_1D r; Mult(r, kA23, DBL_VCTR_1D{1, 2}); },
       "Mult: Matrices have inadequate dimensions to be multiplied. Exiting...\n"},
      {"Mult vector result", [] { DBL_VCTR_1D r(3); Mult(r, kA23, DBL_VCTR_1D{1, 2, 3}); },
       "Mult: Res matrix has inadequate dimensions to contain the result of the matrices multiplication. "
       "Exiting...\n"},
  });
}

// ---- Cholesky factor and inverses ----

TEST(Choldc, WorkedValue) {
  DBL_VCTR_2D L;
  // The factor is lower triangular: √4 = 2, then 2 / 2 = 1, then √(3 − 1²) = √2.
  choldc(L, {{4, 2}, {2, 3}});
  expectNear(L, {{2, 0}, {1, std::sqrt(2.0)}}, 1e-15);
}

TEST(Choldc, ReadsOnlyTheUpperTriangle) {
  DBL_VCTR_2D L;
  // The −77 below the diagonal contradicts the 2 above it; the factor must come out as for the
  // symmetric matrix.
  choldc(L, {{4, 2}, {-77, 3}});
  expectNear(L, {{2, 0}, {1, std::sqrt(2.0)}}, 1e-15);
}

TEST(Choldc, FactorTimesItsTransposeGivesTheMatrix) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Sizes run from 1 to 9, each met at least twice: seed 8 gives 9, seed 9 gives 1 again.
    const std::size_t n = 1 + seed % 9;
    const DBL_VCTR_2D A = randomSpd(n, seed);
    DBL_VCTR_2D L(n, DBL_VCTR_1D(n, 5.0)), LLt;  // a sized result is overwritten
    choldc(L, A);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) EXPECT_EQ(L[i][j], 0.0);
    Mult_t(LLt, L, L);
    // The tolerance grows with n because the entries do: a diagonal entry of A can reach 3n.
    expectNear(LLt, A, 1e-12 * n);
  }
}

TEST(Inverses, WorkedValue) {
  // The determinant is 4·3 − 2·2 = 8, so the inverse is {{3, −2}, {−2, 4}} / 8.
  const DBL_VCTR_2D A = {{4, 2}, {2, 3}}, expected = {{0.375, -0.25}, {-0.25, 0.5}};
  DBL_VCTR_2D viaCholesky, viaGauss;
  InverseWithChol(viaCholesky, A);
  Inverse(viaGauss, A);
  expectNear(viaCholesky, expected, 1e-15);
  expectNear(viaGauss, expected, 1e-15);
}

TEST(Inverses, MatrixTimesInverseGivesIdentity) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::size_t n = 1 + seed % 9;
    // The offset of 100 gives other matrices than the Cholesky test above draws.
    const DBL_VCTR_2D A = randomSpd(n, 100 + seed);
    DBL_VCTR_2D inv(n, DBL_VCTR_1D(n, 3.0)), gauss, product, back;
    InverseWithChol(inv, A);
    Mult(product, A, inv);
    expectNear(product, identity(n), 1e-12);
    Inverse(gauss, A);
    // The Gauss and Cholesky routines take different paths, so their agreement checks each against
    // the other.
    expectNear(gauss, inv, 1e-12);
    InverseWithChol(back, inv);  // inverting twice returns the matrix
    // Looser than the checks above: the rounding of two inversions adds up, and the entries of A
    // are far larger than those of its inverse.
    expectNear(back, A, 1e-10 * n);
  }
}

// A design matrix X (rows of integers, so XᵀX is exact) turned into XᵀX.
DBL_VCTR_2D crossProduct(const DBL_VCTR_2D &X) {
  DBL_VCTR_2D XtX;
  Mult_t_left(XtX, X, X);
  return XtX;
}

struct NotPositiveDefiniteCase {
  const char *name;
  // How some of the pivots below fail: "indefinite" leaves 1 − 2² = −3; the duplicated covariate
  // gives {{4, 0, 0}, {0, 4, 4}, {0, 4, 4}}, whose last pivot is 4 − 2² = 0; the overflowing one
  // needs 1 − (1e10)² / 1e-300, about −1e320, beyond a double. A NaN pivot compares false with
  // everything, so a test for "zero or less" alone would let it through.
  DBL_VCTR_2D matrix;
};

// Matrices that must never reach a draw: each ends the run with the Cholesky
// message, in choldc and in InverseWithChol alike. The singular designs are
// built so that the factorisation is exact and a pivot comes out exactly 0: a
// singular matrix whose rounding leaves its pivots slightly positive passes
// (see MatrixUtilities.h).
const NotPositiveDefiniteCase kNotPositiveDefinite[] = {
    {"indefinite", {{1, 2}, {2, 1}}},
    {"negative diagonal", {{-1, 0}, {0, 1}}},
    {"zero matrix", {{0, 0}, {0, 0}}},
    {"constant covariate", crossProduct({{1, 2}, {1, 2}, {1, 2}})},
    {"duplicated covariate", crossProduct({{1, 1, 1}, {1, 1, 1}, {1, -1, -1}, {1, -1, -1}})},
    {"fewer individuals than coefficients", crossProduct({{1, 0, 0}, {0, 1, 0}})},
    {"NaN entry", {{kNaN, 0}, {0, 1}}},
    {"NaN off the diagonal", {{1, kNaN}, {kNaN, 1}}},
    {"infinite entry", {{kInf, 0}, {0, 1}}},
    {"infinite off the diagonal", {{1, kInf}, {kInf, 1}}},
    {"overflowing pivot", {{1e-300, 1e10}, {1e10, 1}}},
};

TEST(Choldc, RefusesMatricesThatAreNotPositiveDefinite) {
  for (const NotPositiveDefiniteCase &c : kNotPositiveDefinite) {
    SCOPED_TRACE(c.name);
    // L starts empty, so the ending can't come from a result of the wrong size.
    EXPECT_EQ(endingOutput([&] { DBL_VCTR_2D L; choldc(L, c.matrix); }), "Choldc Failed! Exiting...\nexit\n");
  }
}

TEST(InverseWithChol, RefusesMatricesThatAreNotPositiveDefinite) {
  for (const NotPositiveDefiniteCase &c : kNotPositiveDefinite) {
    SCOPED_TRACE(c.name);
    // The message names Choldc although InverseWithChol was called; both entry points must end
    // with the same text.
    EXPECT_EQ(endingOutput([&] { DBL_VCTR_2D inv; InverseWithChol(inv, c.matrix); }),
              "Choldc Failed! Exiting...\nexit\n");
  }
}

// Regression: with GSL's default handler a failed decomposition aborted the
// process; the routine switches the handler off for its own call only.
void recordingHandler(const char *, const char *, int, int) {}

TEST(InverseWithChol, LeavesTheCallersGslErrorHandlerInPlace) {
  // GSL keeps one handler for the whole process, and setting one returns the one it replaces.
  gsl_error_handler_t *before = gsl_set_error_handler(&recordingHandler);
  // A failing call first, then a successful one: the handler must be back in place after either
  // way out.
  endingOutput([] { DBL_VCTR_2D inv; InverseWithChol(inv, {{1, 2}, {2, 1}}); });
  DBL_VCTR_2D inv;
  InverseWithChol(inv, {{4, 2}, {2, 3}});
  // This one call both puts the earlier handler back for the tests that follow and returns the one
  // in force until now, which must still be the test's own.
  EXPECT_EQ(gsl_set_error_handler(before), &recordingHandler);
}

TEST(MatrixRoutines, DimensionErrorsEndTheRun) {
  const DBL_VCTR_2D spd = {{4, 2}, {2, 3}};
  // The message for a wrong result size in Inverse carries the name CopyVctr. The zero pivot case
  // is an invertible matrix, its own inverse, so it pins that elimination ends at a zero on the
  // diagonal instead of swapping rows.
  expectEndings({
      {"choldc not square", [] { DBL_VCTR_2D L; choldc(L, kA23); },
       "Error in cholewsky : problem in matrix dimension"},
      {"choldc result", [&] { DBL_VCTR_2D L(3, DBL_VCTR_1D(3)); choldc(L, spd); },
       "choldc : error, cholesky matrix is already initialized with wrong dimensions. Exiting...\n"},
      {"InverseWithChol not square", [] { DBL_VCTR_2D r; InverseWithChol(r, kA23); },
       "inverse : error, matrix is not square. Exiting...\n"},
      {"InverseWithChol result", [&] { DBL_VCTR_2D r(1, DBL_VCTR_1D(2)); InverseWithChol(r, spd); },
       "InverseWithChol : wrong dimensions for Initialized matrix res. Exiting...\n"},
      {"Inverse not square", [] { DBL_VCTR_2D r; Inverse(r, kA23); },
       "inverse : error, matrix is not square. Exiting...\n"},
      {"Inverse result", [&] { DBL_VCTR_2D r(3, DBL_VCTR_1D(3)); Inverse(r, spd); },
       "CopyVctr : error, dimensions don't match. Exiting...\n"},
      {"Inverse zero pivot", [] { DBL_VCTR_2D r; Inverse(r, {{0, 1}, {1, 0}}); },
       "inverse : inversion with gauss method impossible, division by 0\n"},
  });
}

// ---- bound of a latent value ----

struct BoundCase {
  DBL_VCTR_1D w;
  // Index of the value left out of the maximum; −1 leaves none out, so {1.5, 2.5} gives 2.5.
  int k;
  double expected;
};

TEST(FindBound, LargestOfZeroAndTheOtherValues) {
  const BoundCase cases[] = {
      {{-1, -2, -3}, 0, 0.0}, {{0.5, 2, -1}, 1, 0.5}, {{0.5, 2, -1}, 0, 2.0},
      {{3}, 0, 0.0},          {{}, 0, 0.0},           {{1.5, 2.5}, -1, 2.5},
  };
  // With {0.5, 2, −1}, leaving out index 1 gives 0.5 and leaving out index 0 gives 2. When no
  // other value is positive, or there is none, the bound is 0. The result is an input or 0, never
  // computed, so equality is exact.
  for (const BoundCase &c : cases) EXPECT_EQ(FindBound(c.w, c.k), c.expected);
}

}  // namespace
