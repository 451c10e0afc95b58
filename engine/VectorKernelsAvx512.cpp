// The sweeps' sums on AVX-512 (F, BW, VL, DQ, VBMI): eight lanes of doubles.
// Only the functions between the target pragmas use the instruction set;
// the entry points below them are plain code that the dispatcher calls once
// it has checked the processor.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "VectorKernels.h"

namespace fenk {
namespace vec {

namespace {

constexpr int kLanes = 8;
// Loci a transposed block holds: 512 bytes of one-byte codes a tile, which
// stay in the first-level cache beside the tables.
constexpr int kBlock = 64;
// How far ahead of a block its rows' codes and its loci's tables are
// fetched: about the time of a block of work, at a cache line a block.
constexpr int kPrefetchBytes = 4 * kBlock;

// The byte permute that turns eight rows of eight codes into eight loci of
// eight lanes: output byte j * 8 + r is input byte r * 8 + j.
struct alignas(64) TransposeTable {
  uint8_t v[64];
  constexpr TransposeTable() : v() {
    for (int j = 0; j < 8; ++j)
      for (int r = 0; r < 8; ++r) v[j * 8 + r] = static_cast<uint8_t>(r * 8 + j);
  }
};
constexpr TransposeTable kTranspose{};

// GCC 12's AVX-512 headers start some intrinsics from an undefined register
// and warn about it in every caller.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,bmi2")

// out[t * 8 + r] = code t of row r (from p[r]), t < n.
inline void TransposeNarrow(const uint8_t *const *p, int n, uint8_t *out) {
  int t = 0;
  if (n >= 8) {
    const __m512i perm = _mm512_load_si512(kTranspose.v);
    for (; t + 8 <= n; t += 8) {
      // Eight plain loads: a gather of the same eight words took about a
      // fifth of the sums' time on Zen 4.
      uint64_t w[kLanes];
      for (int r = 0; r < kLanes; ++r) std::memcpy(&w[r], p[r] + t, 8);
      const __m512i q = _mm512_set_epi64(static_cast<long long>(w[7]), static_cast<long long>(w[6]),
                                         static_cast<long long>(w[5]), static_cast<long long>(w[4]),
                                         static_cast<long long>(w[3]), static_cast<long long>(w[2]),
                                         static_cast<long long>(w[1]), static_cast<long long>(w[0]));
      _mm512_storeu_si512(out + t * 8, _mm512_permutexvar_epi8(perm, q));
    }
  }
  for (; t < n; ++t)
    for (int r = 0; r < kLanes; ++r) out[t * 8 + r] = p[r][t];
}

inline void TransposeWide(const uint8_t *const *p, int n, uint16_t *out) {
  for (int t = 0; t < n; ++t)
    for (int r = 0; r < kLanes; ++r) out[t * 8 + r] = static_cast<uint16_t>(LoadCode<true>(p[r], static_cast<size_t>(t)));
}

// The lanes' codes at locus t of a transposed block.
template <bool wide>
inline __m512i LaneCodes(const uint8_t *tile, int t) {
  if constexpr (wide)
    return _mm512_cvtepu16_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(tile + t * 16)));
  else
    return _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(tile + t * 8)));
}

// The hook for copies that add no term: the lanes whose copy is present.
// Every lane is: a missing copy (fenk -M) picks its locus's entry of log 0,
// which adds nothing. A code without such an entry would clear its lane here
// and the additions below would become masked ones (which leave a sum, -0.0
// included, exactly as it was).
template <bool wide>
inline __mmask8 PresentLanes(__m512i) {
  return 0xFF;
}

// Each row's lane value at one locus: the permuted or gathered entry idx of
// the locus's table (the `w` doubles at `row`, w = alleles x K).
struct LocusTable {
  __m512d r0, r1;
  const double *row;
  int w;
  inline void Load(const double *at, int width) {
    r0 = r1 = _mm512_setzero_pd();
    row = at;
    w = width;
    if (w > 0 && w <= 8) {
      r0 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(_bzhi_u32(0xFF, static_cast<unsigned>(w))), at);
    } else if (w > 0 && w <= 16) {
      const unsigned m = _bzhi_u32(0xFFFF, static_cast<unsigned>(w));
      r0 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(m), at);
      r1 = _mm512_maskz_loadu_pd(static_cast<__mmask8>(m >> 8), at + 8);
    }
  }
  inline __m512d Pick(__m512i idx) const {
    if (w > 0 && w <= 8) return _mm512_permutexvar_pd(idx, r0);
    if (w > 0 && w <= 16) return _mm512_permutex2var_pd(r0, idx, r1);
    return _mm512_i64gather_pd(idx, row, 8);
  }
};

