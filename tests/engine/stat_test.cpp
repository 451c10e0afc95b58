// Truncated and multivariate normal draws, correlation, quantiles, significance
// codes, credible intervals, weighted choice and probit simulation.
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "EngineExit.h"
#include "engine_exit_support.h"
#include "MatrixUtilities.h"
#include "MiscUtilities.h"
#include "StatUtilities.h"
#include "ranker.h"

using namespace fenk;

namespace {

// Checks the statistical helpers against closed forms, hand-worked values and plain
// reimplementations. The tests that draw numbers share the Generators fixture, which holds a
// seeded Mersenne Twister for sampling and a second generator that returns the uniform value a
// test puts in it, so that a single draw can be compared with its exact inverse. Sampled averages
// are held to tolerances of several standard errors, computed values mostly to 1e-12. Calls that
// end the program go through EndingOf, whose result gives the status and the text to compare.
const double kInf = std::numeric_limits<double>::infinity();

// A generator that returns one chosen uniform value, to place draws exactly.
struct FixedState {
  // Read by both callbacks below. It stays until withU overwrites it, so repeated draws return the
  // same value.
  double u;
};
// GSL seeds a generator as part of allocating it, so the type must supply this function. Ignoring
// the seed leaves the state for withU to fill.
void fixedSet(void *, unsigned long) {}
unsigned long fixedGet(void *state) {
  // Scales to the 32-bit range: 0.5 gives 2147483648. u must stay below 1, since 1 would give
  // 2^32, one more than the maximum declared in kFixedType.
  return static_cast<unsigned long>(static_cast<FixedState *>(state)->u * 4294967296.0);
}
// Hands u over unchanged, so gsl_rng_uniform returns exactly the chosen value with no rounding
// through the integer form.
double fixedGetDouble(void *state) { return static_cast<FixedState *>(state)->u; }
// The fields are positional: name, largest and smallest integer, state size, then seeding, integer
// and double functions. The size makes gsl_rng_alloc reserve one FixedState, which the casts above
// rely on.
const gsl_rng_type kFixedType = {"fixed", 0xFFFFFFFFUL, 0, sizeof(FixedState), &fixedSet, &fixedGet,
                                 &fixedGetDouble};

// Both generators are rebuilt around each test, so the numbers a test sees do not depend on the
// tests that ran before it.
class Generators : public testing::Test {
 protected:
  // Fixed seed, so that a failure replays.
  static constexpr unsigned long kSeed = 20240611;
  void SetUp() override {
    rng = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(rng, kSeed);
    fixed = gsl_rng_alloc(&kFixedType);
  }
  void TearDown() override {
    gsl_rng_free(rng);
    gsl_rng_free(fixed);
  }
  // Returns a reference to the pointer, so the result also fits a parameter of type gsl_rng *&.
  // There is one shared state: two calls in the same expression must use the same u, because the
  // later one overwrites the earlier.
  gsl_rng *&withU(double u) {
    static_cast<FixedState *>(fixed->state)->u = u;
    return fixed;
  }
  gsl_rng *rng = nullptr;
  gsl_rng *fixed = nullptr;
};

// ---- truncated normal draws ----

// The largest uniform value below 1 of a 32-bit generator.
const double kAlmostOne = 1.0 - std::ldexp(1.0, -32);

// The bound is on the scale of the draw, not standardised: {5, 0.5, 4.9} cuts at (4.9 - 5) / 0.5 =
// -0.2 standard deviations.
struct TruncCase {
  double mu, sigma, bound;
};

// Bounds from below the mean to far into the tail, where Φ(bound) rounds to 1.
const TruncCase kTruncCases[] = {
    {0, 1, 0},   {0, 1, -3},  {0, 1, 0.5}, {0, 1, 3},     {0, 1, 8},     {0, 1, 10},
    {0, 1, 25},  {2, 1, 0},   {-1, 2, 3},  {5, 0.5, 4.9}, {0, 1, -37},   {0, 1, 37},
    {1e3, 1, 999}, {-1e3, 2, -1003}};

// Each bound serves twice, as the lower limit of the left draw and the upper limit of the right
// one, so a bound that is mild for one side is extreme for the other.
TEST_F(Generators, TruncatedDrawsRespectTheirBound) {
  for (const TruncCase &c : kTruncCases) {
    SCOPED_TRACE(testing::Message() << "mu " << c.mu << " sigma " << c.sigma << " bound " << c.bound);
    for (int i = 0; i < 2000; ++i) {
      const double left = TruncGauss_Left(c.mu, c.sigma, c.bound, rng);
      const double right = TruncGauss_Right(c.mu, c.sigma, c.bound, rng);
      ASSERT_TRUE(std::isfinite(left) && left >= c.bound) << left;
      ASSERT_TRUE(std::isfinite(right) && right <= c.bound) << right;
    }
    // Random draws would hardly ever reach the ends of the uniform range, so these are set by
    // hand: 0 lands on the bound itself and kAlmostOne reaches furthest into the left draw's open
    // tail.
    for (double u : {0.0, 1e-12, 0.5, kAlmostOne}) {
      SCOPED_TRACE(testing::Message() << "u " << u);
      const double left = TruncGauss_Left(c.mu, c.sigma, c.bound, withU(u));
      const double right = TruncGauss_Right(c.mu, c.sigma, c.bound, withU(u));
      EXPECT_TRUE(std::isfinite(left) && left >= c.bound) << left;
      EXPECT_TRUE(std::isfinite(right) && right <= c.bound) << right;
      if (u == 0.0) {  // the draw for u = 0 is the bound, up to the rounding of Φ⁻¹(Φ(bound))
        // The slack grows with the bound, to about 1e-9 at 999. The floor of 1 keeps it from
        // shrinking to nothing for a bound of 0.
        EXPECT_NEAR(left, c.bound, 1e-12 * std::max(1.0, std::fabs(c.bound)));
        EXPECT_NEAR(right, c.bound, 1e-12 * std::max(1.0, std::fabs(c.bound)));
      }
    }
  }
}

// Mean of N(0, 1) restricted to [a, +inf): φ(a) / Q(a).
double leftTailMean(double a) {
  // Q is computed directly because 1 - Φ(a) rounds to 0 in the far tail, for example at a = 10,
  // and the quotient would be infinite. At a = 0 the result is 0.3989 / 0.5 = 0.798.
  return std::exp(-0.5 * a * a) / std::sqrt(2 * M_PI) / gsl_cdf_ugaussian_Q(a);
}

TEST_F(Generators, TruncatedDrawsHaveTheTruncatedMean) {
  const int n = 20000;
  for (const TruncCase &c : kTruncCases) {
    SCOPED_TRACE(testing::Message() << "mu " << c.mu << " sigma " << c.sigma << " bound " << c.bound);
    double sumLeft = 0.0, sumRight = 0.0;
    for (int i = 0; i < n; ++i) {
      sumLeft += TruncGauss_Left(c.mu, c.sigma, c.bound, rng);
      sumRight += TruncGauss_Right(c.mu, c.sigma, c.bound, rng);
    }
    // Right truncation at b is the mirror of left truncation at -b.
    const double a = (c.bound - c.mu) / c.sigma;
    // Truncation cannot widen a normal distribution, so sigma / sqrt(n) is an upper limit for the
    // standard error and this allows at least five of them: 0.035 for sigma 1 and 0.071 for sigma
    // 2.
    const double tolerance = 5.0 * c.sigma / std::sqrt(static_cast<double>(n));
    EXPECT_NEAR(sumLeft / n, c.mu + c.sigma * leftTailMean(a), tolerance);
    // For {-1, 2, 3}, a = 2 and leftTailMean(-2) = 0.054 / 0.977 = 0.055, so the expected mean is
    // -1 - 2 * 0.055 = -1.11.
    EXPECT_NEAR(sumRight / n, c.mu - c.sigma * leftTailMean(-a), tolerance);
  }
}

TEST_F(Generators, TruncatedDrawsInvertTheDistributionFunction) {
  // Where Φ is well conditioned the draw is Φ⁻¹(F + u(1 - F)) (left) and
  // Φ⁻¹(u F) (right), F being Φ at the standardised bound.
  for (double bound : {-2.0, -0.3, 0.0, 0.7, 2.5})
    for (double u : {0.1, 0.5, 0.9}) {
      SCOPED_TRACE(testing::Message() << "bound " << bound << " u " << u);
      const double F = gsl_cdf_ugaussian_P(bound);
      // With bound 0 and u = 0.5, F is 0.5: the left draw is Φ⁻¹(0.75) = 0.674 and the right one
      // Φ⁻¹(0.25) = -0.674.
      EXPECT_NEAR(TruncGauss_Left(0, 1, bound, withU(u)), gsl_cdf_ugaussian_Pinv(F + u * (1 - F)), 1e-12);
      EXPECT_NEAR(TruncGauss_Right(0, 1, bound, withU(u)), gsl_cdf_ugaussian_Pinv(u * F), 1e-12);
      // Shifting and scaling the standard draw must equal drawing with mean 3, deviation 2 and the
      // bound moved alike. Both calls set the same u, so the order in which the arguments are
      // evaluated does not matter.
      EXPECT_NEAR(3 + 2 * TruncGauss_Left(0, 1, bound, withU(u)), TruncGauss_Left(3, 2, 3 + 2 * bound, withU(u)),
                  1e-12);
    }
}

TEST_F(Generators, RightDrawOfAZeroUniformIsTheBound) {
  // u = 0 would give Φ⁻¹(0) = −inf and abandon a run over one draw in 2^32.
  EXPECT_EQ(TruncGauss_Right(0, 1, 0.5, withU(0.0)), 0.5);
}

TEST_F(Generators, TruncatedDrawBeyondTheTailReportsInfinity) {
  // Q(40) underflows to 0: no draw can be made, and the caller sees an infinity.
  EXPECT_EQ(TruncGauss_Left(0, 1, 40, rng), kInf);
  // The mirrored case: Φ(-40) is 0 as well, so the infinity has the opposite sign.
  EXPECT_EQ(TruncGauss_Right(0, 1, -40, rng), -kInf);
  // A NaN mean has to come out as NaN and not be replaced by the bound.
  EXPECT_TRUE(std::isnan(TruncGauss_Left(std::nan(""), 1, 0, rng)));
}

// The clone starts in the same state and is advanced by three uniforms. The next raw numbers agree
// only if the three draws together used three as well; another count would shift every later
// number of a seeded run.
TEST_F(Generators, EachTruncatedDrawUsesOneUniform) {
  gsl_rng *copy = gsl_rng_clone(rng);
  TruncGauss_Left(0, 1, 1, rng);
  TruncGauss_Right(0, 1, 1, rng);
  TruncGauss(0, 1, -1, 1, rng);
  gsl_rng_uniform(copy);
  gsl_rng_uniform(copy);
  gsl_rng_uniform(copy);
  EXPECT_EQ(gsl_rng_get(rng), gsl_rng_get(copy));
  gsl_rng_free(copy);
}

TEST_F(Generators, TwoSidedDrawStaysWithinItsBounds) {
  // Besides ordinary intervals these cover a very narrow one, both tails, {30, 31}, where Φ rounds
  // to 1 at both ends, and {2, 2}, which leaves 2 as the only permitted result.
  const double bounds[][2] = {{-1, 1}, {0, 0.001}, {8, 9}, {-9, -8}, {30, 31}, {2, 2}};
  for (const auto &b : bounds)
    for (int i = 0; i < 500; ++i) {
      const double x = TruncGauss(0, 1, b[0], b[1], rng);
      ASSERT_TRUE(x >= b[0] && x <= b[1]) << x << " not in [" << b[0] << ", " << b[1] << "]";
    }
  // Reversed bounds end the program, whereas equal ones are accepted above.
  const Ending e = EndingOf([&] { TruncGauss(0, 1, 1, -1, rng); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.out, "Error lower bound is greater than upper bound in TruncGauss. Exiting...\n");
}

// ---- multivariate normal draws ----

TEST_F(Generators, MultivariateGaussHasTheMeanAndCovariance) {
  // Symmetric and positive definite, as a Cholesky factor needs. The lower factor is {{2, 0}, {1,
  // √2}}; its second row gives back V[1][1] as 1 + 2 = 3.
  const DBL_VCTR_2D V = {{4, 2}, {2, 3}};
  const DBL_VCTR_1D mu = {1, -1};
  DBL_VCTR_2D L;
  choldc(L, V);
  const int n = 40000;
  double m[2] = {0, 0}, s[2][2] = {{0, 0}, {0, 0}};
  DBL_VCTR_1D Y(2);
  for (int draw = 0; draw < n; ++draw) {
    MultivariateGauss(mu, L, Y, rng);
    for (int i = 0; i < 2; ++i) {
      m[i] += Y[i];
      // Deviations are taken from the known mean and not from the sample mean, so dividing by n
      // below is unbiased.
      for (int j = 0; j < 2; ++j) s[i][j] += (Y[i] - mu[i]) * (Y[j] - mu[j]);
    }
  }
  for (int i = 0; i < 2; ++i) {
    // The larger standard error is sqrt(4 / 40000) = 0.01, so 0.05 allows five. For the variance
    // of 4 it is 4 * sqrt(2 / 40000) = 0.028, and 0.12 allows about four.
    EXPECT_NEAR(m[i] / n, mu[i], 0.05);
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(s[i][j] / n, V[i][j], 0.12);
  }
}

TEST_F(Generators, MultivariateGaussSizesOrOverwritesItsResult) {
  const DBL_VCTR_2D L = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  gsl_rng *copy = gsl_rng_clone(rng);
  // One target starts empty and the other full of 42, which would show in any entry that was left
  // alone or added to. The clone is taken before the first draw, so both calls see the same random
  // numbers.
  DBL_VCTR_1D appended, overwritten(3, 42.0);
  MultivariateGauss({0, 0, 0}, L, appended, rng);
  MultivariateGauss({0, 0, 0}, L, overwritten, copy);
  EXPECT_EQ(appended.size(), 3u);
  EXPECT_EQ(appended, overwritten);  // same draws, in the same order
  gsl_rng_free(copy);
}

TEST_F(Generators, MultivariateGaussWarnsOnInfiniteFirstValue) {
  DBL_VCTR_1D Y;
  testing::internal::CaptureStdout();
  // An infinite mean makes the value infinite whatever the normal draw is.
  MultivariateGauss({kInf}, {{1}}, Y, rng);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Y[0], kInf);
  // rfind with position 0 finds the text only at the start, so this is a prefix test and further
  // output is allowed.
  EXPECT_EQ(out.rfind("Y[0] == infini in Multivariate Gaussian\ninf  \n", 0), 0u) << out;
}

// ---- correlation ----

// N × K membership matrix with rows summing to 1.
DBL_VCTR_2D memberships(std::size_t N, std::size_t K, unsigned seed) {
  // The engine is local, so a seed and a shape give the same matrix at each call; seeds 1 and 2
  // give the two different matrices of a comparison.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  DBL_VCTR_2D M(N, DBL_VCTR_1D(K));
  for (DBL_VCTR_1D &row : M) {
    for (double &x : row) x = u(gen);
    // The sum must be complete before the first division, since the entries are changed in place:
    // {0.2, 0.6} sums to 0.8 and becomes {0.25, 0.75}.
    const double sum = std::accumulate(row.begin(), row.end(), 0.0);
    for (double &x : row) x /= sum;
  }
  return M;
}

// Pearson correlation of all entries, computed the textbook way.
double pearson(const DBL_VCTR_2D &X, const DBL_VCTR_2D &Y) {
  std::vector<double> x, y;
  for (std::size_t i = 0; i < X.size(); ++i) {
    // Both matrices are flattened row by row, so equal positions pair equal cells. Y must have the
    // shape of X.
    x.insert(x.end(), X[i].begin(), X[i].end());
    y.insert(y.end(), Y[i].begin(), Y[i].end());
  }
  const double n = static_cast<double>(x.size());
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
  const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // The factors 1/n of the covariance and the variances cancel, so plain sums are enough. A matrix
  // with all entries equal would give 0 / 0.
  return sxy / std::sqrt(sxx * syy);
}

TEST(Correlation, OfMembershipMatrices) {
  const std::size_t shapes[][2] = {{10, 3}, {50, 2}, {7, 5}};
  for (const auto &shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1]);
    const DBL_VCTR_2D X = memberships(shape[0], shape[1], 1), Y = memberships(shape[0], shape[1], 2);
    EXPECT_NEAR(Correlation(X, X), 1.0, 1e-12);
    EXPECT_NEAR(Correlation(X, Y), pearson(X, Y), 1e-12);
    // Permuting the individuals of both matrices alike changes nothing.
    DBL_VCTR_2D Xr(X.rbegin(), X.rend()), Yr(Y.rbegin(), Y.rend());
    EXPECT_NEAR(Correlation(Xr, Yr), Correlation(X, Y), 1e-12);
  }
}

