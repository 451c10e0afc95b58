// Deflate compressor reproducing zlib 1.2.13's level-6 Z_FILTERED bytes. See
// Deflate.h for the contract.
#include "Deflate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenkchart {
namespace {

// Window and hash: windowBits 15, memLevel 8.
constexpr unsigned kWSize = 1u << 15;              // history kept, bytes
constexpr unsigned kWMask = kWSize - 1;
constexpr unsigned kWindowSize = 2 * kWSize;       // input is read into the upper half
constexpr unsigned kHashSize = 1u << 15;           // memLevel + 7 bits
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
// A match needs kMaxMatch bytes ahead plus kMinMatch to hash the string after it.
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDist = kWSize - kMinLookahead;  // farthest match distance
constexpr unsigned kWinInit = kMaxMatch;  // bytes past the data zeroed once, as matching reads them
// Level 6.
constexpr unsigned kGoodMatch = 8;    // quarter the chain above this previous length
constexpr unsigned kMaxLazy = 16;     // no lazy search above this previous length
constexpr int kNiceMatch = 128;       // stop searching at this length
constexpr unsigned kMaxChain = 128;   // candidates per search
constexpr unsigned kTooShort = 5;     // Z_FILTERED drops matches up to this length
// memLevel 8: 16384 symbol slots, a block ends when all but one are used.
constexpr unsigned kSymEnd = (1u << 14) - 1;

constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;
constexpr int kDCodes = 30;
constexpr int kBLCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kMaxBits = 15;
constexpr int kMaxBLBits = 7;
constexpr int kEndBlock = 256;
constexpr int kRep3To6 = 16;
constexpr int kRepZero3To10 = 17;
constexpr int kRepZero11To138 = 18;

constexpr int kExtraLBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kExtraDBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kExtraBLBits[kBLCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// Code length codes are sent most probable first.
constexpr std::uint8_t kBLOrder[kBLCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

unsigned reverseBits(unsigned code, int len) {
  unsigned res = 0;
  do {
    res = (res << 1) | (code & 1);
    code >>= 1;
  } while (--len > 0);
  return res;
}

// Canonical codes from lengths (bit-reversed, as deflate sends them LSB first).
void makeCodes(std::uint16_t *code, const std::uint16_t *len, int maxCode,
               const std::uint16_t *blCount) {
  std::uint16_t next[kMaxBits + 1];
  unsigned c = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    c = (c + blCount[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(c);
  }
  for (int n = 0; n <= maxCode; ++n) {
    const int l = len[n];
    if (l == 0) continue;
    code[n] = static_cast<std::uint16_t>(reverseBits(next[l]++, l));
  }
}

struct Tables {
  std::uint8_t lengthCode[256];  // match length - 3 -> length code
  std::uint8_t distCode[512];    // distance - 1 -> code, below 256 direct, else by 128s
  int baseLength[kLengthCodes];
  int baseDist[kDCodes];
  std::uint16_t staticLLen[kLCodes + 2], staticLCode[kLCodes + 2];
  std::uint16_t staticDLen[kDCodes], staticDCode[kDCodes];

  Tables() {
    int length = 0;
    int code = 0;
    for (code = 0; code < kLengthCodes - 1; ++code) {
      baseLength[code] = length;
      for (int n = 0; n < (1 << kExtraLBits[code]); ++n)
        lengthCode[length++] = static_cast<std::uint8_t>(code);
    }
    baseLength[kLengthCodes - 1] = 0;
    // Length 258 has its own code (285) rather than 284 with 5 extra bits.
    lengthCode[length - 1] = static_cast<std::uint8_t>(code);
    int dist = 0;
    for (code = 0; code < 16; ++code) {
      baseDist[code] = dist;
      for (int n = 0; n < (1 << kExtraDBits[code]); ++n)
        distCode[dist++] = static_cast<std::uint8_t>(code);
    }
    dist >>= 7;
    for (; code < kDCodes; ++code) {
      baseDist[code] = dist << 7;
      for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n)
        distCode[256 + dist++] = static_cast<std::uint8_t>(code);
    }
    std::uint16_t blCount[kMaxBits + 1] = {};
    int n = 0;
    while (n <= 143) staticLLen[n++] = 8, ++blCount[8];
    while (n <= 255) staticLLen[n++] = 9, ++blCount[9];
    while (n <= 279) staticLLen[n++] = 7, ++blCount[7];
    while (n <= 287) staticLLen[n++] = 8, ++blCount[8];
    makeCodes(staticLCode, staticLLen, kLCodes + 1, blCount);
    for (n = 0; n < kDCodes; ++n) {
      staticDLen[n] = 5;
      staticDCode[n] = static_cast<std::uint16_t>(reverseBits(static_cast<unsigned>(n), 5));
    }
  }
};

const Tables &tables() {
  static const Tables t;
  return t;
}

inline unsigned distanceCode(const Tables &t, unsigned dist) {
  return dist < 256 ? t.distCode[dist] : t.distCode[256 + (dist >> 7)];
}

// The hash of the string at p: 15 bits, shift 5, so only p..p+2 count.
inline unsigned hashAt(const std::uint8_t *p) {
  return ((static_cast<unsigned>(p[0]) << 10) ^ (static_cast<unsigned>(p[1]) << 5) ^ p[2]) &
         kHashMask;
}

inline std::uint16_t load16(const std::uint8_t *p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline std::uint64_t load64(const std::uint8_t *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Index of the first differing byte of two little-endian loads (x != 0).
inline unsigned firstDiff(std::uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<unsigned>(__builtin_clzll(x)) >> 3;
#else
  return static_cast<unsigned>(__builtin_ctzll(x)) >> 3;
#endif
}

// Length of the common prefix of scan and match, from byte 2 (bytes 0 and 1
// are checked by the caller and byte 2 follows from the equal hash), at most
// kMaxMatch. Reads bytes 2..257 only, like zlib's loop.
inline int matchLength(const std::uint8_t *scan, const std::uint8_t *match) {
#if defined(__SSE2__)
  // Sixteen loads of 16 bytes cover bytes 2..257 exactly.
  static_assert(2 + 16 * 16 == kMaxMatch, "the loads cover a whole match");
  for (unsigned off = 2; off < kMaxMatch; off += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(scan + off));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(match + off));
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xffff;
    if (differ != 0) return static_cast<int>(off + static_cast<unsigned>(__builtin_ctz(differ)));
  }
#else
  for (unsigned off = 2; off < kMaxMatch; off += 8) {
    const std::uint64_t x = load64(scan + off) ^ load64(match + off);
    if (x != 0) return static_cast<int>(off + firstDiff(x));
  }
#endif
  return static_cast<int>(kMaxMatch);
}

// What differs between the literal/length, distance and code length trees.
struct TreeKind {
  const std::uint16_t *staticLen;  // null for the code length tree
  const int *extraBits;
  int extraBase;
  int elems;
  int maxLength;
};

// One Huffman tree. len is 16 bits wide for the 0xffff guard the run-length
// scan places after the last code.
struct Tree {
  std::uint16_t freq[kHeapSize];
  std::uint16_t len[kHeapSize];
  std::uint16_t dad[kHeapSize];
  std::uint16_t code[kHeapSize];
  int maxCode = 0;
};

// Bits appended LSB first into a pre-sized buffer.
struct BitSink {
  std::uint8_t *p;
  std::uint64_t buf;
  int count;

  // value < 2^len, len <= 16.
  inline void put(unsigned value, int len) {
    buf |= static_cast<std::uint64_t>(value) << count;
    count += len;
    if (count >= 32) {
      p[0] = static_cast<std::uint8_t>(buf);
      p[1] = static_cast<std::uint8_t>(buf >> 8);
      p[2] = static_cast<std::uint8_t>(buf >> 16);
      p[3] = static_cast<std::uint8_t>(buf >> 24);
      p += 4;
      buf >>= 32;
      count -= 32;
    }
  }
  // Pads to a byte boundary with zero bits.
  void align() {
    while (count > 0) {
      *p++ = static_cast<std::uint8_t>(buf);
      buf >>= 8;
      count -= 8;
    }
    buf = 0;
    count = 0;
  }
  // Moves the whole bytes out of buf, keeping at most 7 bits.
  void flushBytes() {
    while (count >= 8) {
      *p++ = static_cast<std::uint8_t>(buf);
      buf >>= 8;
      count -= 8;
    }
  }
};

}  // namespace

struct Deflater::State {
  // LZ77. The window has slack after its end for 8-byte reads.
  std::vector<std::uint8_t> window = std::vector<std::uint8_t>(kWindowSize + 16, 0);
  std::vector<std::uint16_t> prev = std::vector<std::uint16_t>(kWSize, 0);
  std::vector<std::uint16_t> head = std::vector<std::uint16_t>(kHashSize, 0);
  unsigned strstart = 0;
  unsigned lookahead = 0;
  unsigned matchStart = 0;
  unsigned matchLength = kMinMatch - 1;
  bool matchAvailable = false;
  long blockStart = 0;  // negative once the block's start has slid out
  unsigned highWater = 0;
  const std::uint8_t *in = nullptr;
  std::size_t avail = 0;

  // Symbols of the current block: distance << 8 | (length - 3), or a literal.
  std::vector<std::uint32_t> syms = std::vector<std::uint32_t>(kSymEnd);
  unsigned symNext = 0;

  // Huffman trees.
  Tree ltree, dtree, bltree;
  std::uint16_t blCount[kMaxBits + 1] = {};
  int heap[kHeapSize] = {};
  int heapLen = 0;
  int heapMax = 0;
  std::uint8_t depth[kHeapSize] = {};
  std::uint64_t optLen = 0;     // bits of the block with dynamic trees
  std::uint64_t staticLen = 0;  // bits of the block with the fixed trees

  // Output.
  std::vector<std::uint8_t> out;
  std::size_t outLen = 0;
  std::uint64_t bitBuf = 0;
  int bitCount = 0;

  Format format = Format::Raw;
  std::uint32_t adler = 1;
  bool headerDone = false;
  bool finished = false;

  State() { initBlock(); }

  void initBlock() {
    for (int n = 0; n < kLCodes; ++n) ltree.freq[n] = 0;
    for (int n = 0; n < kDCodes; ++n) dtree.freq[n] = 0;
    for (int n = 0; n < kBLCodes; ++n) bltree.freq[n] = 0;
    ltree.freq[kEndBlock] = 1;
    optLen = staticLen = 0;
    symNext = 0;
  }

  BitSink sink(std::size_t room) {
    if (out.size() < outLen + room) out.resize(outLen + room + (out.size() >> 1));
    return BitSink{out.data() + outLen, bitBuf, bitCount};
  }
  void release(const BitSink &b) {
    outLen = static_cast<std::size_t>(b.p - out.data());
    bitBuf = b.buf;
    bitCount = b.count;
  }

  void slideHash();
  void fillWindow();
  void run(bool finishing);
  void flushBlock(bool last);

  bool smaller(const Tree &t, int n, int m) const {
    return t.freq[n] < t.freq[m] || (t.freq[n] == t.freq[m] && depth[n] <= depth[m]);
  }
  void downHeap(const Tree &t, int k);
  void lengths(Tree &t, const TreeKind &kind);
  void buildTree(Tree &t, const TreeKind &kind);
  void scanTree(Tree &t, int maxCode);
  void sendTree(BitSink &b, const Tree &t, int maxCode);
  int buildBLTree();
  void compressBlock(BitSink &b, const std::uint16_t *lcode, const std::uint16_t *llen,
                     const std::uint16_t *dcode, const std::uint16_t *dlen);
};

namespace {

// Inserts the strings at a..b (inclusive; bytes a..b+2 are data) into the
// hash chains, as zlib's one-by-one insertion would leave them.
inline void insertStrings(const std::uint8_t *w, std::uint16_t *prev, std::uint16_t *head,
                          unsigned a, unsigned b) {
  while (a <= b) {
    const std::uint8_t c = w[a];
    if (w[a + 1] != c || w[a + 2] != c) {
      const unsigned h = hashAt(w + a);
      prev[a & kWMask] = head[h];
      head[h] = static_cast<std::uint16_t>(a);
      ++a;
      continue;
    }
    // A run of c: every string in it has the same hash, so each links to the
    // one before it and the head ends at the last.
    const unsigned limit = b + 2;  // last byte that may be read
    unsigned e = a + 2;            // last byte known to equal c
    const std::uint64_t pattern = 0x0101010101010101ull * c;
    for (;;) {
      if (e + 8 <= limit) {
        const std::uint64_t x = load64(w + e + 1) ^ pattern;
        if (x == 0) {
          e += 8;
          continue;
        }
        e += firstDiff(x);
        break;
      }
      while (e < limit && w[e + 1] == c) ++e;
      break;
    }
    const unsigned last = std::min(b, e - 2);
    const unsigned h = hashAt(w + a);
    prev[a & kWMask] = head[h];
    // prev[p & kWMask] = p - 1 for p in a+1..last, in at most two pieces,
    // four 16-bit lanes per store (no lane overflows: positions < 65536).
    unsigned p = a + 1;
    while (p <= last) {
      const unsigned pieceEnd = std::min(last, p | kWMask);
      std::uint16_t *dst = prev + (p & kWMask);
      const unsigned n = pieceEnd - p + 1;
      const std::uint64_t first = p - 1;
      unsigned i = 0;
#if defined(__SSE2__)
      {
        const auto f = static_cast<short>(first);
        __m128i v = _mm_setr_epi16(f, static_cast<short>(f + 1), static_cast<short>(f + 2),
                                   static_cast<short>(f + 3), static_cast<short>(f + 4),
                                   static_cast<short>(f + 5), static_cast<short>(f + 6),
                                   static_cast<short>(f + 7));
        const __m128i step = _mm_set1_epi16(8);
        for (; i + 8 <= n; i += 8) {
          _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
          v = _mm_add_epi16(v, step);
        }
      }
#endif
      std::uint64_t lanes = (first + i) | (first + i + 1) << 16 | (first + i + 2) << 32 |
                            (first + i + 3) << 48;
      for (; i + 4 <= n; i += 4) {
        std::memcpy(dst + i, &lanes, 8);
        lanes += 0x0004000400040004ull;
      }
      for (; i < n; ++i) dst[i] = static_cast<std::uint16_t>(first + i);
      p = pieceEnd + 1;
    }
    head[h] = static_cast<std::uint16_t>(last);
    a = last + 1;
  }
}

// zlib's longest_match: the longest match for the string at strstart along
// the chain from curMatch, longer than prevLength, capped at the lookahead.
// Sets matchStart when it finds one.
inline unsigned longestMatch(const std::uint8_t *w, const std::uint16_t *prev,
                             unsigned strstart, unsigned curMatch, unsigned prevLength,
                             unsigned lookahead, unsigned &matchStart) {
  unsigned chain = kMaxChain;
  const std::uint8_t *scan = w + strstart;
  int bestLen = static_cast<int>(prevLength);
  int nice = kNiceMatch;
  const unsigned limit = strstart > kMaxDist ? strstart - kMaxDist : 0;
  // A candidate must agree on bytes bestLen-1 and bestLen (else it is no
  // longer) and on bytes 0 and 1: two 2-byte compares.
  std::uint16_t scanEnd = load16(scan + bestLen - 1);
  const std::uint16_t scanStart = load16(scan);
  if (prevLength >= kGoodMatch) chain >>= 2;
  if (static_cast<unsigned>(nice) > lookahead) nice = static_cast<int>(lookahead);
  do {
    const std::uint8_t *match = w + curMatch;
    if (load16(match + bestLen - 1) != scanEnd || load16(match) != scanStart) continue;
    const int len = matchLength(scan, match);
    if (len > bestLen) {
      matchStart = curMatch;
      bestLen = len;
      if (len >= nice) break;
      scanEnd = load16(scan + bestLen - 1);
    }
  } while ((curMatch = prev[curMatch & kWMask]) > limit && --chain != 0);
  return static_cast<unsigned>(bestLen) <= lookahead ? static_cast<unsigned>(bestLen) : lookahead;
}

}  // namespace

// Positions move down by kWSize; those that fall off become 0, the chain end.
// A position keeps its low 15 bits when its top bit is set and is cleared
// otherwise: branch-free with a fixed count, so the compiler vectorizes it.
namespace {

inline void slideLoop(std::uint16_t *__restrict p) {
  for (std::size_t i = 0; i < 0x8000; ++i) {
    const std::uint16_t m = p[i];
    p[i] = static_cast<std::uint16_t>(m & -(m >> 15) & 0x7fff);
  }
}

// Wider vectors where the processor has them: the slide runs once per 32 KB
// of input over 128 KB of tables. Chosen at the first call (not by an ifunc,
// which runs before sanitizers are set up).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void slideTableAvx2(std::uint16_t *__restrict p) { slideLoop(p); }
#endif

void slideTable(std::uint16_t *__restrict p) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    slideTableAvx2(p);
    return;
  }
#endif
  slideLoop(p);
}

}  // namespace

