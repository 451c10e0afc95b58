// The sweeps' sums on AVX2: four lanes of doubles. A locus's table of up to
// eight doubles sits in two registers and each lane picks its entry with a
// 32-bit permute of both and a blend (AVX2 has no permute of doubles by a
// lane index); a wider table is gathered. Only the functions between the
// target pragmas use the instruction set.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "VectorKernels.h"

namespace fenk {
namespace vec {

namespace {

constexpr int kLanes = 4;
constexpr int kBlock = 64;  // loci a transposed block holds
// How far ahead of a block its rows' codes are fetched: the rows are
// separate streams, several blocks of work ahead.
constexpr int kPrefetchBytes = 4 * kBlock;

#pragma GCC push_options
#pragma GCC target("avx2,bmi2")

// out[t * 4 + r] = code t of row r, t < n.
template <bool wide>
inline void Transpose(const uint8_t *const *p, int n, uint16_t *out) {
  // Codes are widened to 16 bits whatever their stored width, so one form of LaneCodes serves
  // narrow and wide runs.
  for (int t = 0; t < n; ++t)
    for (int r = 0; r < kLanes; ++r) out[t * 4 + r] = static_cast<uint16_t>(LoadCode<wide>(p[r], static_cast<size_t>(t)));
}

// Zero-extends the four codes of locus t to 64-bit lanes. The clear upper halves let the results
// serve directly as table indices.
inline __m256i LaneCodes(const uint16_t *tile, int t) {
  return _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(tile + t * 4)));
}

// The first n lanes of a masked load, n = 0 .. 4.
alignas(32) constexpr long long kFirstLanes[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

// One locus's table of w doubles (alleles x K) and each lane's pick of it.
struct LocusTable {
  // lo holds entries 0 to 3 and hi entries 4 to 7; both stay zero when Pick has to gather from
  // row.
  __m256d lo, hi;
  const double *row;
  int w;
  inline void Load(const double *at, int width) {
    row = at;
    w = width;
    lo = hi = _mm256_setzero_pd();
    if (w > 0 && w <= 8) {
      // The masked loads touch only the table's own w doubles, so nothing is read past its end.
      // With w = 6, lo takes four entries and hi the first two lanes.
      lo = _mm256_maskload_pd(at, _mm256_load_si256(reinterpret_cast<const __m256i *>(kFirstLanes[w < 4 ? w : 4])));
      if (w > 4) hi = _mm256_maskload_pd(at + 4, _mm256_load_si256(reinterpret_cast<const __m256i *>(kFirstLanes[w - 4])));
    }
  }
  inline __m256d Pick(__m256i idx) const {
    if (w > 0 && w <= 8) {
      const __m256i three = _mm256_set1_epi64x(3);
      // The two 32-bit halves of entry idx & 3: 2i and 2i + 1.
      const __m256i d = _mm256_slli_epi64(_mm256_and_si256(idx, three), 1);
      // A double is moved as two neighbouring 32-bit halves. For idx = 6, d is 4 and pair holds 4
      // and 5, which is double 2 of a register; the blend below then takes it from hi, giving
      // entry 6.
      const __m256i pair = _mm256_or_si256(d, _mm256_slli_epi64(_mm256_add_epi64(d, _mm256_set1_epi64x(1)), 32));
      const __m256d a = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(lo), pair));
      // Up to four entries all lie in lo, so the second permute and the blend are not needed.
      if (w <= 4) return a;
      const __m256d b = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(hi), pair));
      return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(_mm256_cmpgt_epi64(idx, three)));
    }
    // Reads just the addressed entries, so it works without knowing the table's width.
    return _mm256_i64gather_pd(row, idx, 8);
  }
};

// A locus's table width in doubles; 0 (gather) for the last locus, whose
// allele count the offsets do not give.
inline int TableWidth(const int *off, int t, int lim, int K) { return t < lim ? (off[t + 1] - off[t]) * K : 0; }

