// The vector forms of the sweeps' sums (SamplerKernels.h), one set per
// instruction set, each compiled for its own set and entered only when
// ActiveKernelPath() says the processor has it.
// Contract: the same arguments and the same results, bit for bit, as the
// scalar kernels of SamplerKernels.h, with one more condition: locus l's
// alleles are numbered offs[l] .. offs[l + 1] - 1 (the last locus's count
// is not needed), as SetAlleleOffsets lays them out.
// Notes: lanes run across individuals (the moves' ratios, the cluster sums);
// each lane adds its own terms in the scalar order, so only the width changes.
// At one locus all of a tile's lanes read the same few values, the locus's
// alleles in the clusters: where they fit in one or two registers (alleles x K
// <= 8 or 16 doubles) a lane picks its value with a permute by its code,
// otherwise with a gather. On AVX-512, two-allele loci take a blend of two
// broadcast values by the codes instead: in the cluster sums, the locus's
// entries of the cluster; in the ratios, the two alleles' differences of one
// pair of clusters, the moves being ordered by their pair so that whole tiles
// share one. The codes of a tile of rows are transposed in registers (for the
// blends, read as one bit a code), a block of loci at a time, so the store
// keeps its one row layout and costs no memory. Missing copies (fenk -M) need
// no mask: their number, one past their locus's alleles, picks an entry of log
// 0 that the offsets count in the locus's table, and adding it leaves a sum's
// bits as skipping the copy would (PresentLanes in the AVX-512 kernels stays
// the hook for a code that could not have such an entry).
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
}  // namespace vec
}  // namespace fenk

#endif