void Deflater::State::slideHash() {
  static_assert(kWSize == 0x8000 && kHashSize == 0x8000, "the slide assumes 32K entries");
  slideTable(head.data());
  slideTable(prev.data());
}

// zlib's fill_window: slides when the window is nearly used up, then reads as
// much as fits, repeating while the lookahead is short and input remains.
void Deflater::State::fillWindow() {
  std::uint8_t *w = window.data();
  do {
    unsigned more = kWindowSize - lookahead - strstart;
    if (strstart >= kWSize + kMaxDist) {
      std::memcpy(w, w + kWSize, kWSize - more);
      matchStart -= kWSize;
      strstart -= kWSize;
      blockStart -= static_cast<long>(kWSize);
      slideHash();
      more += kWSize;
    }
    if (avail == 0) break;
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(avail, more));
    std::memcpy(w + strstart + lookahead, in, n);
    if (format == Format::Zlib) adler = adler32(adler, in, n);
    in += n;
    avail -= n;
    lookahead += n;
  } while (lookahead < kMinLookahead && avail != 0);

  // Bytes just past the data that were never written are zeroed, as the
  // match search reads up to kMaxMatch bytes ahead whatever the lookahead.
  if (highWater < kWindowSize) {
    const unsigned curr = strstart + lookahead;
    if (highWater < curr) {
      const unsigned init = std::min(kWindowSize - curr, kWinInit);
      std::memset(w + curr, 0, init);
      highWater = curr + init;
    } else if (highWater < curr + kWinInit) {
      const unsigned init = std::min(curr + kWinInit - highWater, kWindowSize - highWater);
      std::memset(w + highWater, 0, init);
      highWater += init;
    }
  }
}

