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
//
// Notes: ISA-L's level 1 and 2 body (isal_deflate_icf_body_hash_hist_*,
// 2.30 and later), when it starts a stream, files the stream's third byte in
// the hash table under a hash of a register that still holds the address of
// the stream's state, not of the data. The output stays valid, but a later
// match may then take another, equal copy, 2 bytes off, so the bytes
// followed the process's address randomisation. The body therefore never
// starts a stream: the first kHeadBytes go alone through the end-of-input
// path (asked by a sync flush), which hashes the data; they cost a block of
// their own, about 20 bytes.
class ZlibStream {
 public:
  // Level 1: on the engine's charts level 2 wrote files at most 0.5 % smaller
  // in no less time, with a 50 KB larger buffer.
  static constexpr int kLevel = 1;
  using Sink = std::function<bool(const unsigned char *data, std::size_t n)>;

  // stateAt: where the compressor's state lives (stateBytes() bytes, aligned
  // as malloc aligns), or null for one of its own. Tests move it about: the
  // bytes must not depend on where it lies.
  ZlibStream(std::size_t piece, Sink sink, void *stateAt = nullptr);
  ~ZlibStream();
  static std::size_t stateBytes();
  ZlibStream(const ZlibStream &) = delete;
  ZlibStream &operator=(const ZlibStream &) = delete;

  bool write(const unsigned char *data, std::size_t n);
  bool finish();

 private:
  // At most the tail the body leaves to the end-of-input path (16 bytes in
  // ISA-L 2.30, 288 before), at least the 4 bytes that path hashes.
  static constexpr std::size_t kHeadBytes = 8;
  enum class Step { More, Head, End };
  bool run(Step step);
  // The head has been compressed: a failed run stops the stream (ok_ false)
  // before any later call looks.
  bool headDone() const { return headFill_ == kHeadBytes; }

  std::unique_ptr<isal_zstream> ownState_;
  isal_zstream *z_;
  unsigned char head_[kHeadBytes];  // the stream's first bytes, until there are kHeadBytes
  std::size_t headFill_ = 0;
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
