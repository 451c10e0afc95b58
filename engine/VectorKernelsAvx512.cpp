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

// Whether each of a block's n loci has two alleles (SNPs; a locus that
// numbers missing copies has three entries), none of them the last locus.
inline bool Biallelic(const int *off, int n, int lim) {
  if (n > lim) return false;
  for (int t = 0; t < n; ++t)
    if (off[t + 1] - off[t] != 2) return false;
  return true;
}

// The loci's offsets, and whether every locus but the last has two alleles
// (then a block's test is only that it ends before the last locus).
struct LociShape {
  const int *offs;
  bool allTwo;
  LociShape(const int *o, int L) : offs(o), allTwo(Biallelic(o, L - 1, L - 1)) {}
  bool TwoAlleles(int l0, int n, int lim) const { return allTwo ? n <= lim : Biallelic(offs + l0, n, lim); }
};

// The lanes whose code is 1 (not 0) at loci t .. t + 7 of a one-byte tile,
// eight bits a locus; bytes past the block are read but not used.
inline uint64_t OneCodes(const uint8_t *tile, int t) {
  return _cvtmask64_u64(_mm512_test_epi8_mask(_mm512_load_si512(tile + t * 8), _mm512_set1_epi8(-1)));
}

// SumBlock over two-allele loci for G tiles: each lane takes its cluster's
// entry of allele 0 or of allele 1, broadcast, by its code.
template <int KC, int G>
inline void SumBlock2(const uint8_t *const *tiles, int n, const int *off, int K, int k0, const double *lt,
                      __m512d (*acc)[KC]) {
  __m512d a[G][KC];
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < KC; ++k) a[g][k] = acc[g][k];
  for (int t0 = 0; t0 < n; t0 += 8) {
    uint64_t ones[G];
    for (int g = 0; g < G; ++g) ones[g] = OneCodes(tiles[g], t0);
    const int e = n - t0 < 8 ? n - t0 : 8;
    for (int j = 0; j < e; ++j) {
      const double *row = lt + static_cast<size_t>(off[t0 + j]) * K + k0;
      _mm_prefetch(reinterpret_cast<const char *>(row) + kPrefetchBytes, _MM_HINT_T0);
      __m512d v0[KC], v1[KC];
#pragma GCC unroll 8
      for (int k = 0; k < KC; ++k) {
        v0[k] = _mm512_set1_pd(row[k]);
        v1[k] = _mm512_set1_pd(row[K + k]);
        // In registers: folded into merge-masked broadcast loads, the
        // blends below ran about a quarter slower.
        asm("" : "+v"(v0[k]), "+v"(v1[k]));
      }
#pragma GCC unroll 2
      for (int g = 0; g < G; ++g) {
        const __mmask8 m = static_cast<__mmask8>(ones[g] >> (8 * j));
#pragma GCC unroll 8
        for (int k = 0; k < KC; ++k) a[g][k] = _mm512_add_pd(a[g][k], _mm512_mask_blend_pd(m, v0[k], v1[k]));
      }
    }
  }
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < KC; ++k) acc[g][k] = a[g][k];
}

// KC clusters from k0 of G tiles of eight rows (rowBase[8 G]).
template <int KC, int G>
void SumTile(const GenotypeCodes &codes, const LociShape &loci, const uint8_t *const *rowBase, int K, int k0,
             const double *logpT, __m512d (*acc)[KC]) {
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < KC; ++k) acc[g][k] = _mm512_setzero_pd();
  const int L = codes.Loci();
  ForTiles<G>(codes, rowBase, [&](const uint8_t *const *tiles, int n, int l0, bool wide) {
    const int lim = L - 1 - l0;
    if (!wide && loci.TwoAlleles(l0, n, lim)) {
      SumBlock2<KC, G>(tiles, n, loci.offs + l0, K, k0, logpT, acc);
      return;
    }
    for (int g = 0; g < G; ++g) {
      if (wide) SumBlock<KC, true>(tiles[g], n, loci.offs + l0, lim, K, k0, logpT, acc[g]);
      else SumBlock<KC, false>(tiles[g], n, loci.offs + l0, lim, K, k0, logpT, acc[g]);
    }
  });
}

// Rows ids[0 .. cnt) (cnt <= 8 G; lanes past cnt repeat the first), KC
// clusters from k0: out[id * K + k0 + k].
template <int KC, int G>
void SumRowsTile(const GenotypeCodes &codes, const LociShape &loci, const int *ids, int cnt, int K, int k0,
                 const double *logpT, double *out) {
  const uint8_t *rowBase[G * kLanes];
  for (int q = 0; q < G * kLanes; ++q) rowBase[q] = codes.Row(ids[q < cnt ? q : 0]);
  __m512d acc[G][KC];
  SumTile<KC, G>(codes, loci, rowBase, K, k0, logpT, acc);
  alignas(64) double res[kLanes];
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < KC; ++k) {
      _mm512_store_pd(res, acc[g][k]);
      for (int q = 0; q < kLanes && g * kLanes + q < cnt; ++q)
        out[static_cast<size_t>(ids[g * kLanes + q]) * K + k0 + k] = res[q];
    }
}

