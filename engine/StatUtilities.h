// Random draws and sample summaries of the sampler.
//
// What: truncated normal draws for the latent probit values, multivariate normal
// draws for the coefficients, the correlation of two membership matrices, the
// significance code and credible interval of a sampled coefficient, and the
// simulation of a multinomial probit model (design matrix and labels).
// Contract:
// - TruncGauss_Left(mu, sigma, lower, rng): N(mu, sigma²) restricted to
//   [lower, +inf); TruncGauss_Right(mu, sigma, upper, rng): restricted to
//   (-inf, upper]; sigma is a standard deviation (> 0). One gsl_rng_uniform
//   draw u each, by inversion of the normal distribution function: the value
//   for u = 0 is the bound, larger u give values farther from it. A finite
//   result always respects its bound. A bound so far into the tail that its
//   tail probability times (1 - u) underflows (from about 37.5 standard
//   deviations beyond mu; every draw beyond 38.5) gives +inf (left) or -inf
//   (right), and NaN arguments give NaN: a failed draw, which the caller tests
//   for (isfinite) and abandons the run on.
// - TruncGauss(mu, sigma, lower, upper, rng): restricted to [lower, upper];
//   lower above upper prints "Error lower bound is greater than upper bound in
//   TruncGauss. Exiting..." and throws EngineExit{1}. One uniform draw.
// - MultivariateGauss(mu, v_chol, Y, rng): n = rows of v_chol; draws n standard
//   normals x (gsl_ran_ugaussian, in index order) and sets Y[i] = mu[i] +
//   Σ_j v_chol[i][j]·x[j] over all n columns (v_chol holds zeros above its
//   diagonal, as choldc leaves it). An empty Y receives n entries; a sized one
//   holds at least n and is overwritten. When Y[0] is +inf it prints "Y[0] ==
//   infini in Multivariate Gaussian" and dumps mu, x and v_chol, then returns.
// - Correlation(X, Y): correlation of all entries of two N × K membership
//   matrices whose rows sum to 1 (the mean term is N/K); other dimensions print
//   "Correlation: Matrices have inadequate dimensions to be multiplied.
//   Exiting..." and throw EngineExit{1}.
// - Significance(V, size): "no" when the 90 % central interval of the values
//   holds 0, else "*" (95 %), "**" (99 %), "***" (99.9 %), else "****".
// - CI(V, size, inf, sup): "[ a , b ]" with the type-7 quantiles a at inf and b
//   at sup, written with the stream's default format (six significant digits).
// - SimulateXtild(Xtild, N, beta_length, rng): an empty Xtild becomes N rows of
//   the intercept 1 and beta_length - 1 values uniform in [-1, 1), row by row; a
//   sized one is kept after "Xtild exists already. No new simulation.".
// - MultiProbitModel(Z, Xtild, Beta_vrai, M, base, rng): labels M individuals
//   by the largest latent value Xtild·Beta_vrai[c] + N(0, 1) against 0 for the
//   base category (simulating Xtild first when empty); a sized Z is kept after
//   "Warning : Z has already been initialized. Exit from MultiProbitModel...".
// Every message goes to standard output.
// Notes: the draws of each routine come in the order stated, which fixes the
// stream of a run for a given seed. MultivariateGauss reuses one buffer per
// thread for x, so in the sweep it allocates nothing.
#ifndef FENK_STATUTILITIES_H
#define FENK_STATUTILITIES_H

#include <gsl/gsl_rng.h>

#include <string>

#include "VectorUtilities.h"

namespace fenk {

double TruncGauss_Left(double mu, double sigma, double lower, gsl_rng *&rng);
double TruncGauss_Right(double mu, double sigma, double upper, gsl_rng *&rng);
double TruncGauss(double mu, double sigma, double lower, double upper, gsl_rng *&rng);

void MultivariateGauss(const DBL_VCTR_1D &mu, const DBL_VCTR_2D &v_chol, DBL_VCTR_1D &Y, gsl_rng *&rng);

double Correlation(const DBL_VCTR_2D &X, const DBL_VCTR_2D &Y);

std::string Significance(const double *V, int size);
std::string CI(const double *V, int size, double inf, double sup);

void SimulateXtild(DBL_VCTR_2D &Xtild, int N, int beta_length, gsl_rng *&rng);
void MultiProbitModel(INT_VCTR_1D &Z, DBL_VCTR_2D &Xtild, const DBL_VCTR_2D &Beta_vrai, int M, int base,
                      gsl_rng *&rng);

}  // namespace fenk

#endif
