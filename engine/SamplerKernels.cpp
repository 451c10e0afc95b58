/*
 * Adds up table cells picked by genotype codes: a row's code at a locus plus that locus's offset
 * gives a global allele, which together with a cluster addresses one cell of a log-frequency or
 * count table. The entry points near the end turn run-time sizes into template instances, or hand
 * large batches of rows to vector versions. Below them, ForEachSegment cuts a row into stretches
 * of one code width, and the segment loops carry their running sums from one stretch to the next.
 * Row sums and ratios overwrite their output, while sweep likelihoods and allele counts add to
 * what the caller left there.
 */
#include "SamplerKernels.h"

#include <cmath>
#include <cstdint>

#include "KernelPath.h"
#include "VectorKernels.h"

namespace fenk {

namespace {

// R rows in KK clusters over one segment of n terms: acc[r][k] += row[k].
template <int KK, int R, bool wide>
__attribute__((noinline)) void SumSegment(const uint8_t *const *p, const int *off, int n, const double *logpT,
                                          double (&acc)[R][KK]) {
  // The sums run in a local array because acc and logpT are both doubles reached through
  // references or pointers. Without the copy the compiler would have to allow for a store to acc
  // changing the table, and could not keep the sums in registers.
  double a[R][KK];
#pragma GCC unroll 4
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
    for (int k = 0; k < KK; ++k) a[r][k] = acc[r][k];
  for (int t = 0; t < n; ++t) {
    const int o = off[t];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      // The table is laid out [global allele][cluster], so the K values wanted lie side by side.
      // With offset 7, code 2 and KK = 3, row points at element 27 and the inner loop reads 27 to
      // 29. The cast comes before the multiplication so that a large table does not overflow int.
      const double *row = logpT + static_cast<size_t>(o + LoadCode<wide>(p[r], static_cast<size_t>(t))) * KK;
#pragma GCC unroll 16
      for (int k = 0; k < KK; ++k) a[r][k] += row[k];
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
    for (int k = 0; k < KK; ++k) acc[r][k] = a[r][k];
}

// Sums R rows in one walk over the loci. acc starts at zero and lives across the segments, so
// where a segment ends does not change the order of a row's additions. The result goes to out at
// the row's own number, not at its position in rows, and replaces what was there.
template <int KK, int R>
void SumRows(const GenotypeCodes &codes, const int *offs, const int *rows, const double *logpT, double *out) {
  double acc[R][KK] = {};
  const uint8_t *base[R];
  for (int r = 0; r < R; ++r) base[r] = codes.Row(rows[r]);
  ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int first, int end, bool wide) {
    const uint8_t *p[R];
    for (int r = 0; r < R; ++r) p[r] = base[r] + at;
    if (wide)
      SumSegment<KK, R, true>(p, offs + first, end - first, logpT, acc);
    else
      SumSegment<KK, R, false>(p, offs + first, end - first, logpT, acc);
  });
  for (int r = 0; r < R; ++r)
    for (int k = 0; k < KK; ++k) out[static_cast<size_t>(rows[r]) * KK + k] = acc[r][k];
}

template <int KK>
void SumIndividualsFixedK(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                          const double *logpT, double *out) {
  // Keeps at most 16 running sums at a time: four rows up to K = 4, two rows up to K = 8, one row
  // above. With K = 3 and count = 11, two blocks of four are taken and the last three rows go
  // singly. Grouping does not alter a row's sum, since rows never mix.
  constexpr int R = KK <= 4 ? 4 : (KK <= 8 ? 2 : 1);
  size_t j = 0;
  for (; j + R <= count; j += R) SumRows<KK, R>(codes, offs, ids + j, logpT, out);
  for (; j < count; ++j) SumRows<KK, 1>(codes, offs, ids + j, logpT, out);
}

// Any K: one row at a time, the K sums in memory.
void SumIndividualsAnyK(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out) {
  for (size_t j = 0; j < count; ++j) {
    double *o = out + static_cast<size_t>(ids[j]) * K;
    // The sums build up directly in out, so the row must be cleared first; a repeated id is then
    // merely computed again, not doubled.
    for (int k = 0; k < K; ++k) o[k] = 0.0;
    const uint8_t *base = codes.Row(ids[j]);
    ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int first, int end, bool wide) {
      const uint8_t *p = base + at;
      for (int l = first; l < end; ++l) {
        // Codes are addressed from the start of the segment, while offs is addressed by the
        // absolute locus, hence the two indices.
        const size_t k0 = static_cast<size_t>(l - first);
        const int code = wide ? LoadCode<true>(p, k0) : LoadCode<false>(p, k0);
        const double *row = logpT + static_cast<size_t>(offs[l] + code) * K;
        for (int k = 0; k < K; ++k) o[k] += row[k];
      }
    });
  }
}

