#include "PngStream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenkchart {

namespace {

// IDAT data per chunk: 12 bytes of chunk frame per 8 KB (0.15 %), and a
// reader's buffer need not be larger.
constexpr std::size_t kChunkBytes = 8192;

// The level's buffer, as ISA-L suggests it.
constexpr std::size_t kLevelBufBytes =
    ZlibStream::kLevel == 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL2_DEFAULT;
static_assert(ZlibStream::kLevel == 1 || ZlibStream::kLevel == 2, "ISA-L level 1 or 2");

// isal_deflate takes at most 4 GB a call.
constexpr std::size_t kMaxIn = std::size_t(1) << 30;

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

ZlibStream::ZlibStream(std::size_t piece, Sink sink, void *stateAt)
    : ownState_(stateAt ? nullptr : new isal_zstream()),
      z_(stateAt ? new (stateAt) isal_zstream() : ownState_.get()),
      levelBuf_(kLevelBufBytes),
      out_(piece),
      sink_(std::move(sink)) {
  isal_deflate_init(z_);
  z_->level = kLevel;
  z_->level_buf = levelBuf_.data();
  z_->level_buf_size = static_cast<std::uint32_t>(levelBuf_.size());
  z_->gzip_flag = IGZIP_ZLIB;
  z_->next_out = out_.data();
  z_->avail_out = static_cast<std::uint32_t>(out_.size());
}

ZlibStream::~ZlibStream() = default;

std::size_t ZlibStream::stateBytes() { return sizeof(isal_zstream); }

// Runs the compressor over the input given, handing each full piece to the
// sink, until the input is taken; with End, to the end of the stream and its
// last piece. The head's end of input is asked for the first call only:
// asked again, each call would add an empty block.
bool ZlibStream::run(Step step) {
  z_->end_of_stream = step == Step::End ? 1 : 0;
  z_->flush = step == Step::Head ? SYNC_FLUSH : NO_FLUSH;
  for (;;) {
    if (isal_deflate(z_) != COMP_OK) return ok_ = false;
    z_->flush = NO_FLUSH;
    if (z_->avail_out == 0) {
      if (!sink_(out_.data(), out_.size())) return ok_ = false;
      z_->next_out = out_.data();
      z_->avail_out = static_cast<std::uint32_t>(out_.size());
      continue;
    }
    if (step == Step::End ? z_->internal_state.state == ZSTATE_END : z_->avail_in == 0) break;
  }
  const std::size_t rest = out_.size() - z_->avail_out;
  if (step == Step::End && rest > 0 && !sink_(out_.data(), rest)) return ok_ = false;
  return true;
}

bool ZlibStream::write(const unsigned char *data, std::size_t n) {
  if (ok_ && finished_ && n > 0) ok_ = false;
  if (!ok_) return false;
  if (!headDone() && n > 0) {
    const std::size_t take = std::min(n, kHeadBytes - headFill_);
    std::memcpy(head_ + headFill_, data, take);
    headFill_ += take;
    data += take;
    n -= take;
    if (headFill_ < kHeadBytes) return true;
    z_->next_in = head_;
    z_->avail_in = static_cast<std::uint32_t>(kHeadBytes);
    if (!run(Step::Head)) return false;
  }
  while (ok_ && n > 0) {
    const std::size_t take = std::min(n, kMaxIn);
    z_->next_in = const_cast<unsigned char *>(data);  // only read
    z_->avail_in = static_cast<std::uint32_t>(take);
    if (!run(Step::More)) return false;
    data += take;
    n -= take;
  }
  return ok_;
}

bool ZlibStream::finish() {
  if (!ok_ || finished_) return ok_ = false;
  finished_ = true;
  // A stream shorter than its head is all end of input.
  z_->next_in = headDone() ? nullptr : head_;
  z_->avail_in = headDone() ? 0 : static_cast<std::uint32_t>(headFill_);
  return run(Step::End);
}

std::uint32_t PngStream::crc32(std::uint32_t crc, const unsigned char *data, std::size_t n) {
  while (n > 0) {
    const std::size_t take = std::min(n, kMaxIn);
    crc = crc32_gzip_refl(crc, data, take);
    data += take;
    n -= take;
  }
  return crc;
}

PngStream::PngStream(std::FILE *f, int width, int height, bool rgba)
    : f_(f),
      width_(width),
      height_(height),
      rgba_(rgba),
      rowBytes_(static_cast<std::size_t>(width) * (rgba ? 4 : 3)),
      filtered_(rowBytes_ + 1),
      z_(kChunkBytes, [this](const unsigned char *data, std::size_t n) {
        return chunk("IDAT", data, n);
      }) {
  filtered_[0] = 2;  // "up" on every row, the first included
}

PngStream::~PngStream() = default;

bool PngStream::chunk(const char type[4], const unsigned char *data, std::size_t n) {
  unsigned char head[8];
  putBE32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  std::uint32_t crc = crc32(0, head + 4, 4);
  if (n > 0) crc = crc32(crc, data, n);
  unsigned char tail[4];
  putBE32(tail, crc);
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

bool PngStream::argbRow(const std::uint32_t *pixels, const std::uint32_t *above) {
  if (!ok_) return false;
  unsigned char *d = filtered_.data() + 1;
  if (!above)
    argbToBytes(pixels, width_, rgba_, d);  // the row above is zeros
  else if (rgba_)
    filterArgbRow<true>(pixels, above, width_, d);
  else
    filterArgbRow<false>(pixels, above, width_, d);
  return ok_ = z_.write(filtered_.data(), filtered_.size());
}

bool PngStream::repeatRow() {
  if (!ok_) return false;
  if (zeroRow_.empty()) {
    zeroRow_.assign(rowBytes_ + 1, 0);
    zeroRow_[0] = 2;
  }
  return ok_ = z_.write(zeroRow_.data(), zeroRow_.size());
}

bool PngStream::finish() {
  if (!ok_ || !z_.finish()) return ok_ = false;
  return chunk("IEND", nullptr, 0);
}

}  // namespace fenkchart
