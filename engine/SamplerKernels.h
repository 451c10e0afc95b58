// The sweeps' inner sums over the compact genotypes: each individual's
// log-likelihood in every cluster, the Metropolis log-ratios of structure
// moves, several sweeps' log-likelihoods at once, and the allele counts.
// Contract: a term is one allele copy t = c * L + l of an individual; its
// global allele number is offs[l] + its code, which indexes the rows of
// logpT ([allele][cluster], Jtot x K). Every sum is taken in increasing term
// order (and, for a sweep's log-likelihood, individual after individual), so
// each result is exactly the plain loop's, term for term, however the
// callers split their work. A missing copy (fenk -M) is numbered one past
// its locus's alleles; the callers give that number an entry of log 0 (and
// never draw it), so each sum is bit for bit the one over the present
// copies alone: adding +0.0 changes no sum, which never is -0.0.
// The individuals' sums and the moves' ratios run on the vector path that
// ActiveKernelPath() picks (VectorKernels.h) when the work fills its lanes,
// and on the scalar kernel otherwise; the *Scalar forms are that kernel
// alone, the reference. The vector paths take offs[l + 1] - offs[l] as
// locus l's allele count. The log-likelihoods over the copies
// (SweepLikelihoods, RowLogLikelihood) stay scalar: lanes across sweeps
// would read a table each at one term, gathers that cost more than they save.
// Notes: a fixed K (up to 10) keeps the running sums in registers, several
// rows or sweeps at once give independent sums that hide the latency of the
// additions, and the codes are read a byte (or two) a term. O(terms x K).
#ifndef FENK_SAMPLERKERNELS_H
#define FENK_SAMPLERKERNELS_H

#include <cstddef>

#include "GenotypeCodes.h"

namespace fenk {

// The individuals ids[0..count) in every cluster: out[i * K + k] for
// individual i, the sum over its terms of logpT[(offs[l] + code) * K + k].
void SumIndividuals(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                    const double *logpT, int K, double *out);

// Metropolis log-ratios of m structure moves: out[j] is the sum over the
// terms of row rows[j] of lt[g + kNew[j]] - lt[g + kOld[j]], g = (offs[l] +
// code) * K, in increasing term order.
void LogRatios(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
               const int *kOld, size_t m, int K, const double *lt, double *out);

// B sweeps' log-likelihoods carried over the rows [first, last): lh[b] +=
// logs[b][z[b][i] * zStride + (offs[l] + code) * gStride] for every term of
// every row in order. Starting from 0 at row 0 and going on to the last row,
// lh[b] is sweep b's log-likelihood. The sampler's logpT ([allele][cluster])
// is read with zStride 1 and gStride K; its transpose ([cluster][allele],
// which a row reads contiguously) with zStride Jtot and gStride 1. B is at
// most kMaxSweepsAtOnce.
constexpr int kMaxSweepsAtOnce = 8;
void SweepLikelihoods(const GenotypeCodes &codes, const int *offs, int first, int last, int B,
                      const int *const *z, const double *const *logs, size_t zStride, size_t gStride,
                      double *lh);

// A sweep's log-likelihood from its clusters' allele counts (cnt
// [cluster][global allele], K x Jtot) and its logpT: the sum over clusters,
// then alleles, of cnt * logpT[g * K + k], each product rounded once and
// added in that fixed order with Neumaier's compensation. The sum over the
// copies grouped by cluster and allele: K x Jtot terms instead of one a copy,
// and no rounding of the running sum lost. Entries counted 0 add nothing.
// One order on one thread in scalar code: the same bits on any number of
// threads and on every kernel path.
double CountedLogLikelihood(const int *cnt, const double *logpT, int K, size_t Jtot);

// The sum over row i's terms of logpT[(offs[l] + code) * K + k].
double RowLogLikelihood(const GenotypeCodes &codes, const int *offs, int i, int k, int K,
                        const double *logpT);

// The scalar kernels of the sums above, whatever the path.
void SumIndividualsScalar(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                          const double *logpT, int K, double *out);
void LogRatiosScalar(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                     const int *kOld, size_t m, int K, const double *lt, double *out);
// Rows (individuals, moves) below which a sum stays scalar: lanes left
// empty would cost more than they save.
constexpr size_t kMinVectorRows = 4;
// Moves that the vector kernels take in one tile: a list of moves of few
// pairs of clusters, split between threads, is split in multiples of it.
constexpr size_t kMovesATile = 16;

// Allele counts of the loci [l0, l1) (cnt is [cluster][global allele], K x
// Jtot): each row ids[j] adds its alleles to cluster to[ids[j]] and, with
// `from`, takes them from cluster from[ids[j]]. Integer counts: any split
// of the loci gives the same counts.
void CountAlleles(const GenotypeCodes &codes, const int *offs, int l0, int l1, const int *ids,
                  size_t count, const int *to, const int *from, int Jtot, int *cnt);

}  // namespace fenk

#endif
