#include "PngStream.h"

#include <zlib.h>

#include "Deflate.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenkchart {

namespace {

constexpr std::size_t kChunkBytes = 8192;  // libpng's IDAT size

void putBE32(unsigned char *p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

namespace {

// One pixel's bytes, premultiplication undone.
inline void pixelBytes(std::uint32_t p, unsigned char *d) {
  const unsigned a = p >> 24;
  unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  if (a != 0 && a != 255) {
    r = (r * 255 + a / 2) / a;
    g = (g * 255 + a / 2) / a;
    b = (b * 255 + a / 2) / a;
  }
  d[0] = static_cast<unsigned char>(r);
  d[1] = static_cast<unsigned char>(g);
  d[2] = static_cast<unsigned char>(b);
  d[3] = static_cast<unsigned char>(a);
}

template <bool withAlpha>
void convertRow(const std::uint32_t *src, int width, unsigned char *d) {
  constexpr int ch = withAlpha ? 4 : 3;
  unsigned char px[4];
  for (int x = 0; x < width; ++x, d += ch) {
    pixelBytes(src[x], px);
    std::memcpy(d, px, ch);
  }
}

// The "up" filter straight from two rows of ARGB words: equal pixels (most of
// a chart) give zeros without being converted, sixteen or four at a time.
template <bool withAlpha>
void filterArgbRow(const std::uint32_t *cur, const std::uint32_t *above, int width,
                   unsigned char *d) {
  constexpr int ch = withAlpha ? 4 : 3;
  int x = 0;
  while (x < width) {
#if defined(__SSE2__)
    if (x + 16 <= width) {  // sixteen equal pixels: the common case
      __m128i eq = _mm_set1_epi32(-1);
      for (int j = 0; j < 16; j += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + x + j));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + x + j));
        eq = _mm_and_si128(eq, _mm_cmpeq_epi32(c, a));
      }
      if (_mm_movemask_epi8(eq) == 0xffff) {
        std::memset(d, 0, 16 * ch);
        d += 16 * ch;
        x += 16;
        continue;
      }
    }
    if (x + 4 <= width) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + x));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, a)) == 0xffff) {
        std::memset(d, 0, 4 * ch);
        d += 4 * ch;
        x += 4;
        continue;
      }
    }
#endif
    if (cur[x] == above[x]) {
      std::memset(d, 0, ch);
    } else {
      unsigned char pc[4], pa[4];
      pixelBytes(cur[x], pc);
      pixelBytes(above[x], pa);
      for (int i = 0; i < ch; ++i) d[i] = static_cast<unsigned char>(pc[i] - pa[i]);
    }
    d += ch;
    ++x;
  }
}

}  // namespace

void argbToBytes(const std::uint32_t *pixels, int width, bool rgba, unsigned char *out) {
  if (rgba)
    convertRow<true>(pixels, width, out);
  else
    convertRow<false>(pixels, width, out);
}

bool PngStream::handles(int width, int height) {
  // Rows of 3 bytes per pixel plus the filter byte: RGBA only makes it larger.
  return width > 0 && height > 0 &&
         (static_cast<std::uint64_t>(width) * 3 + 1) * static_cast<std::uint64_t>(height) > 16384;
}

PngStream::PngStream(std::FILE *f, int width, int height, bool rgba)
    : f_(f),
      width_(width),
      height_(height),
      rgba_(rgba),
      rowBytes_(static_cast<std::size_t>(width) * (rgba ? 4 : 3)),
      filtered_(rowBytes_ + 1),
      z_(new Deflater(Deflater::Format::Zlib)) {
  filtered_[0] = 2;  // "up" on every row, the first included
  pending_.reserve(2 * 65536);
}

PngStream::~PngStream() = default;

bool PngStream::chunk(const char type[4], const unsigned char *data, std::size_t n) {
  unsigned char head[8];
  putBE32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (n > 0) crc = crc32(crc, data, static_cast<uInt>(n));
  unsigned char tail[4];
  putBE32(tail, static_cast<std::uint32_t>(crc));
  if (std::fwrite(head, 1, 8, f_) != 8 || (n > 0 && std::fwrite(data, 1, n, f_) != n) ||
      std::fwrite(tail, 1, 4, f_) != 4)
    ok_ = false;
  return ok_;
}

bool PngStream::begin() {
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (std::fwrite(signature, 1, 8, f_) != 8) return ok_ = false;
  unsigned char ihdr[13];
  putBE32(ihdr, static_cast<std::uint32_t>(width_));
  putBE32(ihdr + 4, static_cast<std::uint32_t>(height_));
  ihdr[8] = 8;                // bit depth
  ihdr[9] = rgba_ ? 6 : 2;    // colour type
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
  return chunk("IHDR", ihdr, sizeof ihdr);
}

bool PngStream::drain(bool all) {
  std::size_t at = 0;
  while (ok_ && pending_.size() - at >= kChunkBytes) {
    chunk("IDAT", pending_.data() + at, kChunkBytes);
    at += kChunkBytes;
  }
  if (ok_ && all && pending_.size() > at) {
    chunk("IDAT", pending_.data() + at, pending_.size() - at);
    at = pending_.size();
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return ok_;
}

bool PngStream::compress(const unsigned char *data, std::size_t n) {
  if (!ok_) return false;
  z_->write(data, n);
  z_->takeOutput(pending_);
  return drain(false);
}

bool PngStream::argbRow(const std::uint32_t *pixels, const std::uint32_t *above) {
  unsigned char *d = filtered_.data() + 1;
  if (!above)
    argbToBytes(pixels, width_, rgba_, d);  // the row above is zeros
  else if (rgba_)
    filterArgbRow<true>(pixels, above, width_, d);
  else
    filterArgbRow<false>(pixels, above, width_, d);
  return compress(filtered_.data(), filtered_.size());
}

bool PngStream::repeatRow() {
  if (zeroRow_.empty()) {
    zeroRow_.assign(rowBytes_ + 1, 0);
    zeroRow_[0] = 2;
  }
  return compress(zeroRow_.data(), zeroRow_.size());
}

bool PngStream::finish() {
  if (!ok_) return false;
  z_->finish();
  z_->takeOutput(pending_);
  if (!drain(true)) return false;
  return chunk("IEND", nullptr, 0);
}

}  // namespace fenkchart