// zlib's deflate_slow. Without finishing it stops when the lookahead runs
// short (the next write continues); finishing, it drains the window and
// writes the last block.
void Deflater::State::run(bool finishing) {
  const Tables &tab = tables();
  std::uint8_t *const w = window.data();
  std::uint16_t *const pv = prev.data();
  std::uint16_t *const hd = head.data();
  std::uint32_t *const sy = syms.data();
  std::uint16_t *const lfreq = ltree.freq;
  std::uint16_t *const dfreq = dtree.freq;

  unsigned s = strstart, la = lookahead, ms = matchStart, ml = matchLength;
  bool available = matchAvailable;
  unsigned nsym = symNext;
  auto save = [&] {
    strstart = s;
    lookahead = la;
    matchStart = ms;
    matchLength = ml;
    matchAvailable = available;
    symNext = nsym;
  };
  auto load = [&] {
    s = strstart;
    la = lookahead;
    ms = matchStart;
  };

  for (;;) {
    if (la < kMinLookahead) {
      save();
      fillWindow();
      load();
      if (la < kMinLookahead && !finishing) {
        save();
        return;
      }
      if (la == 0) break;
    }

    unsigned hashHead = 0;
    if (la >= kMinMatch) {
      const unsigned h = hashAt(w + s);
      hashHead = hd[h];
      pv[s & kWMask] = static_cast<std::uint16_t>(hashHead);
      hd[h] = static_cast<std::uint16_t>(s);
    }

    const unsigned prevLength = ml;
    const unsigned prevMatch = ms;
    ml = kMinMatch - 1;
    if (hashHead != 0 && prevLength < kMaxLazy && s - hashHead <= kMaxDist) {
      ml = longestMatch(w, pv, s, hashHead, prevLength, la, ms);
      // Z_FILTERED: short matches become literals (this also covers the
      // rule for far matches of length 3).
      if (ml <= kTooShort) ml = kMinMatch - 1;
    }

    if (prevLength >= kMinMatch && ml <= prevLength) {
      // The previous match wins: emit it and hash the strings it covers.
      const unsigned maxInsert = s + la - kMinMatch;
      const unsigned dist = s - 1 - prevMatch;
      const unsigned lc = prevLength - kMinMatch;
      sy[nsym++] = (dist << 8) | lc;
      ++lfreq[tab.lengthCode[lc] + kLiterals + 1];
      ++dfreq[distanceCode(tab, dist - 1)];
      const bool full = nsym == kSymEnd;
      la -= prevLength - 1;
      const unsigned last = std::min(s + prevLength - 2, maxInsert);
      if (s + 1 <= last) insertStrings(w, pv, hd, s + 1, last);
      s += prevLength - 1;
      available = false;
      ml = kMinMatch - 1;
      if (full) {
        save();
        flushBlock(false);
        nsym = symNext;
      }
    } else if (available) {
      const unsigned c = w[s - 1];
      sy[nsym++] = c;
      ++lfreq[c];
      if (nsym == kSymEnd) {
        save();
        flushBlock(false);
        nsym = symNext;
      }
      ++s;
      --la;
    } else {
      available = true;
      ++s;
      --la;
    }
  }

  if (available) {
    const unsigned c = w[s - 1];
    sy[nsym++] = c;
    ++lfreq[c];
    available = false;
  }
  save();
  flushBlock(true);
}