// Calls blk(tiles, n, a) for blocks of at most kBlock loci, copy after copy and run after run.
// This order fixes the order of the additions and so the bits of the sums. Blocks do not cross
// runs, since the code width may change there: a run of loci 10 to 159 gives blocks at 10, 74 and
// 138 of 64, 64 and 22 loci.
template <int G, class F>
inline void ForTiles(const GenotypeCodes &codes, const uint8_t *const *rowBase, F &&blk) {
  // Every block overwrites this buffer, so blk must finish with the tiles before it returns.
  alignas(32) uint16_t buf[G][kBlock * kLanes];
  const uint16_t *tiles[G];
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
        // The offset is the same for each row: the copy, then the run, then the locus within the
        // run. In a wide run, a block 64 loci in starts 128 bytes after the run.
        const size_t at = static_cast<size_t>(c) * copyBytes + r.byteOffset + static_cast<size_t>(a - r.first) * width;
        for (int g = 0; g < G; ++g) {
          const uint8_t *p[kLanes];
          for (int q = 0; q < kLanes; ++q) {
            p[q] = rowBase[g * kLanes + q] + at;
            // A prefetch is only a hint and does not fault, so the address may lie past the end of
            // a row.
            _mm_prefetch(reinterpret_cast<const char *>(p[q]) + kPrefetchBytes, _MM_HINT_T0);
          }
          if (r.wide) Transpose<true>(p, n, buf[g]);
          else Transpose<false>(p, n, buf[g]);
        }
        blk(tiles, n, a);
      }
    }
}

// Adds each lane's new minus old table entry at n loci to acc. Both off and lim count from the
// block's first locus.
template <int G>
inline void RatioBlock(const uint16_t *const *tiles, int n, const int *off, int lim, int K, const double *lt,
                       const __m256i *kn, const __m256i *ko, __m256d *acc) {
  const __m256i vK = _mm256_set1_epi64x(K);
  __m256d a[G];
  for (int g = 0; g < G; ++g) a[g] = acc[g];
  for (int t = 0; t < n; ++t) {
    LocusTable tab;
    tab.Load(lt + static_cast<size_t>(off[t]) * K, TableWidth(off, t, lim, K));
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      // The index is code x K plus the cluster: with K = 3, code 1 and a move from cluster 0 to 2,
      // the lanes read entries 5 and 3. The multiply uses the low 32 bits of each lane, which hold
      // the whole code and K.
      const __m256i ck = _mm256_mul_epu32(LaneCodes(tiles[g], t), vK);
      const __m256d vn = tab.Pick(_mm256_add_epi64(ck, kn[g]));
      const __m256d vo = tab.Pick(_mm256_add_epi64(ck, ko[g]));
      // The difference is rounded first and then added; adding vn and subtracting vo in two steps
      // could change the last bits.
      a[g] = _mm256_add_pd(a[g], _mm256_sub_pd(vn, vo));
    }
  }
  for (int g = 0; g < G; ++g) acc[g] = a[g];
}

template <int G>
void RatiosTile(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
                int cnt, int K, const double *lt, double *out) {
  const uint8_t *rowBase[G * kLanes];
  alignas(32) long long kn[G * kLanes], ko[G * kLanes];
  for (int q = 0; q < G * kLanes; ++q) {
    // Spare lanes repeat the first move so that their row pointers and clusters stay valid; their
    // sums are dropped at the end.
    const int s = q < cnt ? q : 0;
    rowBase[q] = codes.Row(rows[s]);
    kn[q] = kNew[s];
    ko[q] = kOld[s];
  }
  __m256i vn[G], vo[G];
  __m256d acc[G];
  for (int g = 0; g < G; ++g) {
    vn[g] = _mm256_load_si256(reinterpret_cast<const __m256i *>(kn + g * kLanes));
    vo[g] = _mm256_load_si256(reinterpret_cast<const __m256i *>(ko + g * kLanes));
    acc[g] = _mm256_setzero_pd();
  }
  const int L = codes.Loci();
  ForTiles<G>(codes, rowBase, [&](const uint16_t *const *tiles, int n, int l0) {
    // L - 1 - l0 is the last locus's place within the block, from which no next offset is read.
    // With L = 100 and l0 = 64 it is 35, so locus 99 gathers.
    RatioBlock<G>(tiles, n, offs + l0, L - 1 - l0, K, lt, vn, vo, acc);
  });
  alignas(32) double res[G * kLanes];
  for (int g = 0; g < G; ++g) _mm256_store_pd(res + g * kLanes, acc[g]);
  // Only cnt results are copied, because out may have no room for the spare lanes.
  for (int q = 0; q < cnt; ++q) out[q] = res[q];
}

