// Sixteen bytes of a text table at a time: which of them are blanks, line
// feeds, word characters or not ASCII, as bit masks (bit i for byte i). The
// readers of large tables (the data file's token reader, the shell's table
// scanner) count fields with these at several bytes per cycle and go byte by
// byte only where a chunk needs it.
#ifndef FENK_ASCIICHUNK_H
#define FENK_ASCIICHUNK_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenk {

// Bytes per chunk.
constexpr int kChunkBytes = 16;

// AsciiChunk: the masks of one chunk of 16 bytes.
// Contract: blank marks ' ' and '\t' to '\r' (the "C" locale's white space,
// which is also every ASCII character that Unicode counts as a space);
// feed marks '\n' (also in blank); high marks the bytes of 0x80 and above,
// which belong to characters beyond ASCII; word marks ASCII letters, digits
// and '_'.
// Notes: SSE2 where the compiler offers it, otherwise a loop over the bytes
// with the same result.
struct AsciiChunk {
  unsigned blank = 0, feed = 0, high = 0;

  explicit AsciiChunk(const unsigned char *p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i fromTab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    // '\t'..'\r' is 0..4 after the subtraction, unsigned.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
    blank = unsigned(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))));
    feed = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    high = unsigned(_mm_movemask_epi8(v));
#else
    for (int i = 0; i < kChunkBytes; ++i) {
      const unsigned char c = p[i];
      blank |= unsigned(c == ' ' || (c >= '\t' && c <= '\r')) << i;
      feed |= unsigned(c == '\n') << i;
      high |= unsigned(c >= 0x80) << i;
    }
#endif
  }

  // The bytes that start a token: not blank, after a blank (or after the
  // chunk's start when the byte before it was one).
  unsigned tokenStarts(bool blankBefore) const {
    return ~blank & ((blank << 1) | unsigned(blankBefore)) & 0xFFFFu;
  }
  // Bits set in a 16-bit mask. Without a popcount instruction in the
  // baseline x86-64 set, __builtin_popcount is a library call per chunk.
  static int count(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return int((mask + (mask >> 8)) & 0x1Fu);
  }
  bool lastBlank() const { return (blank >> (kChunkBytes - 1)) & 1u; }

  // ASCII letters, digits and '_'.
  static unsigned wordMask(const unsigned char *p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    auto inRange = [&](const __m128i &x, char lo, char hi) {
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(lo));
      return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(char(hi - lo))), d);
    };
    const __m128i letter = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i digit = inRange(v, '0', '9');
    const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), under)));
#else
    unsigned m = 0;
    for (int i = 0; i < kChunkBytes; ++i) {
      const unsigned char c = p[i], l = c | 0x20;
      m |= unsigned((l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '_') << i;
    }
    return m;
#endif
  }
};

}  // namespace fenk

#endif