TEST(Correlation, DimensionErrorEndsTheRun) {
  const Ending e = EndingOf([] { Correlation(memberships(4, 2, 1), memberships(4, 3, 1)); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.out, "Correlation: Matrices have inadequate dimensions to be multiplied. Exiting...\n");
}

// ---- quantiles, significance codes, credible intervals ----

struct QuantileCase {
  std::vector<double> values;
  double q, expected;
};

TEST(Quantile, Type7WorkedValues) {
  const std::vector<double> v = {3, 1, 2, 4};
  // The position is (n - 1) q in the sorted values: for v and q = 0.25 it is 0.75, so the result
  // is 1 + 0.75 * (2 - 1) = 1.75. A q outside [0, 1] gives the smallest or largest value, and no
  // values give 0.
  const QuantileCase cases[] = {
      {v, 0.5, 2.5}, {v, 0.25, 1.75}, {v, 0, 1},    {v, 1, 4},     {v, -0.5, 1},     {v, 1.5, 4},
      {{7}, 0.3, 7}, {{7}, 0, 7},     {{7}, 1, 7},  {{}, 0.5, 0},  {{5, 5, 5}, 0.4, 5},
      {{1, 2, 3, 4, 5}, 0.025, 1.1},  {{1, 2, 3, 4, 5}, 0.975, 4.9}, {{10, 0}, 0.1, 1},
  };
  for (const QuantileCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "q " << c.q << " of " << c.values.size() << " values");
    std::vector<double> copy = c.values;
    EXPECT_NEAR(quantile(copy.data(), static_cast<unsigned>(copy.size()), c.q), c.expected, 1e-12);
    EXPECT_EQ(copy, c.values);  // the caller's array is not changed
  }
}

