#include "StatUtilities.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <sstream>

#include "EngineExit.h"
#include "ManipVector.h"
#include "MatrixUtilities.h"
#include "ranker.h"

namespace fenk {

namespace {

[[noreturn]] void endWith(const char *message) { Fail(message); }

// The standard normal law restricted to [a, +inf), drawn from u in [0, 1): the
// z with Φ(z) = Φ(a) + u·(1 − Φ(a)). Above the mean the same equation is solved
// in its upper-tail form Q(z) = (1 − u)·Q(a): there Φ(a) rounds towards 1 and
// would lose every digit of the tail (a bound 10 standard deviations out would
// give +inf), while Q keeps full relative precision until (1 − u)·Q(a)
// underflows (from a = 37.5 on), where Qinv(0) gives +inf.
double standardLeftTail(double a, double u) {
  if (a > 0.0) return gsl_cdf_ugaussian_Qinv((1.0 - u) * gsl_cdf_ugaussian_Q(a));
  const double F = gsl_cdf_ugaussian_P(a);
  return gsl_cdf_ugaussian_Pinv(F + u * (1.0 - F));
}

}  // namespace

// The round trip Φ⁻¹(Φ(a)) may land a rounding step beyond the bound: the
// clamps keep every finite draw inside; +inf and NaN pass through unchanged.
double TruncGauss_Left(double mu, double sigma, double lower, gsl_rng *&rng) {
  const double u = gsl_rng_uniform(rng);
  const double x = mu + sigma * standardLeftTail((lower - mu) / sigma, u);
  return x < lower ? lower : x;
}

// Φ((upper − mu)/sigma) keeps full relative precision in the lower tail, so
// the direct inversion is exact enough. A uniform of exactly 0 would give −inf
// and abandon the run over a draw of probability 2^-32: it gives the bound.
double TruncGauss_Right(double mu, double sigma, double upper, gsl_rng *&rng) {
  const double u = gsl_rng_uniform(rng);
  if (u == 0.0) return upper;
  const double F = gsl_cdf_ugaussian_P((upper - mu) / sigma);
  const double x = mu + sigma * gsl_cdf_ugaussian_Pinv(u * F);
  return x > upper ? upper : x;
}

double TruncGauss(double mu, double sigma, double lower, double upper, gsl_rng *&rng) {
  if (lower > upper) endWith("Error lower bound is greater than upper bound in TruncGauss. Exiting...");
  const double u = gsl_rng_uniform(rng);
  const double a = (lower - mu) / sigma;
  const double b = (upper - mu) / sigma;
  double z;
  if (a > 0.0) {  // both bounds above the mean: upper-tail form, as above
    const double QL = gsl_cdf_ugaussian_Q(a);
    const double QU = gsl_cdf_ugaussian_Q(b);
    z = gsl_cdf_ugaussian_Qinv(QL - u * (QL - QU));
  } else {
    const double FL = gsl_cdf_ugaussian_P(a);
    const double FU = gsl_cdf_ugaussian_P(b);
    z = gsl_cdf_ugaussian_Pinv(FL + u * (FU - FL));
  }
  const double x = mu + sigma * z;
  return x < lower ? lower : (x > upper ? upper : x);
}

void MultivariateGauss(const DBL_VCTR_1D &mu, const DBL_VCTR_2D &v_chol, DBL_VCTR_1D &Y, gsl_rng *&rng) {
  const std::size_t n = v_chol.size();
  static thread_local DBL_VCTR_1D x;  // the standard normals; sized once per thread
  x.resize(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = gsl_ran_ugaussian(rng);
  if (Y.empty()) Y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double *row = v_chol[i].data();
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) sum += row[j] * x[j];
    Y[i] = mu[i] + sum;
  }
  if (n > 0 && Y[0] > DBL_MAX) {
    std::cout << "Y[0] == infini in Multivariate Gaussian" << std::endl;
    PrintVctr(mu);
    PrintVctr(x);
    PrintVctr(v_chol);
  }
}

double Correlation(const DBL_VCTR_2D &X, const DBL_VCTR_2D &Y) {
  const std::size_t N = X.size();
  const std::size_t K = N == 0 ? 0 : X[0].size();
  if (Y.size() != N || (N > 0 && Y[0].size() != K))
    endWith("Correlation: Matrices have inadequate dimensions to be multiplied. Exiting...");
  const double m = static_cast<double>(N) / static_cast<double>(K);
  double Sxy = 0.0, Sxx = 0.0, Syy = 0.0;
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t k = 0; k < K; ++k) {
      Sxy += X[i][k] * Y[i][k];
      Sxx += X[i][k] * X[i][k];
      Syy += Y[i][k] * Y[i][k];
    }
  return (Sxy - m) / (std::sqrt(Sxx - m) * std::sqrt(Syy - m));
}

std::string Significance(const double *V, int size) {
  // Central intervals of 90, 95, 99 and 99.9 %: the first that holds 0 names
  // the code; one that holds no 0 at 99.9 % gives "****".
  struct Level {
    double low, high;
    const char *code;
  };
  static const Level levels[] = {
      {0.05, 0.95, "no"}, {0.025, 0.975, "*"}, {0.005, 0.995, "**"}, {0.0005, 0.9995, "***"}};
  const unsigned n = static_cast<unsigned>(size);
  for (const Level &level : levels)
    if (quantile(V, n, level.low) <= 0.0 && quantile(V, n, level.high) >= 0.0) return level.code;
  return "****";
}

std::string CI(const double *V, int size, double inf, double sup) {
  const unsigned n = static_cast<unsigned>(size);
  std::ostringstream text;
  text << "[ " << quantile(V, n, inf) << " , " << quantile(V, n, sup) << " ]";
  return text.str();
}

void SimulateXtild(DBL_VCTR_2D &Xtild, int N, int beta_length, gsl_rng *&rng) {
  if (!Xtild.empty()) {
    std::cout << "Xtild exists already. No new simulation." << std::endl;
    return;
  }
  InitVctr2D(Xtild, N, beta_length, 1.0);
  for (DBL_VCTR_1D &row : Xtild)
    for (std::size_t j = 1; j < row.size(); ++j) row[j] = 2.0 * gsl_rng_uniform(rng) - 1.0;
}

void MultiProbitModel(INT_VCTR_1D &Z, DBL_VCTR_2D &Xtild, const DBL_VCTR_2D &Beta_vrai, int M, int base,
                      gsl_rng *&rng) {
  if (!Z.empty()) {
    std::cout << "Warning : Z has already been initialized. Exit from MultiProbitModel..." << std::flush;
    return;
  }
  if (Xtild.empty()) SimulateXtild(Xtild, M, Beta_vrai.empty() ? 0 : static_cast<int>(Beta_vrai[0].size()), rng);
  DBL_VCTR_2D latent;
  Mult_t(latent, Xtild, Beta_vrai);
  for (DBL_VCTR_1D &row : latent)
    for (double &value : row) value += gsl_ran_ugaussian(rng);
  Z.reserve(latent.size());
  for (const DBL_VCTR_1D &row : latent) {
    // The base category (latent value 0) first, then the columns in order; a
    // column after the base category carries the label one above its index.
    int label = base;
    double best = 0.0;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] > best) {
        best = row[c];
        label = static_cast<int>(c) < base ? static_cast<int>(c) : static_cast<int>(c) + 1;
      }
    }
    Z.push_back(label);
  }
}

}  // namespace fenk