void Deflater::State::downHeap(const Tree &t, int k) {
  const int v = heap[k];
  int j = k << 1;
  while (j <= heapLen) {
    if (j < heapLen && smaller(t, heap[j + 1], heap[j])) ++j;
    if (smaller(t, v, heap[j])) break;
    heap[k] = heap[j];
    k = j;
    j <<= 1;
  }
  heap[k] = v;
}

// Code lengths from the finished tree, limited to kind.maxLength the way zlib
// limits them, adding the block's cost to optLen and staticLen.
void Deflater::State::lengths(Tree &t, const TreeKind &kind) {
  const int maxCode = t.maxCode;
  for (int bits = 0; bits <= kMaxBits; ++bits) blCount[bits] = 0;
  t.len[heap[heapMax]] = 0;  // the root
  int overflow = 0;
  int h;
  for (h = heapMax + 1; h < kHeapSize; ++h) {
    const int n = heap[h];
    int bits = t.len[t.dad[n]] + 1;
    if (bits > kind.maxLength) {
      bits = kind.maxLength;
      ++overflow;
    }
    t.len[n] = static_cast<std::uint16_t>(bits);
    if (n > maxCode) continue;  // an inner node
    ++blCount[bits];
    const int xbits = n >= kind.extraBase ? kind.extraBits[n - kind.extraBase] : 0;
    const std::uint64_t f = t.freq[n];
    optLen += f * static_cast<unsigned>(bits + xbits);
    if (kind.staticLen) staticLen += f * static_cast<unsigned>(kind.staticLen[n] + xbits);
  }
  if (overflow == 0) return;

  // Too long codes: move leaves down from the deepest level that can take
  // them, then hand out the lengths again in order of frequency.
  do {
    int bits = kind.maxLength - 1;
    while (blCount[bits] == 0) --bits;
    --blCount[bits];
    blCount[bits + 1] = static_cast<std::uint16_t>(blCount[bits + 1] + 2);
    --blCount[kind.maxLength];
    overflow -= 2;
  } while (overflow > 0);
  for (int bits = kind.maxLength; bits != 0; --bits) {
    int n = blCount[bits];
    while (n != 0) {
      const int m = heap[--h];
      if (m > maxCode) continue;
      if (t.len[m] != static_cast<unsigned>(bits)) {
        optLen += (static_cast<std::uint64_t>(bits) - t.len[m]) * t.freq[m];
        t.len[m] = static_cast<std::uint16_t>(bits);
      }
      --n;
    }
  }
}

