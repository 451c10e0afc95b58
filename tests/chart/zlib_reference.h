// The system zlib at the charts' settings (level 6, memLevel 8, Z_FILTERED),
// fed piece by piece with Z_NO_FLUSH through an 8 KB output buffer as libpng
// feeds it, then finished: the bytes the charts' own deflate must give.
// Shared by the deflate tests and its benchmark.
#ifndef FENK_TESTS_ZLIB_REFERENCE_H
#define FENK_TESTS_ZLIB_REFERENCE_H

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace zlibref {

using Bytes = std::vector<unsigned char>;

// total bytes cut into pieces of piece bytes, the last one shorter.
inline std::vector<std::size_t> cutInto(std::size_t total, std::size_t piece) {
  std::vector<std::size_t> p;
  for (std::size_t at = 0; at < total; at += piece) p.push_back(std::min(piece, total - at));
  return p;
}

// windowBits -15 gives a raw stream, 15 zlib's format. Throws on a zlib error.
inline Bytes compress(const Bytes &in, const std::vector<std::size_t> &pieces, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_FILTERED) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  Bytes out;
  unsigned char buf[8192];
  auto drain = [&](int flush) {
    int ret;
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      ret = deflate(&z, flush);
      if (ret == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (flush == Z_FINISH ? ret != Z_STREAM_END : (z.avail_in > 0 || z.avail_out == 0));
  };
  std::size_t at = 0;
  for (std::size_t n : pieces) {
    z.next_in = const_cast<unsigned char *>(in.data() + at);
    z.avail_in = static_cast<uInt>(n);
    drain(Z_NO_FLUSH);
    at += n;
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  drain(Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace zlibref

#endif
