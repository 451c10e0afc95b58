// The chart layer's PNG writer: 8-bit RGB or RGBA, the "up" filter on every
// row, the rows compressed as they come by ISA-L's streaming deflate, IDAT
// chunks of 8192 bytes. Rows go straight from cairo's ARGB words to the
// compressor, and a row equal to the one above costs no filtering at all.
// Memory: about 400 KB per image, whatever its size.
#ifndef FENK_PNGSTREAM_H
#define FENK_PNGSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

struct isal_zstream;

namespace fenkchart {

// What: a zlib stream (header, deflate data, Adler-32 trailer), the content
// of a PNG's IDAT chunks, compressed by ISA-L's isal_deflate at kLevel.
//
// Contract: write() pieces of any size, then finish() once. The compressed
// bytes go to the sink as they are made, in pieces of exactly `piece` bytes,
// then what is left (fewer bytes, never none) at finish(). A sink that answers false
// stops the stream: that call and every later one answer false. The bytes
// may differ from one processor to another (ISA-L picks its code at run
// time); what they inflate to may not.
//
// Implementation: ISA-L keeps a 32 KB window and its own input buffer, so
// the input may come in any chunking; about 90 KB of stream state, the
// level's buffer (ISAL_DEF_LVLx_DEFAULT) and the output piece.
class ZlibStream {
 public:
  // Level 1: on the engine's charts level 2 wrote files at most 0.5 % smaller
  // in no less time, with a 50 KB larger buffer.
  static constexpr int kLevel = 1;
  using Sink = std::function<bool(const unsigned char *data, std::size_t n)>;

  ZlibStream(std::size_t piece, Sink sink);
  ~ZlibStream();
  ZlibStream(const ZlibStream &) = delete;
  ZlibStream &operator=(const ZlibStream &) = delete;

  bool write(const unsigned char *data, std::size_t n);
  bool finish();

 private:
  bool run(bool last);

  std::unique_ptr<isal_zstream> z_;
  std::vector<unsigned char> levelBuf_;
  std::vector<unsigned char> out_;  // the piece being filled
  Sink sink_;
  bool ok_ = true;
  bool finished_ = false;
};

class PngStream {
 public:
  PngStream(std::FILE *f, int width, int height, bool rgba);
  ~PngStream();
  PngStream(const PngStream &) = delete;
  PngStream &operator=(const PngStream &) = delete;

  // Signature and header; then height rows, top to bottom; then finish().
  // Each answers false once a write has failed.
  bool begin();
  // One row of cairo's premultiplied ARGB words, filtered against the row
  // above in the same form (null for the first row).
  bool argbRow(const std::uint32_t *pixels, const std::uint32_t *above);
  // The row above, again.
  bool repeatRow();
  bool finish();

  // PNG's CRC-32 of n bytes, continuing from crc (0 for a new one).
  static std::uint32_t crc32(std::uint32_t crc, const unsigned char *data, std::size_t n);

 private:
  bool chunk(const char type[4], const unsigned char *data, std::size_t n);

  std::FILE *f_;
  int width_, height_;
  bool rgba_;
  std::size_t rowBytes_;
  std::vector<unsigned char> filtered_;  // filter byte, then the differences
  std::vector<unsigned char> zeroRow_;   // filter byte, then zeros: a repeated row (made at first use)
  ZlibStream z_;
  bool ok_ = true;
};

// Cairo's premultiplied ARGB words to PNG bytes: R, G, B (and A).
void argbToBytes(const std::uint32_t *pixels, int width, bool rgba, unsigned char *out);

}  // namespace fenkchart

#endif