TEST(Quantile, AgreesWithTheSortedSample) {
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  for (unsigned size : {2u, 3u, 10u, 101u, 1000u}) {
    std::vector<double> v(size);
    for (double &x : v) x = normal(gen);
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (double q : {0.001, 0.05, 0.3, 0.5, 0.77, 0.999}) {
      const double pos = (size - 1) * q;
      const std::size_t i = static_cast<std::size_t>(pos);
      // Reading sorted[i + 1] is within range because q stays below 1 and size is at least 2: for
      // size 1000 and q = 0.999, pos is 998.001 and i + 1 is 999, the last index.
      const double expected = sorted[i] + (pos - i) * (sorted[i + 1] - sorted[i]);
      EXPECT_NEAR(quantile(v.data(), size, q), expected, 1e-12) << "size " << size << " q " << q;
    }
  }
}

// 10001 values evenly spread over [shift, shift + 1]: the quantile at q is shift + q.
std::vector<double> evenFrom(double shift) {
  // One point more than 10000 makes the quantile position 10000 q, so q = 0.25 falls on element
  // 2500, which is shift + 0.25.
  std::vector<double> v(10001);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = shift + static_cast<double>(i) / 10000.0;
  return v;
}

struct SignificanceCase {
  const char *name;
  std::vector<double> values;
  const char *code;
};