// Adds, for M rows at once, the log-frequency under the new cluster minus that under the old one.
// The pointers in pn and po are already shifted to their cluster, so g needs only the allele: with
// K = 3, global allele 5, new cluster 2 and old cluster 0, the term is lt[17] - lt[15]. The
// difference is taken before it is added, and this order fixes the rounding.
template <int M, bool wide>
__attribute__((noinline)) void RatioSegment(const uint8_t *const *p, const int *off, int n, int K,
                                            const double *const *pn, const double *const *po, double (&acc)[M]) {
  double a[M];
#pragma GCC unroll 8
  for (int m = 0; m < M; ++m) a[m] = acc[m];
  for (int t = 0; t < n; ++t) {
    const int o = off[t];
#pragma GCC unroll 8
    for (int m = 0; m < M; ++m) {
      const size_t g = static_cast<size_t>(o + LoadCode<wide>(p[m], static_cast<size_t>(t))) * K;
      a[m] += pn[m][g] - po[m][g];
    }
  }
#pragma GCC unroll 8
  for (int m = 0; m < M; ++m) acc[m] = a[m];
}

// Here rows, kNew, kOld and out all run by position in the batch, unlike the row sums, which are
// stored by row number. A row may therefore appear more than once with different cluster pairs.
template <int M>
void RatiosOf(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
              int K, const double *lt, double *out) {
  double acc[M] = {};
  const double *pn[M], *po[M];
  const uint8_t *base[M];
  for (int m = 0; m < M; ++m) {
    pn[m] = lt + kNew[m];
    po[m] = lt + kOld[m];
    base[m] = codes.Row(rows[m]);
  }
  ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int first, int end, bool wide) {
    const uint8_t *p[M];
    for (int m = 0; m < M; ++m) p[m] = base[m] + at;
    if (wide)
      RatioSegment<M, true>(p, offs + first, end - first, K, pn, po, acc);
    else
      RatioSegment<M, false>(p, offs + first, end - first, K, pn, po, acc);
  });
  for (int m = 0; m < M; ++m) out[m] = acc[m];
}

// Follows one row through B tables at once, decoding each code a single time. The lz pointers
// already stand at the row's cluster in their table, and gStride is the distance between
// neighbouring alleles there.
template <int B, bool wide>
__attribute__((noinline)) void LikelihoodSegment(const uint8_t *p, const int *off, int n, size_t gStride,
                                                 const double *const *lz, double (&lh)[B]) {
  double a[B];
#pragma GCC unroll 8
  for (int b = 0; b < B; ++b) a[b] = lh[b];
  for (int t = 0; t < n; ++t) {
    const size_t g = static_cast<size_t>(off[t] + LoadCode<wide>(p, static_cast<size_t>(t))) * gStride;
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) a[b] += lz[b][g];
  }
#pragma GCC unroll 8
  for (int b = 0; b < B; ++b) lh[b] = a[b];
}

// Adds the log-likelihood of rows first to last - 1 for B memberships, each with its own table.
// The cell read is z * zStride + g * gStride, so both table layouts fit: for [allele][cluster]
// with K = 3 the strides are 1 and 3, and cluster 2 with allele 5 reads cell 17.
template <int B>
void SweepLikelihoodsOf(const GenotypeCodes &codes, const int *offs, int first, int last, const int *const *z,
                        const double *const *logs, size_t zStride, size_t gStride, double *out) {
  double lh[B];
  // The sums continue from the caller's values, so splitting a range into consecutive calls on the
  // same out gives the same additions in the same order as one call. The caller has to set out to
  // zero before the first.
  for (int b = 0; b < B; ++b) lh[b] = out[b];
  for (int i = first; i < last; ++i) {
    const double *lz[B];
    for (int b = 0; b < B; ++b) lz[b] = logs[b] + static_cast<size_t>(z[b][i]) * zStride;
    const uint8_t *base = codes.Row(i);
    ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int l0, int l1, bool wide) {
      if (wide)
        LikelihoodSegment<B, true>(base + at, offs + l0, l1 - l0, gStride, lz, lh);
      else
        LikelihoodSegment<B, false>(base + at, offs + l0, l1 - l0, gStride, lz, lh);
    });
  }
  for (int b = 0; b < B; ++b) out[b] = lh[b];
}

}  // namespace

