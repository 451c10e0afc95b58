// The vector forms of the sweeps' sums (SamplerKernels.h), one set per
// instruction set, each compiled for its own set and entered only when
// ActiveKernelPath() says the processor has it.
// Contract: the same arguments and the same results, bit for bit, as the
// scalar kernels of SamplerKernels.h, with one more condition: locus l's
// alleles are numbered offs[l] .. offs[l + 1] - 1 (the last locus's count
// is not needed), as SetAlleleOffsets lays them out.
// Notes: lanes run across individuals (the moves' ratios, the cluster
// sums) or across a batch's sweeps (their log-likelihoods); each lane adds
// its own terms in the scalar order, so only the width changes. At one
// locus all of a tile's lanes read the same few values, the locus's alleles
// in the clusters: where they fit in one or two registers (alleles x K <= 8
// or 16 doubles) a lane picks its value with a permute by its code,
// otherwise with a gather. On AVX-512, two-allele loci take a blend of two
// broadcast values by the codes instead: in the cluster sums, the locus's
// entries of the cluster; in the ratios, the two alleles' differences of
// one pair of clusters, the moves being ordered by their pair so that whole
// tiles share one. The sweeps' lanes read one cache line a term, the
// entries of the row's cluster in all the sweeps. The codes of a tile of
// rows are transposed in registers (for the blends, read as one bit a
// code), a block of loci at a time, so the store keeps its one row layout
// and costs no memory. Missing copies (fenk -M) need no mask: their number, one past
// their locus's alleles, picks an entry of log 0 that the offsets count in
// the locus's table, and adding it leaves a sum's bits as skipping the copy
// would (PresentLanes in the AVX-512 kernels stays the hook for a code that
// could not have such an entry).
#ifndef FENK_VECTORKERNELS_H
#define FENK_VECTORKERNELS_H

#include <cstddef>

#include "GenotypeCodes.h"

namespace fenk {
namespace vec {

void SumIndividualsAvx512(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                          const double *logpT, int K, double *out);
void LogRatiosAvx512(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                     const int *kOld, size_t m, int K, const double *lt, double *out);
void SumIndividualsAvx2(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out);
void LogRatiosAvx2(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                   const int *kOld, size_t m, int K, const double *lt, double *out);
// InterleavedSweepLikelihoods with eight lanes and an aligned table.
constexpr int kSweepLanes = 8;
void SweepLanesAvx512(const GenotypeCodes &codes, const int *offs, int first, int last, int B, const int *const *z,
                      const double *tab, size_t Jtot, double *lh);
void SweepLanesAvx2(const GenotypeCodes &codes, const int *offs, int first, int last, int B, const int *const *z,
                    const double *tab, size_t Jtot, double *lh);

// Row i's clusters in the sweeps of an interleaved table (lanes past B
// repeat the first sweep's), each as its plane of the table and the bit mask
// of its lanes; returns how many, the first sweep's first.
inline int SweepPlanes(const int *const *z, int B, int i, const double *tab, size_t Jtot, const double **planes,
                       unsigned *lanes) {
  int ks[kSweepLanes], m = 0;
  for (int b = 0; b < kSweepLanes; ++b) {
    const int k = z[b < B ? b : 0][i];
    int j = 0;
    while (j < m && ks[j] != k) ++j;
    if (j == m) {
      ks[m] = k;
      planes[m] = tab + static_cast<size_t>(k) * Jtot * kSweepLanes;
      lanes[m++] = 0;
    }
    lanes[j] |= 1u << b;
  }
  return m;
}
}  // namespace vec
}  // namespace fenk

#endif