TEST(Significance, CodesByTheWidestIntervalThatExcludesZero) {
  std::vector<double> positive(1000);
  for (std::size_t i = 0; i < positive.size(); ++i) positive[i] = 0.1 + 0.001 * i;
  std::vector<double> spread(1001);
  for (std::size_t i = 0; i < spread.size(); ++i) spread[i] = -1.0 + 0.002 * i;
  // A shift of -0.04 puts 4 % of the values below 0. The smaller that share, the wider the
  // interval that still leaves 0 out, and the more stars are expected.
  const SignificanceCase cases[] = {
      {"all at least 0.1", positive, "****"},
      {"spread over [-1, 1]", spread, "no"},
      {"0 at the 4 % quantile", evenFrom(-0.04), "*"},
      {"0 at the 1 % quantile", evenFrom(-0.01), "**"},
      {"0 at the 0.3 % quantile", evenFrom(-0.003), "***"},
      {"0 at the 0.01 % quantile", evenFrom(-0.0001), "****"},
      {"0 at the 10 % quantile", evenFrom(-0.1), "no"},
  };
  for (const SignificanceCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Significance(c.values.data(), static_cast<int>(c.values.size())), c.code);
    // The code does not depend on the sign of the effect.
    std::vector<double> negated(c.values.size());
    // Negating moves the share beyond 0 from the lower tail to the upper one, so the other end of
    // each interval is tested too.
    std::transform(c.values.begin(), c.values.end(), negated.begin(), [](double x) { return -x; });
    EXPECT_EQ(Significance(negated.data(), static_cast<int>(negated.size())), c.code);
  }
}

