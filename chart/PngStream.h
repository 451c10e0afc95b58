// The chart layer's PNG writer: 8-bit RGB or RGBA, the "up" filter on every
// row, zlib level 6 with libpng's strategy for filtered images, IDAT chunks of
// 8192 bytes. The bytes are those libpng writes for the same settings; rows
// go straight from the drawing to the compressor without libpng's per-row
// copies, and a row equal to the one above costs no filtering at all.
#ifndef FENK_PNGSTREAM_H
#define FENK_PNGSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace fenkchart {

class Deflater;

class PngStream {
 public:
  // Whether this writer gives libpng's bytes for such an image: libpng
  // narrows the compression window for images of at most 16 KB of data.
  static bool handles(int width, int height);

  PngStream(std::FILE *f, int width, int height, bool rgba);
  ~PngStream();
  PngStream(const PngStream &) = delete;
  PngStream &operator=(const PngStream &) = delete;

  // Signature and header; then height rows, top to bottom; then finish().
  bool begin();
  // One row of cairo's premultiplied ARGB words, filtered against the row
  // above in the same form (null for the first row).
  bool argbRow(const std::uint32_t *pixels, const std::uint32_t *above);
  // The row above, again.
  bool repeatRow();
  bool finish();

 private:
  bool compress(const unsigned char *data, std::size_t n);
  bool drain(bool all);
  bool chunk(const char type[4], const unsigned char *data, std::size_t n);

  std::FILE *f_;
  int width_, height_;
  bool rgba_;
  std::size_t rowBytes_;
  std::vector<unsigned char> filtered_;  // filter byte, then the differences
  std::vector<unsigned char> zeroRow_;   // filter byte, then zeros: a repeated row (made at first use)
  std::unique_ptr<Deflater> z_;
  std::vector<unsigned char> pending_;  // compressed bytes not yet in a chunk
  bool ok_ = true;
};

// Cairo's premultiplied ARGB words to PNG bytes: R, G, B (and A).
void argbToBytes(const std::uint32_t *pixels, int width, bool rgba, unsigned char *out);

}  // namespace fenkchart

#endif