// zlib's build_tree: the heap order and tie-breaks decide the lengths, so
// they follow it exactly.
void Deflater::State::buildTree(Tree &t, const TreeKind &kind) {
  int maxCode = -1;
  heapLen = 0;
  heapMax = kHeapSize;
  for (int n = 0; n < kind.elems; ++n) {
    if (t.freq[n] != 0) {
      heap[++heapLen] = maxCode = n;
      depth[n] = 0;
    } else {
      t.len[n] = 0;
    }
  }
  // At least two codes, so that every code has at least one bit.
  while (heapLen < 2) {
    const int node = heap[++heapLen] = (maxCode < 2 ? ++maxCode : 0);
    t.freq[node] = 1;
    depth[node] = 0;
    --optLen;
    if (kind.staticLen) staticLen -= kind.staticLen[node];
  }
  t.maxCode = maxCode;
  for (int n = heapLen / 2; n >= 1; --n) downHeap(t, n);

  int node = kind.elems;
  do {
    const int n = heap[1];
    heap[1] = heap[heapLen--];
    downHeap(t, 1);
    const int m = heap[1];
    heap[--heapMax] = n;
    heap[--heapMax] = m;
    t.freq[node] = static_cast<std::uint16_t>(t.freq[n] + t.freq[m]);
    depth[node] = static_cast<std::uint8_t>(std::max(depth[n], depth[m]) + 1);
    t.dad[n] = t.dad[m] = static_cast<std::uint16_t>(node);
    heap[1] = node++;
    downHeap(t, 1);
  } while (heapLen >= 2);
  heap[--heapMax] = heap[1];

  lengths(t, kind);
  makeCodes(t.code, t.len, maxCode, blCount);
}