// Fills out[id * K + k] with the log-likelihood of row id under cluster k, for the listed ids
// only; other rows of out stay as they are. Batches below kMinVectorRows, and kernel paths without
// a case here, take the scalar version.
void SumIndividuals(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                    const double *logpT, int K, double *out) {
  if (count >= kMinVectorRows) {
    switch (ActiveKernelPath()) {
      case KernelPath::kAvx512: return vec::SumIndividualsAvx512(codes, offs, ids, count, logpT, K, out);
      case KernelPath::kAvx2: return vec::SumIndividualsAvx2(codes, offs, ids, count, logpT, K, out);
      default: break;
    }
  }
  SumIndividualsScalar(codes, offs, ids, count, logpT, K, out);
}

// K becomes a compile-time constant for 1 to 10 so that the inner loops can be unrolled fully;
// larger values use the general loop.
void SumIndividualsScalar(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                          const double *logpT, int K, double *out) {
  switch (K) {
    case 1: return SumIndividualsFixedK<1>(codes, offs, ids, count, logpT, out);
    case 2: return SumIndividualsFixedK<2>(codes, offs, ids, count, logpT, out);
    case 3: return SumIndividualsFixedK<3>(codes, offs, ids, count, logpT, out);
    case 4: return SumIndividualsFixedK<4>(codes, offs, ids, count, logpT, out);
    case 5: return SumIndividualsFixedK<5>(codes, offs, ids, count, logpT, out);
    case 6: return SumIndividualsFixedK<6>(codes, offs, ids, count, logpT, out);
    case 7: return SumIndividualsFixedK<7>(codes, offs, ids, count, logpT, out);
    case 8: return SumIndividualsFixedK<8>(codes, offs, ids, count, logpT, out);
    case 9: return SumIndividualsFixedK<9>(codes, offs, ids, count, logpT, out);
    case 10: return SumIndividualsFixedK<10>(codes, offs, ids, count, logpT, out);
    default: return SumIndividualsAnyK(codes, offs, ids, count, logpT, K, out);
  }
}

// For entry j, gives the log-likelihood of row rows[j] under kNew[j] minus that under kOld[j],
// choosing between vector and scalar code as SumIndividuals does.
void LogRatios(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
               size_t m, int K, const double *lt, double *out) {
  if (m >= kMinVectorRows) {
    switch (ActiveKernelPath()) {
      case KernelPath::kAvx512: return vec::LogRatiosAvx512(codes, offs, rows, kNew, kOld, m, K, lt, out);
      case KernelPath::kAvx2: return vec::LogRatiosAvx2(codes, offs, rows, kNew, kOld, m, K, lt, out);
      default: break;
    }
  }
  LogRatiosScalar(codes, offs, rows, kNew, kOld, m, K, lt, out);
}

// Takes four entries at a time and the rest singly: m = 6 makes one block of four and two single
// calls.
void LogRatiosScalar(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                     const int *kOld, size_t m, int K, const double *lt, double *out) {
  constexpr int M = 4;
  size_t j = 0;
  for (; j + M <= m; j += M) RatiosOf<M>(codes, offs, rows + j, kNew + j, kOld + j, K, lt, out + j);
  for (; j < m; ++j) RatiosOf<1>(codes, offs, rows + j, kNew + j, kOld + j, K, lt, out + j);
}

