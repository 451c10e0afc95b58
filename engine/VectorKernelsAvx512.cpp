// The sweeps' sums on AVX-512 (F, BW, VL, DQ, VBMI): eight lanes of doubles.
// Only the functions between the target pragmas use the instruction set;
// the entry points below them are plain code that the dispatcher calls once
// it has checked the processor.
#include <immintrin.h>

#include <algorithm>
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
#pragma GCC diagnostic ignored "-Wuninitialized"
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

// Calls blk(p, n, l0, wide) for each block of n loci from l0, copy after
// copy, in term order; p[q] is row q's first code of the block (8 G rows).
template <int G, class F>
inline void ForBlocks(const GenotypeCodes &codes, const uint8_t *const *rowBase, F &&blk) {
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
        const uint8_t *p[G * kLanes];
        for (int q = 0; q < G * kLanes; ++q) {
          p[q] = rowBase[q] + at;
          // The rows are separate streams that the gathers below leave
          // the hardware prefetchers unaware of: a few blocks ahead.
          _mm_prefetch(reinterpret_cast<const char *>(p[q]) + kPrefetchBytes, _MM_HINT_T0);
        }
        blk(p, n, a, r.wide);
      }
    }
}

// A block's codes of G tiles of eight rows, transposed (TransposeNarrow).
template <int G>
struct Tiles {
  alignas(64) uint8_t buf[G][kBlock * 8 * 2];
  const uint8_t *t[G];
  Tiles() {
    for (int g = 0; g < G; ++g) t[g] = buf[g];
  }
  void Transpose(const uint8_t *const *p, int n, bool wide) {
    for (int g = 0; g < G; ++g) {
      if (wide) TransposeWide(p + g * kLanes, n, reinterpret_cast<uint16_t *>(buf[g]));
      else TransposeNarrow(p + g * kLanes, n, buf[g]);
    }
  }
};

// Eight rows' one-byte codes of a block of two-allele loci as bits: bit t of
// lane r is whether row r's code at locus t (< n) is 1 rather than 0.
inline __m512i LociBits(const uint8_t *const *p, int n) {
  const __mmask64 in = _cvtu64_mask64(n >= 64 ? ~0ull : (1ull << n) - 1);
  alignas(64) unsigned long long w[kLanes];
  for (int r = 0; r < kLanes; ++r)
    w[r] = _cvtmask64_u64(_mm512_test_epi8_mask(_mm512_maskz_loadu_epi8(in, p[r]), _mm512_set1_epi8(-1)));
  return _mm512_load_si512(w);
}

// The lanes of `bits` (LociBits) whose code at locus t is 1.
inline __mmask8 OnesAt(__m512i bits, __m512i bitT) { return _mm512_test_epi64_mask(bits, bitT); }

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

// RatioBlock over two-allele loci for G tiles whose moves all go from
// cluster ko to kn: at a locus every lane adds one of the same two
// differences, that of allele 0 or of allele 1, broadcast, by its code.
template <int G>
inline void RatioBlock2(const __m512i *bits, int n, const int *off, int K, int kn, int ko, const double *lt,
                        __m512d *acc) {
  __m512d a[G];
  for (int g = 0; g < G; ++g) a[g] = acc[g];
  for (int t = 0; t < n; ++t) {
    const double *row = lt + static_cast<size_t>(off[t]) * K;
    _mm_prefetch(reinterpret_cast<const char *>(row) + kPrefetchBytes, _MM_HINT_T0);
    __m512d d0 = _mm512_set1_pd(row[kn] - row[ko]);
    __m512d d1 = _mm512_set1_pd(row[K + kn] - row[K + ko]);
    asm("" : "+v"(d0), "+v"(d1));
    const __m512i bitT = _mm512_set1_epi64(1ll << t);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) a[g] = _mm512_add_pd(a[g], _mm512_mask_blend_pd(OnesAt(bits[g], bitT), d0, d1));
  }
  for (int g = 0; g < G; ++g) acc[g] = a[g];
}