// Rows ids[0 .. cnt), cnt <= 16. Two tiles at once where their sums fit in
// registers: twice the independent additions, and a locus's entries read
// once for both.
template <int KC>
void SumGroup(const GenotypeCodes &codes, const LociShape &loci, const int *ids, int cnt, int K, int k0,
              const double *logpT, double *out) {
  if (KC <= 4 && cnt == 2 * kLanes) return SumRowsTile<KC, 2>(codes, loci, ids, cnt, K, k0, logpT, out);
  for (int j = 0; j < cnt; j += kLanes)
    SumRowsTile<KC, 1>(codes, loci, ids + j, cnt - j < kLanes ? cnt - j : kLanes, K, k0, logpT, out);
}

void SumIndividualsImpl(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out) {
  const LociShape loci(offs, codes.Loci());
  for (size_t j = 0; j < count; j += 2 * kLanes) {
    const int cnt = count - j < 2u * kLanes ? static_cast<int>(count - j) : 2 * kLanes;
    // Eight clusters a pass keep the sums in registers for any K.
    for (int k0 = 0; k0 < K; k0 += 8) {
      switch (K - k0 < 8 ? K - k0 : 8) {
        case 1: SumGroup<1>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 2: SumGroup<2>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 3: SumGroup<3>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 4: SumGroup<4>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 5: SumGroup<5>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 6: SumGroup<6>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        case 7: SumGroup<7>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
        default: SumGroup<8>(codes, loci, ids + j, cnt, K, k0, logpT, out); break;
      }
    }
  }
}

// The sweeps' log-likelihoods, a lane a sweep: at each term every lane adds
// its own sweep's entry, from the plane (cluster) of its membership. Where
// all the sweeps put the row in one cluster, that is one aligned load; else
// the lanes of each further cluster are loaded over it.
// Terms ahead at which a term's line is fetched: the lines of a row's terms
// skip about half of the plane's (one allele of each locus); fetching them
// ahead was up to a tenth faster on the processor measured.
constexpr int kLanePrefetch = 48;

template <bool wide>
inline __m512d LanesOnePlane(const uint8_t *p, const int *off, int n, const double *plane, __m512d a) {
  int t = 0;
  for (; t + kLanePrefetch < n; ++t) {
    const int ta = t + kLanePrefetch;
    const size_t ga = static_cast<size_t>(off[ta] + LoadCode<wide>(p, static_cast<size_t>(ta)));
    _mm_prefetch(reinterpret_cast<const char *>(plane + ga * kLanes), _MM_HINT_T0);
    const size_t g = static_cast<size_t>(off[t] + LoadCode<wide>(p, static_cast<size_t>(t)));
    a = _mm512_add_pd(a, _mm512_load_pd(plane + g * kLanes));
  }
  for (; t < n; ++t) {
    const size_t g = static_cast<size_t>(off[t] + LoadCode<wide>(p, static_cast<size_t>(t)));
    a = _mm512_add_pd(a, _mm512_load_pd(plane + g * kLanes));
  }
  return a;
}

template <bool wide>
inline __m512d LanesPlanes(const uint8_t *p, const int *off, int n, const double *const *planes,
                           const __mmask8 *lanes, int m, __m512d a) {
  for (int t = 0; t < n; ++t) {
    const size_t g = static_cast<size_t>(off[t] + LoadCode<wide>(p, static_cast<size_t>(t))) * kLanes;
    __m512d v = _mm512_load_pd(planes[0] + g);
    for (int j = 1; j < m; ++j) v = _mm512_mask_load_pd(v, lanes[j], planes[j] + g);
    a = _mm512_add_pd(a, v);
  }
  return a;
}

void SweepLanesImpl(const GenotypeCodes &codes, const int *offs, int first, int last, int B, const int *const *z,
                    const double *tab, size_t Jtot, double *lh) {
  alignas(64) double sums[kLanes] = {};
  for (int b = 0; b < B; ++b) sums[b] = lh[b];
  __m512d acc = _mm512_load_pd(sums);
  for (int i = first; i < last; ++i) {
    const double *planes[kLanes];
    unsigned bits[kLanes];
    const int m = SweepPlanes(z, B, i, tab, Jtot, planes, bits);
    __mmask8 lanes[kLanes];
    for (int j = 0; j < m; ++j) lanes[j] = static_cast<__mmask8>(bits[j]);
    const uint8_t *base = codes.Row(i);
    ForEachSegment(codes, 0, codes.Loci(), [&](size_t at, int l0, int l1, bool wide) {
      const uint8_t *p = base + at;
      const int n = l1 - l0;
      if (m == 1)
        acc = wide ? LanesOnePlane<true>(p, offs + l0, n, planes[0], acc)
                   : LanesOnePlane<false>(p, offs + l0, n, planes[0], acc);
      else
        acc = wide ? LanesPlanes<true>(p, offs + l0, n, planes, lanes, m, acc)
                   : LanesPlanes<false>(p, offs + l0, n, planes, lanes, m, acc);
    });
  }
  _mm512_store_pd(sums, acc);
  for (int b = 0; b < B; ++b) lh[b] = sums[b];
}

#pragma GCC pop_options

}  // namespace

void SweepLanesAvx512(const GenotypeCodes &codes, const int *offs, int first, int last, int B, const int *const *z,
                      const double *tab, size_t Jtot, double *lh) {
  SweepLanesImpl(codes, offs, first, last, B, z, tab, Jtot, lh);
}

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