namespace {

// zlib's run-length coding of a tree's code lengths: emit(symbol, extra,
// extraBits) for each code length code in order. len[maxCode + 1] must hold
// the guard.
template <typename Emit>
void walkLengths(const std::uint16_t *len, int maxCode, Emit emit) {
  int prevlen = -1;
  int nextlen = len[0];
  int count = 0;
  int maxCount = 7;
  int minCount = 4;
  if (nextlen == 0) maxCount = 138, minCount = 3;
  for (int n = 0; n <= maxCode; ++n) {
    const int curlen = nextlen;
    nextlen = len[n + 1];
    if (++count < maxCount && curlen == nextlen) continue;
    if (count < minCount) {
      do emit(curlen, 0u, 0);
      while (--count != 0);
    } else if (curlen != 0) {
      if (curlen != prevlen) {
        emit(curlen, 0u, 0);
        --count;
      }
      emit(kRep3To6, static_cast<unsigned>(count - 3), 2);
    } else if (count <= 10) {
      emit(kRepZero3To10, static_cast<unsigned>(count - 3), 3);
    } else {
      emit(kRepZero11To138, static_cast<unsigned>(count - 11), 7);
    }
    count = 0;
    prevlen = curlen;
    if (nextlen == 0) {
      maxCount = 138, minCount = 3;
    } else if (curlen == nextlen) {
      maxCount = 6, minCount = 3;
    } else {
      maxCount = 7, minCount = 4;
    }
  }
}

}  // namespace