// Moves j0 .. j0 + cnt (cnt <= 8 G); lanes past cnt repeat the first move.
// onePair: every move goes from the same cluster to the same cluster.
template <int G>
void RatiosTile(const GenotypeCodes &codes, const LociShape &loci, const int *rows, const int *kNew,
                const int *kOld, int cnt, bool onePair, int K, const double *lt, double *out) {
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
  const int *offs = loci.offs;
  Tiles<G> tl;
  const uint8_t *const *tiles = tl.t;
  ForBlocks<G>(codes, rowBase, [&](const uint8_t *const *p, int n, int l0, bool wide) {
    const int lim = L - 1 - l0;
    if (onePair && !wide && loci.TwoAlleles(l0, n, lim)) {
      __m512i bits[G];
      for (int g = 0; g < G; ++g) bits[g] = LociBits(p + g * kLanes, n);
      RatioBlock2<G>(bits, n, offs + l0, K, kNew[0], kOld[0], lt, acc);
      return;
    }
    tl.Transpose(p, n, wide);
    // Two tiles at a time at most: more ran slower on the permute paths.
    for (int g = 0; g < G; g += 2) {
      if (G - g >= 2) {
        if (wide) RatioBlock<2, true>(tiles + g, n, offs + l0, lim, K, lt, vn + g, vo + g, acc + g);
        else RatioBlock<2, false>(tiles + g, n, offs + l0, lim, K, lt, vn + g, vo + g, acc + g);
      } else {
        if (wide) RatioBlock<1, true>(tiles + g, n, offs + l0, lim, K, lt, vn + g, vo + g, acc + g);
        else RatioBlock<1, false>(tiles + g, n, offs + l0, lim, K, lt, vn + g, vo + g, acc + g);
      }
    }
  });
  alignas(64) double res[G * kLanes];
  for (int g = 0; g < G; ++g) _mm512_store_pd(res + g * kLanes, acc[g]);
  for (int q = 0; q < cnt; ++q) out[q] = res[q];
}

// Moves in tiles of 16 (8 for the last), whatever their clusters.
void MixedRatios(const GenotypeCodes &codes, const LociShape &loci, const int *rows, const int *kNew,
                 const int *kOld, size_t m, int K, const double *lt, double *out) {
  size_t j = 0;
  for (; j + 2 * kLanes <= m; j += 2 * kLanes)
    RatiosTile<2>(codes, loci, rows + j, kNew + j, kOld + j, 2 * kLanes, false, K, lt, out + j);
  for (; j < m; j += kLanes) {
    const int cnt = m - j < static_cast<size_t>(kLanes) ? static_cast<int>(m - j) : kLanes;
    RatiosTile<1>(codes, loci, rows + j, kNew + j, kOld + j, cnt, false, K, lt, out + j);
  }
}

// Moves taken a window at a time and ordered by their pair of clusters, so
// that whole tiles share one and their two-allele loci take RatioBlock2; the
// few left of each pair go in mixed tiles. A move's sum is its own lane's,
// whichever tile it lands in.
constexpr int kRatioWindow = 1024;
constexpr int kPadFrom = 3;

template <int G>
inline void PairTiles(const GenotypeCodes &codes, const LociShape &loci, const int *r, const int *kn, const int *ko,
                      int q1, int &q, int K, const double *lt, double *res) {
  for (; q + G * kLanes <= q1; q += G * kLanes)
    RatiosTile<G>(codes, loci, r + q, kn + q, ko + q, G * kLanes, true, K, lt, res + q);
}