TEST(CI, BracketsTheTwoQuantiles) {
  // Unsorted on purpose: the positions 4 * 0.025 = 0.1 and 4 * 0.975 = 3.9 give 1.1 and 4.9 only
  // after sorting.
  const double v[] = {5, 3, 1, 4, 2};
  EXPECT_EQ(CI(v, 5, 0.025, 0.975), "[ 1.1 , 4.9 ]");
  // Quantiles 0 and 1 are the extremes, and the text shows six significant digits with an exponent
  // for small numbers.
  const double w[] = {1.0 / 3.0, 2e-7};
  EXPECT_EQ(CI(w, 2, 0, 1), "[ 2e-07 , 0.333333 ]");
}

// ---- weighted choice and probit simulation ----

struct SelectCase {
  DBL_VCTR_1D weights;
  double u;
  int expected;
};

TEST_F(Generators, SelectANumWalksTheRunningSum) {
  const DBL_VCTR_1D w = {0.2, 0.3, 0.5};
  // The result is the first index whose running sum reaches u, equality included: the sums 0.2,
  // 0.5, 1 send 0.2 to index 0 and 0.25 to 1. If the total stays below u the result is the number
  // of weights, one past the last index. Weights are not normalised, so {2, 3} stops at once.
  const SelectCase cases[] = {
      {w, 0.1, 0}, {w, 0.2, 0}, {w, 0.25, 1}, {w, 0.5, 1}, {w, 0.99, 2}, {{0.1, 0.1}, 0.5, 2},
      {{0, 0.4}, 0.3, 1}, {{}, 0.5, 0}, {{2, 3}, 0.7, 0},
  };
  for (const SelectCase &c : cases) EXPECT_EQ(SelectANum(withU(c.u), c.weights), c.expected) << "u " << c.u;
}

