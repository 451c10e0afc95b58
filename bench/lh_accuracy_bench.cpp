// lh_accuracy_bench: how close each sweep's log-likelihood comes to the sum
// over its allele copies in higher precision, summed from the clusters'
// allele counts (what fenk records) and as the former chain over every copy
// (individual, copy, locus, in double).
//
// Usage: lh_accuracy_bench LABEL FENK-ARGUMENTS...
// Runs fenk in this process with those arguments (in the current folder, with
// the environment's GSL_RNG_SEED) and, after every sweep, sums the sweep's
// copies in long double with Neumaier's compensation, in the chain's order:
// the reference. Prints the largest relative difference from it of each sum,
// and in how many sweeps the counted sum is farther from it than the chain.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Sampler.h"
#include "SamplerKernels.h"
#include "fenk.h"

using namespace fenk;

namespace {

struct Worst {
  long sweeps = 0, fartherThanChain = 0;
  long double counted = 0, chain = 0;
} worst;

void Compare(const SweepLikelihoodView &v) {
  const GenotypeCodes &codes = *v.codes;
  long double sum = 0, comp = 0;
  for (int i = 0; i < codes.Rows(); ++i) {
    const double *row = v.logpT + v.z[i];
    for (int c = 0; c < codes.Copies(); ++c)
      for (int l = 0; l < codes.Loci(); ++l) {
        const long double x = row[static_cast<size_t>(v.offs[l] + codes.Code(i, c, l)) * static_cast<size_t>(v.K)];
        const long double t = sum + x;
        comp += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
      }
  }
  const long double ref = sum + comp;
  double chain = 0;
  const double *logs = v.logpT;
  SweepLikelihoods(codes, v.offs, 0, codes.Rows(), 1, &v.z, &logs, 1, static_cast<size_t>(v.K), &chain);
  const long double eCounted = std::fabs(v.lh - ref) / std::fabs(ref), eChain = std::fabs(chain - ref) / std::fabs(ref);
  ++worst.sweeps;
  if (eCounted > eChain) ++worst.fartherThanChain;
  if (eCounted > worst.counted) worst.counted = eCounted;
  if (eChain > worst.chain) worst.chain = eChain;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lh_accuracy_bench LABEL FENK-ARGUMENTS...\n");
    return 2;
  }
  std::vector<char *> args(argv + 1, argv + argc);
  args[0] = const_cast<char *>("fenk");
  std::ostringstream sink;
  std::streambuf *out = std::cout.rdbuf(sink.rdbuf());
  ObserveSweepLikelihoodsForTest(Compare);
  const int status = fenkMain(static_cast<int>(args.size()), args.data());
  ObserveSweepLikelihoodsForTest(nullptr);
  std::cout.rdbuf(out);
  if (status != 0) {
    std::fprintf(stderr, "fenk failed:\n%s", sink.str().c_str());
    return 1;
  }
  std::printf("  %-34s %6ld sweeps  largest relative error: counted %.2Le, chain %.2Le;"
              " counted farther in %ld sweeps\n",
              argv[1], worst.sweeps, worst.counted, worst.chain, worst.fartherThanChain);
  return 0;
}