// B must lie between 1 and 8. The default case is the instance for eight, which reads eight
// pointers from z and logs and updates eight values of lh whatever B says.
void SweepLikelihoods(const GenotypeCodes &codes, const int *offs, int first, int last, int B,
                      const int *const *z, const double *const *logs, size_t zStride, size_t gStride,
                      double *lh) {
  switch (B) {
    case 1: return SweepLikelihoodsOf<1>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 2: return SweepLikelihoodsOf<2>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 3: return SweepLikelihoodsOf<3>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 4: return SweepLikelihoodsOf<4>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 5: return SweepLikelihoodsOf<5>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 6: return SweepLikelihoodsOf<6>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    case 7: return SweepLikelihoodsOf<7>(codes, offs, first, last, z, logs, zStride, gStride, lh);
    default: return SweepLikelihoodsOf<8>(codes, offs, first, last, z, logs, zStride, gStride, lh);
  }
}

// Gets the log-likelihood from allele counts instead of from the rows: equal terms are gathered
// into count times log-frequency. The rounding error of the additions is collected in c and added
// back at the end. For example, with s = 1e16 and x = 1 the sum t stays 1e16, and c receives the
// lost 1. Note that cnt is [cluster][allele] while logpT is [allele][cluster].
double CountedLogLikelihood(const int *cnt, const double *logpT, int K, size_t Jtot) {
  double s = 0, c = 0;
  for (int k = 0; k < K; ++k) {
    const int *ck = cnt + static_cast<size_t>(k) * Jtot;
    const double *lk = logpT + k;
    for (size_t g = 0; g < Jtot; ++g) {
      // An allele absent from the cluster adds nothing, and skipping it also keeps a log-frequency
      // of minus infinity from turning 0 * -inf into NaN.
      if (ck[g] == 0) continue;
      const double x = ck[g] * lk[g * static_cast<size_t>(K)];
      const double t = s + x;
      // What the addition rounded off, from the larger operand's side.
      c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
      s = t;
    }
  }
  return s + c;
}

// One row under one cluster, starting from zero: the same terms in the same order as column k of
// the scalar row sums. Shifting logpT by k and stepping by K walks that column.
double RowLogLikelihood(const GenotypeCodes &codes, const int *offs, int i, int k, int K, const double *logpT) {
  const double *lz[1] = {logpT + k};
  double lh[1] = {0.0};
  const uint8_t *base = codes.Row(i);
  ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int l0, int l1, bool wide) {
    if (wide)
      LikelihoodSegment<1, true>(base + at, offs + l0, l1 - l0, static_cast<size_t>(K), lz, lh);
    else
      LikelihoodSegment<1, false>(base + at, offs + l0, l1 - l0, static_cast<size_t>(K), lz, lh);
  });
  return lh[0];
}

// Adds the listed rows' alleles at loci l0 to l1 - 1 to their cluster in to and, if from is given,
// takes them away from their cluster there. cnt is not cleared, so with from null it builds counts
// on top of the present ones, and with from set it moves rows between clusters. An id listed twice
// is counted twice.
void CountAlleles(const GenotypeCodes &codes, const int *offs, int l0, int l1, const int *ids, size_t count,
                  const int *to, const int *from, int Jtot, int *cnt) {
  for (size_t j = 0; j < count; ++j) {
    const int i = ids[j];
    const uint8_t *base = codes.Row(i);
    // Both to and from are indexed by row number, not by position in ids. A row whose two clusters
    // are equal leaves the counts unchanged, as its additions and subtractions hit the same cells.
    int *ct = cnt + static_cast<size_t>(to[i]) * Jtot;
    int *cf = from ? cnt + static_cast<size_t>(from[i]) * Jtot : nullptr;
    ForEachSegment(codes, l0, l1, [&](size_t at, int first, int end, bool wide) {
      const uint8_t *p = base + at;
      const int *off = offs + first;
      const int n = end - first;
      // For narrow codes the test for from is made once per segment, outside the loop over loci;
      // the wide branch makes it at each locus, with the same effect on the counts.
      if (!wide) {
        if (cf) {
          for (int t = 0; t < n; ++t) {
            const int g = off[t] + LoadCode<false>(p, static_cast<size_t>(t));
            ++ct[g];
            --cf[g];
          }
        } else {
          for (int t = 0; t < n; ++t) ++ct[off[t] + LoadCode<false>(p, static_cast<size_t>(t))];
        }
      } else {
        for (int t = 0; t < n; ++t) {
          const int g = off[t] + LoadCode<true>(p, static_cast<size_t>(t));
          ++ct[g];
          if (cf) --cf[g];
        }
      }
    });
  }
}

}  // namespace fenk