// Counts the code length codes needed to send t's lengths.
void Deflater::State::scanTree(Tree &t, int maxCode) {
  t.len[maxCode + 1] = 0xffff;  // guard
  walkLengths(t.len, maxCode, [this](int symbol, unsigned, int) { ++bltree.freq[symbol]; });
}

// Sends t's lengths with the code length codes.
void Deflater::State::sendTree(BitSink &b, const Tree &t, int maxCode) {
  const std::uint16_t *bc = bltree.code;
  const std::uint16_t *bl = bltree.len;
  walkLengths(t.len, maxCode, [&](int symbol, unsigned extra, int extraBits) {
    b.put(bc[symbol], bl[symbol]);
    if (extraBits > 0) b.put(extra, extraBits);
  });
}

// The code length tree; returns the index in kBLOrder of the last length
// code to send (at least 3).
int Deflater::State::buildBLTree() {
  scanTree(ltree, ltree.maxCode);
  scanTree(dtree, dtree.maxCode);
  static const TreeKind blKind{nullptr, kExtraBLBits, 0, kBLCodes, kMaxBLBits};
  buildTree(bltree, blKind);
  int maxIndex;
  for (maxIndex = kBLCodes - 1; maxIndex >= 3; --maxIndex)
    if (bltree.len[kBLOrder[maxIndex]] != 0) break;
  optLen += 3 * (static_cast<std::uint64_t>(maxIndex) + 1) + 5 + 5 + 4;
  return maxIndex;
}

void Deflater::State::compressBlock(BitSink &b, const std::uint16_t *lcode,
                                    const std::uint16_t *llen, const std::uint16_t *dcode,
                                    const std::uint16_t *dlen) {
  const Tables &tab = tables();
  const std::uint32_t *sy = syms.data();
  for (unsigned i = 0; i < symNext; ++i) {
    const std::uint32_t sym = sy[i];
    unsigned dist = sym >> 8;
    unsigned lc = sym & 0xff;
    if (dist == 0) {
      b.put(lcode[lc], llen[lc]);
      continue;
    }
    unsigned code = tab.lengthCode[lc];
    b.put(lcode[code + kLiterals + 1], llen[code + kLiterals + 1]);
    int extra = kExtraLBits[code];
    if (extra != 0) b.put(lc - static_cast<unsigned>(tab.baseLength[code]), extra);
    --dist;
    code = distanceCode(tab, dist);
    b.put(dcode[code], dlen[code]);
    extra = kExtraDBits[code];
    if (extra != 0) b.put(dist - static_cast<unsigned>(tab.baseDist[code]), extra);
  }
  b.put(lcode[kEndBlock], llen[kEndBlock]);
}

