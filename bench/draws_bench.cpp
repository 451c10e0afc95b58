// draws_bench: the sampler's generator (GSL's mt19937 with its numbers made
// in blocks, BlockMt19937.h) against GSL's own mt19937, draw for draw, and
// the time of a sweep's frequency draws with each.
//
// Usage: draws_bench [GAMMA_DRAWS]   (default 100000000)
// Two generators of the same seed make the same sequence of draws: raw
// numbers, then Dirichlet draws of the shapes that runs use (1 to 10 alleles,
// parameters lambda + n for lambda in {0.05, 0.5, 1, 2.5} and counts n from 0
// to 131072, spread evenly in log(1 + n)), until GAMMA_DRAWS gamma draws are
// made, with the other kinds of draws of a sweep between them (uniforms,
// integers, Gaussians, a discrete draw). Every value must have the same bits
// and both generators end at the same place. Then the time of the frequency
// draws of a sweep at 1,000 x 50,000 two-allele loci, K = 3, with each.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BlockMt19937.h"

namespace {

long mismatches = 0;

void Same(double a, double b) { mismatches += std::memcmp(&a, &b, sizeof a) != 0; }

// One Dirichlet draw of the shapes runs use, and a few other draws, on both.
long DrawAlike(gsl_rng *gsl, gsl_rng *block, gsl_rng *shapes) {
  static const double lambdas[] = {0.05, 0.5, 1, 2.5};
  static const int alleles[] = {1, 2, 2, 2, 2, 3, 4, 5, 10};
  const double lambda = lambdas[gsl_rng_uniform_int(shapes, 4)];
  const int J = alleles[gsl_rng_uniform_int(shapes, 9)];
  double alpha[10], a[10], b[10];
  for (int j = 0; j < J; ++j) alpha[j] = lambda + std::floor(std::expm1(gsl_rng_uniform(shapes) * std::log(131073.0)));
  gsl_ran_dirichlet(gsl, static_cast<size_t>(J), alpha, a);
  gsl_ran_dirichlet(block, static_cast<size_t>(J), alpha, b);
  for (int j = 0; j < J; ++j) Same(a[j], b[j]);
  switch (gsl_rng_uniform_int(shapes, 8)) {
    case 0: Same(gsl_rng_uniform(gsl), gsl_rng_uniform(block)); break;
    case 1: Same(gsl_rng_uniform_pos(gsl), gsl_rng_uniform_pos(block)); break;
    case 2: Same(gsl_rng_uniform_int(gsl, 12), gsl_rng_uniform_int(block, 12)); break;
    case 3: Same(gsl_ran_ugaussian(gsl), gsl_ran_ugaussian(block)); break;
    case 4: Same(gsl_ran_gaussian_ziggurat(gsl, 1.0), gsl_ran_gaussian_ziggurat(block, 1.0)); break;
    case 5: Same(gsl_ran_gamma(gsl, lambda, 1.0), gsl_ran_gamma(block, lambda, 1.0)); break;
    case 6: {
      const double w[] = {0.2, 1.5, 0.01, 3};
      gsl_ran_discrete_t *t = gsl_ran_discrete_preproc(4, w);
      Same(gsl_ran_discrete(gsl, t), gsl_ran_discrete(block, t));
      gsl_ran_discrete_free(t);
      break;
    }
    default: Same(gsl_rng_get(gsl), gsl_rng_get(block)); break;
  }
  return J;
}

// The frequency draws of one sweep at 1,000 x 50,000, K = 3, in ms.
double SweepDraws(gsl_rng *r) {
  double alpha[2], p[2], sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int sweeps = 20;
  for (int s = 0; s < sweeps; ++s)
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 50000; ++l) {
        const double n = (l * 7 + k * 13) % 2001;
        alpha[0] = 1 + n;
        alpha[1] = 1 + 2000 - n;
        gsl_ran_dirichlet(r, 2, alpha, p);
        sink += p[0];
      }
  const auto t1 = std::chrono::steady_clock::now();
  if (sink < 0) std::printf("%g\n", sink);
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / sweeps;
}

}  // namespace

int main(int argc, char **argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 100000000L;
  gsl_rng *gsl = gsl_rng_alloc(gsl_rng_mt19937), *block = gsl_rng_alloc(fenk::BlockMt19937());
  gsl_rng *shapes = gsl_rng_alloc(gsl_rng_taus2);
  long raw = 0;
  for (const unsigned long seed : {0UL, 1UL, 4357UL, 2147483647UL, 4294967295UL}) {
    gsl_rng_set(gsl, seed);
    gsl_rng_set(block, seed);
    for (int i = 0; i < 2000000; ++i, ++raw) Same(gsl_rng_get(gsl), gsl_rng_get(block));
  }
  gsl_rng_set(gsl, 12345);
  gsl_rng_set(block, 12345);
  gsl_rng_set(shapes, 1);
  long gammas = 0, dirichlets = 0;
  while (gammas < want) {
    gammas += DrawAlike(gsl, block, shapes);
    ++dirichlets;
  }
  Same(gsl_rng_get(gsl), gsl_rng_get(block));  // both at the same place
  std::printf("draws: %ld raw numbers, %ld Dirichlet draws of %ld gamma draws, each followed by another kind; "
              "values that differ: %ld\n",
              raw, dirichlets, gammas, mismatches);
  for (int round = 0; round < 3; ++round)
    std::printf("a sweep's frequency draws at 1,000 x 50,000, K = 3: GSL's mt19937 %.2f ms, in blocks %.2f ms\n",
                SweepDraws(gsl), SweepDraws(block));
  gsl_rng_free(gsl);
  gsl_rng_free(block);
  gsl_rng_free(shapes);
  return mismatches == 0 ? 0 : 1;
}
