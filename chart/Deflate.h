// A deflate compressor whose output is byte-identical to zlib 1.2.13 at the
// settings the chart PNG writer uses, several times faster on chart data.
#ifndef FENK_DEFLATE_H
#define FENK_DEFLATE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fenkchart {

// What: a raw deflate stream (no zlib header or trailer) byte-identical to
// what zlib 1.2.13 produces with deflateInit2(level 6, Z_DEFLATED, windowBits
// -15, memLevel 8, Z_FILTERED), fed with Z_NO_FLUSH and ended with Z_FINISH.
// With Format::Zlib the stream gets the zlib header (78 9C) and the Adler-32
// trailer, as deflateInit2 with windowBits 15 writes them: the content of a
// PNG's IDAT chunks.
//
// Contract: write() any number of times, then finish() once; takeOutput()
// at any time appends the bytes produced so far. Each write() call matches
// one deflate(Z_NO_FLUSH) call over the same bytes: when zlib slides its
// window depends on how its input arrives, and in rare cases (a match at
// exactly the farthest distance, found one step before a slide) that shows
// in the output, so feed the same pieces zlib was fed (libpng gives it one
// filtered row per call). An empty write() does nothing. write() after
// finish() throws std::logic_error.
//
// Implementation: zlib's deflate_slow with the level-6 table (good 8, lazy
// 16, nice 128, chain 128), its 64 KB window slid by 32 KB, 32K hash chains
// and 16383 symbols per block, then zlib's Huffman trees and block choice.
// Every decision is zlib's; the speed comes from how the same tables are
// filled: the hash of a position is computed from its three bytes, a run of
// one byte value is inserted several chain links per store with no chain
// lookups, matches are compared 16 bytes at a time, and the slide is
// branch-free (AVX2 where the processor has it). Memory: about 450 KB,
// fixed, plus the output not yet taken.
class Deflater {
 public:
  enum class Format { Raw, Zlib };

  explicit Deflater(Format format = Format::Raw);
  ~Deflater();
  Deflater(const Deflater &) = delete;
  Deflater &operator=(const Deflater &) = delete;

  // Compresses n bytes (any chunking; see above).
  void write(const unsigned char *data, std::size_t n);
  // Ends the stream: the last block, then the trailer for Format::Zlib.
  void finish();
  // Appends the compressed bytes produced so far and not yet taken to out.
  void takeOutput(std::vector<unsigned char> &out);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// Adler-32 of n bytes continuing from adler (1 for a new stream), as zlib's
// adler32() computes it.
std::uint32_t adler32(std::uint32_t adler, const unsigned char *data, std::size_t n);

}  // namespace fenkchart

#endif