// zlib's _tr_flush_block: a stored, fixed or dynamic block, whichever its
// estimates call smallest (stored only while the block is still in the window).
void Deflater::State::flushBlock(bool last) {
  const Tables &tab = tables();
  const std::uint8_t *buf = blockStart >= 0 ? window.data() + blockStart : nullptr;
  const std::uint64_t storedLen = static_cast<std::uint64_t>(static_cast<long>(strstart) - blockStart);

  static const TreeKind lKind{tables().staticLLen, kExtraLBits, kLiterals + 1, kLCodes, kMaxBits};
  static const TreeKind dKind{tables().staticDLen, kExtraDBits, 0, kDCodes, kMaxBits};
  buildTree(ltree, lKind);
  buildTree(dtree, dKind);
  const int maxBLIndex = buildBLTree();
  std::uint64_t optLenb = (optLen + 3 + 7) >> 3;
  const std::uint64_t staticLenb = (staticLen + 3 + 7) >> 3;
  if (staticLenb <= optLenb) optLenb = staticLenb;

  // Room: a stored copy (at most the window), or at most 6 bytes per symbol
  // plus the trees.
  BitSink b = sink((buf ? storedLen : 0) + 6u * symNext + 2048);
  if (storedLen + 4 <= optLenb && buf != nullptr) {
    b.put(last ? 1u : 0u, 3);
    b.align();
    const unsigned len = static_cast<unsigned>(storedLen) & 0xffff;
    const unsigned nlen = ~len & 0xffff;
    *b.p++ = static_cast<std::uint8_t>(len);
    *b.p++ = static_cast<std::uint8_t>(len >> 8);
    *b.p++ = static_cast<std::uint8_t>(nlen);
    *b.p++ = static_cast<std::uint8_t>(nlen >> 8);
    std::memcpy(b.p, buf, storedLen);
    b.p += storedLen;
  } else if (staticLenb == optLenb) {
    b.put((1u << 1) + (last ? 1u : 0u), 3);
    compressBlock(b, tab.staticLCode, tab.staticLLen, tab.staticDCode, tab.staticDLen);
  } else {
    b.put((2u << 1) + (last ? 1u : 0u), 3);
    const int lcodes = ltree.maxCode + 1;
    const int dcodes = dtree.maxCode + 1;
    const int blcodes = maxBLIndex + 1;
    b.put(static_cast<unsigned>(lcodes - 257), 5);
    b.put(static_cast<unsigned>(dcodes - 1), 5);
    b.put(static_cast<unsigned>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) b.put(bltree.len[kBLOrder[rank]], 3);
    sendTree(b, ltree, lcodes - 1);
    sendTree(b, dtree, dcodes - 1);
    compressBlock(b, ltree.code, ltree.len, dtree.code, dtree.len);
  }
  initBlock();
  if (last) b.align();
  release(b);
  blockStart = static_cast<long>(strstart);
}

Deflater::Deflater(Format format) : s_(new State) { s_->format = format; }

Deflater::~Deflater() = default;

void Deflater::write(const unsigned char *data, std::size_t n) {
  State &s = *s_;
  if (s.finished) throw std::logic_error("Deflater::write after finish");
  if (n == 0) return;
  s.in = data;
  s.avail = n;
  s.run(false);
  s.in = nullptr;
}

void Deflater::finish() {
  State &s = *s_;
  if (s.finished) throw std::logic_error("Deflater::finish called twice");
  s.avail = 0;
  s.run(true);
  s.finished = true;
  if (s.format == Format::Zlib) {
    BitSink b = s.sink(4);
    for (int shift = 24; shift >= 0; shift -= 8) *b.p++ = static_cast<std::uint8_t>(s.adler >> shift);
    s.release(b);
  }
}

void Deflater::takeOutput(std::vector<unsigned char> &out) {
  State &s = *s_;
  if (s.format == Format::Zlib && !s.headerDone) {
    // deflateInit2 with windowBits 15, level 6: CMF 0x78, FLG 0x9C.
    out.push_back(0x78);
    out.push_back(0x9c);
    s.headerDone = true;
  }
  BitSink b = s.sink(8);
  b.flushBytes();
  s.release(b);
  out.insert(out.end(), s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(s.outLen));
  s.outLen = 0;
}

std::uint32_t adler32(std::uint32_t adler, const unsigned char *data, std::size_t n) {
  constexpr std::uint64_t kBase = 65521;  // largest prime below 2^16
  std::uint64_t a = adler & 0xffff, b = adler >> 16;
  // Blocks that keep the 32-bit lanes below from overflowing; the sums are
  // reduced once per block.
  constexpr std::size_t kBlock = 1 << 16;
  while (n > 0) {
    const std::size_t blk = std::min(n, kBlock);
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: b gains 16 a (a as before the bytes) plus the bytes
    // weighted 16..1; the running a of each step is kept as a prefix sum.
    const std::size_t chunks = blk / 16;
    if (chunks > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i wLo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i wHi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i s1 = zero, prefix = zero, weighted = zero;
      for (std::size_t c = 0; c < chunks; ++c) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + c * 16));
        prefix = _mm_add_epi64(prefix, s1);
        s1 = _mm_add_epi64(s1, _mm_sad_epu8(x, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), wLo));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), wHi));
      }
      std::uint64_t l1[2], lp[2];
      std::uint32_t lw[4];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(l1), s1);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(lp), prefix);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(lw), weighted);
      b += 16 * (chunks * a + lp[0] + lp[1]) + lw[0] + lw[1] + lw[2] + lw[3];
      a += l1[0] + l1[1];
      i = chunks * 16;
    }
#endif
    for (; i < blk; ++i) {
      a += data[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
    data += blk;
    n -= blk;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}

}  // namespace fenkchart
