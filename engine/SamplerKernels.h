// The sweeps' inner sums over the flat allele arrays: each individual's
// log-likelihood in every cluster, the Metropolis log-ratios of structure
// moves, and the cursor that carries a sweep's total log-likelihood along them.
// Contract: logpT is [allele][cluster] (Jtot x K), allele numbers index its
// rows; every sum is taken in increasing term order, so each result is
// exactly the plain loop's, term for term.
// Notes: a fixed K (up to 10 for one individual, up to 8 for several) keeps
// the running sums in registers, and several independent sums hide the
// latency of the additions. O(terms x K) per call.
#ifndef FENK_SAMPLERKERNELS_H
#define FENK_SAMPLERKERNELS_H

#include <cstddef>

namespace fenk {

// A sweep's log-likelihood being summed: one running sum over the terms
// logpT[aidx[j] * K + z[i]], j = i * AL + t, in increasing j. Its additions
// wait on one another, so on a single core it is carried through the next
// sweep's cluster sums, whose additions do not: the same sum, in the same
// order, at little extra time.
struct LikelihoodCursor {
  const int *aidx = nullptr;     // N x AL
  const int *z = nullptr;        // that sweep's memberships
  const double *logpT = nullptr; // that sweep's log-frequencies
  int K = 0, AL = 0;
  size_t j = 0, end = 0;         // next term, number of terms
  size_t nextIndividual = 0;     // the term that starts the next individual
  int i = -1;
  const double *lz = nullptr;    // logpT + z[i]
  double lh = 0;

  inline void Step() {
    if (j == nextIndividual) {
      lz = logpT + z[++i];
      nextIndividual += static_cast<size_t>(AL);
    }
    lh += lz[static_cast<size_t>(aidx[j]) * K];
    ++j;
  }
  // The rest of the sum: the same terms in the same order as Step(), one
  // individual's at a time, so that the inner loop has a single branch. With
  // Step()'s test for the next individual inside it, the loop took up to half
  // as long again depending on where the linker happened to place its code.
  void Rest() {
    while (j < end) {
      if (j == nextIndividual) {
        lz = logpT + z[++i];
        nextIndividual += static_cast<size_t>(AL);
      }
      const size_t stop = nextIndividual < end ? nextIndividual : end;
      const double *l = lz;
      const size_t k = static_cast<size_t>(K);
      double s = lh;
      for (; j < stop; ++j) s += l[static_cast<size_t>(aidx[j]) * k];
      lh = s;
    }
  }
};

// out[k] = sum over t of logpT[ai[t] * K + k], each sum in increasing t.
void SumLogLikelihoods(const int *ai, int n, const double *logpT, int K, double *out);

// The individuals ids[0..count) in every cluster: out[i * K + k] for
// individual i, each as SumLogLikelihoods over its AL terms.
// cur, when given, is advanced along (not necessarily to its end).
void SumIndividuals(const int *aidx, int AL, const int *ids, size_t count, const double *logpT,
                    int K, double *out, LikelihoodCursor *cur);

// Metropolis log-ratios of M structure moves at once: out[m] is the sum over
// t of lt[g + kNew[m]] - lt[g + kOld[m]], g = ai[m][t] * K, in increasing t.
// Each move keeps its own order of additions, so the sums are those of one
// move at a time; M independent chains hide the latency of the additions, and
// a function of its own keeps the running sums in registers.
// With a cursor, M of its terms ride along each step (see LikelihoodCursor).
template <int M, bool withCursor>
__attribute__((noinline)) void LogRatiosAlong(const int *const *ai, const int *kNew, const int *kOld,
                                              int n, int K, const double *lt, double *out,
                                              LikelihoodCursor *cur) {
  const int *a[M];
  const double *pn[M], *po[M];
  double acc[M];
#pragma GCC unroll 8
  for (int m = 0; m < M; ++m) {
    a[m] = ai[m];
    pn[m] = lt + kNew[m];
    po[m] = lt + kOld[m];
    acc[m] = 0.0;
  }
  LikelihoodCursor c;
  if constexpr (withCursor) c = *cur;
  for (int t = 0; t < n; ++t) {
#pragma GCC unroll 8
    for (int m = 0; m < M; ++m) {
      const size_t g = static_cast<size_t>(a[m][t]) * K;
      acc[m] += pn[m][g] - po[m][g];
    }
    if constexpr (withCursor) {
#pragma GCC unroll 8
      for (int m = 0; m < M; ++m) c.Step();
    }
  }
#pragma GCC unroll 8
  for (int m = 0; m < M; ++m) out[m] = acc[m];
  if constexpr (withCursor) *cur = c;
}

// cur, when given, is carried along if enough of it is left.
template <int M>
void LogRatios(const int *const *ai, const int *kNew, const int *kOld, int n, int K,
               const double *lt, double *out, LikelihoodCursor *cur = nullptr) {
  if (cur && cur->end - cur->j >= static_cast<size_t>(M) * static_cast<size_t>(n))
    LogRatiosAlong<M, true>(ai, kNew, kOld, n, K, lt, out, cur);
  else
    LogRatiosAlong<M, false>(ai, kNew, kOld, n, K, lt, out, nullptr);
}

}  // namespace fenk

#endif
