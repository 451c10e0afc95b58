#include "PngStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenkchart {

namespace {

constexpr std::size_t kChunkBytes = 8192;  // libpng's IDAT size
constexpr std::uint32_t kAdlerBase = 65521;

void putBE32(unsigned char *p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

std::uint32_t adler32Update(std::uint32_t adler, const unsigned char *data, std::size_t n) {
  std::uint64_t a = adler & 0xffff, b = adler >> 16;
  // Blocks small enough for the 32-bit lanes below; the sums are reduced
  // modulo the base once per block.
  constexpr std::size_t kBlock = 1 << 16;
  while (n > 0) {
    const std::size_t blk = std::min(n, kBlock);
    std::size_t i = 0;
#if defined(__SSE2__)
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
    a %= kAdlerBase;
    b %= kAdlerBase;
    data += blk;
    n -= blk;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}

// A raw deflate stream as libpng asks zlib for it.
struct PngStream::Compressor {
  z_stream zs{};
  bool ready = false;
  Compressor() { ready = deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK; }
  ~Compressor() {
    if (ready) deflateEnd(&zs);
  }
  bool run(const unsigned char *data, std::size_t n, std::vector<unsigned char> &out, bool finish) {
    if (!ready) return false;
    zs.next_in = const_cast<unsigned char *>(data);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
      const std::size_t had = out.size();
      out.resize(had + 65536);
      zs.next_out = out.data() + had;
      zs.avail_out = 65536;
      const int ret = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
      out.resize(had + 65536 - zs.avail_out);
      if (ret == Z_STREAM_END) return true;
      if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
      if (!finish && zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
  }
};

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
      prev_(rowBytes_, 0),
      filtered_(rowBytes_ + 1),
      z_(new Compressor) {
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
  if (!z_->ready || std::fwrite(signature, 1, 8, f_) != 8) return ok_ = false;
  unsigned char ihdr[13];
  putBE32(ihdr, static_cast<std::uint32_t>(width_));
  putBE32(ihdr + 4, static_cast<std::uint32_t>(height_));
  ihdr[8] = 8;                // bit depth
  ihdr[9] = rgba_ ? 6 : 2;    // colour type
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
  if (!chunk("IHDR", ihdr, sizeof ihdr)) return false;
  // zlib header: 32 KB window, deflate, level flag 2 (level 6), check bits.
  pending_.push_back(0x78);
  pending_.push_back(0x9c);
  return true;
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
  adler_ = adler32Update(adler_, data, n);
  if (!z_->run(data, n, pending_, false)) return ok_ = false;
  return drain(false);
}

namespace {

void subtractRow(const unsigned char *cur, const unsigned char *above, unsigned char *out,
                 std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(c, a));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<unsigned char>(cur[i] - above[i]);
}

}  // namespace

bool PngStream::row(const unsigned char *pixels) {
  subtractRow(pixels, prev_.data(), filtered_.data() + 1, rowBytes_);
  std::memcpy(prev_.data(), pixels, rowBytes_);
  return compress(filtered_.data(), filtered_.size());
}

bool PngStream::repeatRow() {
  if (!zeroRowReady_) {
    zeroRow_.assign(rowBytes_ + 1, 0);
    zeroRow_[0] = 2;
    zeroRowReady_ = true;
  }
  return compress(zeroRow_.data(), zeroRow_.size());
}

bool PngStream::finish() {
  if (!ok_) return false;
  if (!z_->run(nullptr, 0, pending_, true)) return ok_ = false;
  unsigned char check[4];
  putBE32(check, adler_);
  pending_.insert(pending_.end(), check, check + 4);
  if (!drain(true)) return false;
  return chunk("IEND", nullptr, 0);
}

}  // namespace fenkchart