// A locus's table width in doubles: its alleles times K; 0 (gather) for the
// last locus, whose allele count the offsets do not give.
inline int TableWidth(const int *off, int t, int lim, int K) { return t < lim ? (off[t + 1] - off[t]) * K : 0; }

// Calls blk(tiles, n, l0, wide) for each block of n loci from l0, copy after
// copy, in term order; tiles holds G transposed tiles of eight rows each.
template <int G, class F>
inline void ForTiles(const GenotypeCodes &codes, const uint8_t *const *rowBase, F &&blk) {
  alignas(64) uint8_t buf[G][kBlock * 8 * 2];
  const uint8_t *tiles[G];
  for (int g = 0; g < G; ++g) tiles[g] = buf[g];
  const size_t copyBytes = codes.CopyBytes();
  const GenotypeCodes::Run *runs = codes.Runs().data();
  const size_t nRuns = codes.Runs().size();
  for (int c = 0; c < codes.Copies(); ++c)
    for (size_t ri = 0; ri < nRuns; ++ri) {
      const GenotypeCodes::Run &r = runs[ri];
      const size_t width = r.wide ? 2 : 1;
      for (int a = r.first; a < r.end; a += kBlock) {
        const int n = r.end - a < kBlock ? r.end - a : kBlock;
        const size_t at = static_cast<size_t>(c) * copyBytes + r.byteOffset + static_cast<size_t>(a - r.first) * width;
        for (int g = 0; g < G; ++g) {
          const uint8_t *p[kLanes];
          for (int q = 0; q < kLanes; ++q) {
            p[q] = rowBase[g * kLanes + q] + at;
            // The rows are separate streams that the gathers below leave
            // the hardware prefetchers unaware of: a few blocks ahead.
            _mm_prefetch(reinterpret_cast<const char *>(p[q]) + kPrefetchBytes, _MM_HINT_T0);
          }
          if (r.wide) TransposeWide(p, n, reinterpret_cast<uint16_t *>(buf[g]));
          else TransposeNarrow(p, n, buf[g]);
        }
        blk(tiles, n, a, r.wide);
      }
    }
}

template <int G, bool wide>
inline void RatioBlock(const uint8_t *const *tiles, int n, const int *off, int lim, int K, const double *lt,
                       const __m512i *kn, const __m512i *ko, __m512d *acc) {
  const __m512i vK = _mm512_set1_epi64(K);
  __m512d a[G];
  for (int g = 0; g < G; ++g) a[g] = acc[g];
  for (int t = 0; t < n; ++t) {
    const int o = off[t];
    const int w = TableWidth(off, t, lim, K);
    _mm_prefetch(reinterpret_cast<const char *>(lt + static_cast<size_t>(o) * K) + kPrefetchBytes, _MM_HINT_T0);
    LocusTable tab;
    tab.Load(lt + static_cast<size_t>(o) * K, w);
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      const __m512i ck = _mm512_mul_epu32(LaneCodes<wide>(tiles[g], t), vK);
      const __m512d vn = tab.Pick(_mm512_add_epi64(ck, kn[g]));
      const __m512d vo = tab.Pick(_mm512_add_epi64(ck, ko[g]));
      a[g] = _mm512_add_pd(a[g], _mm512_sub_pd(vn, vo));
    }
  }
  for (int g = 0; g < G; ++g) acc[g] = a[g];
}

// Moves j0 .. j0 + cnt (cnt <= 8 G); lanes past cnt repeat the first move.
template <int G>
void RatiosTile(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
                int cnt, int K, const double *lt, double *out) {
  const uint8_t *rowBase[G * kLanes];
  alignas(64) long long kn[G * kLanes], ko[G * kLanes];
  for (int q = 0; q < G * kLanes; ++q) {
    const int s = q < cnt ? q : 0;
    rowBase[q] = codes.Row(rows[s]);
    kn[q] = kNew[s];
    ko[q] = kOld[s];
  }
  __m512i vn[G], vo[G];
  __m512d acc[G];
  for (int g = 0; g < G; ++g) {
    vn[g] = _mm512_load_si512(kn + g * kLanes);
    vo[g] = _mm512_load_si512(ko + g * kLanes);
    acc[g] = _mm512_setzero_pd();
  }
  const int L = codes.Loci();
  ForTiles<G>(codes, rowBase, [&](const uint8_t *const *tiles, int n, int l0, bool wide) {
    const int lim = L - 1 - l0;
    if (wide) RatioBlock<G, true>(tiles, n, offs + l0, lim, K, lt, vn, vo, acc);
    else RatioBlock<G, false>(tiles, n, offs + l0, lim, K, lt, vn, vo, acc);
  });
  alignas(64) double res[G * kLanes];
  for (int g = 0; g < G; ++g) _mm512_store_pd(res + g * kLanes, acc[g]);
  for (int q = 0; q < cnt; ++q) out[q] = res[q];
}