void LogRatiosImpl(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew, const int *kOld,
                   size_t m, int K, const double *lt, double *out) {
  size_t j = 0;
  // Tiles of eight moves go first, then tiles of four, the last perhaps part filled: 13 moves
  // become 8, 4 and 1.
  for (; j + 2 * kLanes <= m; j += 2 * kLanes)
    RatiosTile<2>(codes, offs, rows + j, kNew + j, kOld + j, 2 * kLanes, K, lt, out + j);
  for (; j < m; j += kLanes) {
    const int cnt = m - j < static_cast<size_t>(kLanes) ? static_cast<int>(m - j) : kLanes;
    RatiosTile<1>(codes, offs, rows + j, kNew + j, kOld + j, cnt, K, lt, out + j);
  }
}

// acc[k] holds four rows' sums for cluster k0 + k. One load of a locus's table serves all KC
// clusters.
template <int KC>
inline void SumBlock(const uint16_t *tile, int n, const int *off, int lim, int K, int k0, const double *lt,
                     __m256d *acc) {
  const __m256i vK = _mm256_set1_epi64x(K);
  const __m256i vk0 = _mm256_set1_epi64x(k0);
  __m256d a[KC];
  for (int k = 0; k < KC; ++k) a[k] = acc[k];
  for (int t = 0; t < n; ++t) {
    LocusTable tab;
    tab.Load(lt + static_cast<size_t>(off[t]) * K, TableWidth(off, t, lim, K));
    // The part of the index common to all clusters; the loop below only adds k.
    const __m256i ck = _mm256_add_epi64(_mm256_mul_epu32(LaneCodes(tile, t), vK), vk0);
#pragma GCC unroll 8
    for (int k = 0; k < KC; ++k) a[k] = _mm256_add_pd(a[k], tab.Pick(_mm256_add_epi64(ck, _mm256_set1_epi64x(k))));
  }
  for (int k = 0; k < KC; ++k) acc[k] = a[k];
}

template <int KC>
void SumTile(const GenotypeCodes &codes, const int *offs, const uint8_t *const *rowBase, const int *ids, int cnt,
             int K, int k0, const double *logpT, double *out) {
  __m256d acc[KC];
  for (int k = 0; k < KC; ++k) acc[k] = _mm256_setzero_pd();
  const int L = codes.Loci();
  ForTiles<1>(codes, rowBase, [&](const uint16_t *const *tiles, int n, int l0) {
    SumBlock<KC>(tiles[0], n, offs + l0, L - 1 - l0, K, k0, logpT, acc);
  });
  alignas(32) double res[kLanes];
  for (int k = 0; k < KC; ++k) {
    _mm256_store_pd(res, acc[k]);
    // Results go to the row's own id, not its place in ids: with K = 10, id 3, k0 = 8 and k = 1
    // the target is out[39].
    for (int q = 0; q < cnt; ++q) out[static_cast<size_t>(ids[q]) * K + k0 + k] = res[q];
  }
}

void SumIndividualsImpl(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out) {
  for (size_t j = 0; j < count; j += kLanes) {
    const int cnt = count - j < static_cast<size_t>(kLanes) ? static_cast<int>(count - j) : kLanes;
    const uint8_t *rowBase[kLanes];
    for (int q = 0; q < kLanes; ++q) rowBase[q] = codes.Row(ids[j + (q < cnt ? q : 0)]);
    // KC must be a compile-time constant, hence the switch. Each pass covers up to eight clusters
    // and walks the four rows' codes again: K = 19 takes passes of 8, 8 and 3.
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

// Overwrites the K doubles of each listed id rather than adding to them, and leaves other rows of
// out alone. A count of 0 writes nothing.
void SumIndividualsAvx2(const GenotypeCodes &codes, const int *offs, const int *ids, size_t count,
                        const double *logpT, int K, double *out) {
  SumIndividualsImpl(codes, offs, ids, count, logpT, K, out);
}

// out[j] belongs to move j in the caller's order, and an m of 0 writes nothing.
void LogRatiosAvx2(const GenotypeCodes &codes, const int *offs, const int *rows, const int *kNew,
                   const int *kOld, size_t m, int K, const double *lt, double *out) {
  LogRatiosImpl(codes, offs, rows, kNew, kOld, m, K, lt, out);
}

}  // namespace vec
}  // namespace fenk