TEST_F(Generators, SimulateXtildFillsUniformCovariates) {
  DBL_VCTR_2D X;
  SimulateXtild(X, 200, 4, rng);
  ASSERT_EQ(X.size(), 200u);
  for (const DBL_VCTR_1D &row : X) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], 1.0);
    for (std::size_t j = 1; j < 4; ++j) EXPECT_TRUE(row[j] >= -1.0 && row[j] < 1.0);
  }
  const DBL_VCTR_2D before = X;
  testing::internal::CaptureStdout();
  // A different shape is requested, so a matrix that was rebuilt or resized would not equal the
  // saved one.
  SimulateXtild(X, 3, 3, rng);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Xtild exists already. No new simulation.\n");
  EXPECT_EQ(X, before);
}

TEST_F(Generators, MultiProbitModelLabelsByTheLargestLatentValue) {
  // Two latent columns with huge opposite intercepts: every label is decided.
  DBL_VCTR_2D X;
  INT_VCTR_1D Z;
  // With base 1 the two latent columns stand for labels 0 and 2, and the base is the label when
  // both are negative. Intercepts of a million leave the random noise no influence.
  MultiProbitModel(Z, X, {{1e6, 0}, {-1e6, 0}}, 5, 1, rng);
  EXPECT_EQ(X.size(), 5u);
  EXPECT_EQ(Z, INT_VCTR_1D(5, 0));  // column 0 wins, below the base label 1
  // Each run needs fresh vectors, because a Z that already holds labels is refused, as the last
  // call shows.
  INT_VCTR_1D Z2;
  DBL_VCTR_2D X2;
  MultiProbitModel(Z2, X2, {{-1e6, 0}, {1e6, 0}}, 4, 1, rng);
  EXPECT_EQ(Z2, INT_VCTR_1D(4, 2));  // column 1 at the base: label 2
  INT_VCTR_1D Z3;
  DBL_VCTR_2D X3;
  MultiProbitModel(Z3, X3, {{-1e6, 0}, {-1e6, 0}}, 4, 1, rng);
  EXPECT_EQ(Z3, INT_VCTR_1D(4, 1));  // the base category
  testing::internal::CaptureStdout();
  MultiProbitModel(Z3, X3, {{1e6, 0}}, 4, 0, rng);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning : Z has already been initialized. Exit from MultiProbitModel...");
  EXPECT_EQ(Z3, INT_VCTR_1D(4, 1));
}

}  // namespace