void LogRatiosImpl(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
                   size_t m, int K, const double *lt, double *out) {
  size_t j = 0;
  for (; j + 2 * kLanes <= m; j += 2 * kLanes)
    RatiosTile<2>(codes, offs, rows + j, kNew + j, kOld + j, 2 * kLanes, K, lt, out + j);
  for (; j < m; j += kLanes) {
    const int cnt = m - j < static_cast<size_t>(kLanes) ? static_cast<int>(m - j) : kLanes;
    RatiosTile<1>(codes, offs, rows + j, kNew + j, kOld + j, cnt, K, lt, out + j);
  }
}

// KC clusters from k0 of eight rows.
template <int KC, bool wide>
inline void SumBlock(const uint8_t *tile, int n, const int *off, int lim, int K, int k0, const double *lt,
                     __m512d *acc) {
  const __m512i vK = _mm512_set1_epi64(K);
  const __m512i vk0 = _mm512_set1_epi64(k0);
  __m512d a[KC];
  for (int k = 0; k < KC; ++k) a[k] = acc[k];
  for (int t = 0; t < n; ++t) {
    const int w = TableWidth(off, t, lim, K);
    _mm_prefetch(reinterpret_cast<const char *>(lt + static_cast<size_t>(off[t]) * K) + kPrefetchBytes, _MM_HINT_T0);
    LocusTable tab;
    tab.Load(lt + static_cast<size_t>(off[t]) * K, w);
    const __m512i ck = _mm512_add_epi64(_mm512_mul_epu32(LaneCodes<wide>(tile, t), vK), vk0);
#pragma GCC unroll 8
    for (int k = 0; k < KC; ++k) a[k] = _mm512_add_pd(a[k], tab.Pick(_mm512_add_epi64(ck, _mm512_set1_epi64(k))));
  }
  for (int k = 0; k < KC; ++k) acc[k] = a[k];
}

template <int KC>
void SumTile(const GenotypeCodes &codes, const int *offs, const uint8_t *const *rowBase, const int *ids, int cnt,
             int K, int k0, const double *logpT, double *out) {
  __m512d acc[KC];
  for (int k = 0; k < KC; ++k) acc[k] = _mm512_setzero_pd();
  const int L = codes.Loci();
  ForTiles<1>(codes, rowBase, [&](const uint8_t *const *tiles, int n, int l0, bool wide) {
    const int lim = L - 1 - l0;
    if (wide) SumBlock<KC, true>(tiles[0], n, offs + l0, lim, K, k0, logpT, acc);
    else SumBlock<KC, false>(tiles[0], n, offs + l0, lim, K, k0, logpT, acc);
  });
  alignas(64) double res[kLanes];
  for (int k = 0; k < KC; ++k) {
    _mm512_store_pd(res, acc[k]);
    for (int q = 0; q < cnt; ++q) out[static_cast<size_t>(ids[q]) * K + k0 + k] = res[q];
  }
}

void SumIndividualsImpl(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out) {
  for (size_t j = 0; j < count; j += kLanes) {
    const int cnt = count - j < static_cast<size_t>(kLanes) ? static_cast<int>(count - j) : kLanes;
    const uint8_t *rowBase[kLanes];
    for (int q = 0; q < kLanes; ++q) rowBase[q] = codes.Row(ids[j + (q < cnt ? q : 0)]);
    // Eight clusters a pass keep the sums in registers for any K.
    for (int k0 = 0; k0 < K; k0 += 8) {
      const int kc = K - k0 < 8 ? K - k0 : 8;
      switch (kc) {
        case 1: SumTile<1>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 2: SumTile<2>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 3: SumTile<3>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 4: SumTile<4>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 5: SumTile<5>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 6: SumTile<6>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        case 7: SumTile<7>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
        default: SumTile<8>(codes, offs, rowBase, ids + j, cnt, K, k0, logpT, out); break;
      }
    }
  }
}

#pragma GCC pop_options

}  // namespace

void SumIndividualsAvx512(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                          const double *logpT, int K, double *out) {
  SumIndividualsImpl(codes, offs, ids, count, logpT, K, out);
}

void LogRatiosAvx512(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                     const int *kOld, size_t m, int K, const double *lt, double *out) {
  LogRatiosImpl(codes, offs, rows, kNew, kOld, m, K, lt, out);
}

}  // namespace vec
}  // namespace fenk