void LogRatiosImpl(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
                   size_t m, int K, const double *lt, double *out) {
  const LociShape loci(offs, codes.Loci());
  for (size_t w0 = 0; w0 < m; w0 += kRatioWindow) {
    const int wn = static_cast<int>(m - w0 < static_cast<size_t>(kRatioWindow) ? m - w0 : kRatioWindow);
    long long key[kRatioWindow];  // the pair, then the move's place: a stable order
    for (int q = 0; q < wn; ++q)
      key[q] = (static_cast<long long>(kNew[w0 + q]) * K + kOld[w0 + q]) * kRatioWindow + q;
    std::sort(key, key + wn);
    const auto place = [&](int q) { return w0 + static_cast<size_t>(key[q] % kRatioWindow); };
    int r[kRatioWindow], kn[kRatioWindow], ko[kRatioWindow];
    for (int q = 0; q < wn; ++q) {
      const size_t s = place(q);
      r[q] = rows[s];
      kn[q] = kNew[s];
      ko[q] = kOld[s];
    }
    double res[kRatioWindow];
    int mixed[kRatioWindow], nm = 0;
    for (int q0 = 0; q0 < wn;) {
      int q1 = q0 + 1;
      while (q1 < wn && kn[q1] == kn[q0] && ko[q1] == ko[q0]) ++q1;
      int q = q0;
      PairTiles<4>(codes, loci, r, kn, ko, q1, q, K, lt, res);
      PairTiles<2>(codes, loci, r, kn, ko, q1, q, K, lt, res);
      PairTiles<1>(codes, loci, r, kn, ko, q1, q, K, lt, res);
      // A few left: one tile of their own, its spare lanes repeating the
      // first, costs less than their lanes in mixed tiles.
      if (q1 - q >= kPadFrom) {
        RatiosTile<1>(codes, loci, r + q, kn + q, ko + q, q1 - q, true, K, lt, res + q);
        q = q1;
      }
      for (; q < q1; ++q) mixed[nm++] = q;
      q0 = q1;
    }
    int mr[kRatioWindow], mkn[kRatioWindow], mko[kRatioWindow];
    double mres[kRatioWindow];
    for (int j = 0; j < nm; ++j) {
      mr[j] = r[mixed[j]];
      mkn[j] = kn[mixed[j]];
      mko[j] = ko[mixed[j]];
    }
    MixedRatios(codes, loci, mr, mkn, mko, static_cast<size_t>(nm), K, lt, mres);
    for (int j = 0; j < nm; ++j) res[mixed[j]] = mres[j];
    for (int q = 0; q < wn; ++q) out[place(q)] = res[q];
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

// SumBlock over two-allele loci for G tiles: each lane takes its cluster's
// entry of allele 0 or of allele 1, broadcast, by its code.
template <int KC, int G>
inline void SumBlock2(const __m512i *bits, int n, const int *off, int K, int k0, const double *lt,
                      __m512d (*acc)[KC]) {
  __m512d a[G][KC];
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < KC; ++k) a[g][k] = acc[g][k];
  for (int t = 0; t < n; ++t) {
    const double *row = lt + static_cast<size_t>(off[t]) * K + k0;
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
    const __m512i bitT = _mm512_set1_epi64(1ll << t);
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      const __mmask8 m = OnesAt(bits[g], bitT);
#pragma GCC unroll 8
      for (int k = 0; k < KC; ++k) a[g][k] = _mm512_add_pd(a[g][k], _mm512_mask_blend_pd(m, v0[k], v1[k]));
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
  Tiles<G> tl;
  const uint8_t *const *tiles = tl.t;
  ForBlocks<G>(codes, rowBase, [&](const uint8_t *const *p, int n, int l0, bool wide) {
    const int lim = L - 1 - l0;
    if (!wide && loci.TwoAlleles(l0, n, lim)) {
      __m512i bits[G];
      for (int g = 0; g < G; ++g) bits[g] = LociBits(p + g * kLanes, n);
      SumBlock2<KC, G>(bits, n, loci.offs + l0, K, k0, logpT, acc);
      return;
    }
    tl.Transpose(p, n, wide);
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
