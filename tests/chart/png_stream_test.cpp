// The chart layer's own PNG writer, fed cairo's ARGB rows, writes valid PNGs
// whose pixels are exactly the rows' (libpng reads them back), whose chunks
// are whole, and whose compressed stream inflates (with zlib, a decoder
// independent of the compressor) to exactly the filtered rows: for repeated
// rows, noise, partial transparency, one pixel wide and widths around the
// chunk and compressor buffers. Its compressor alone is checked the same way
// over a table of inputs and chunkings, and a failed write is reported
// wherever it happens.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PngStream.h"
#include "png_read.h"

using namespace fenkchart;

namespace {

using Bytes = std::vector<unsigned char>;
using Rows = std::vector<Bytes>;

// Bars of a few colours whose tops move from row to row, some rows repeated,
// a band of noise: what the charts are made of, and what defeats long matches.
Rows makeRows(int width, int height, int channels, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<int> tops(static_cast<size_t>(width / 7 + 1));
  for (int &t : tops) t = static_cast<int>(gen() % static_cast<unsigned>(height + 1));
  Rows rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    auto &r = rows[static_cast<size_t>(y)];
    r.resize(static_cast<size_t>(width) * channels);
    if (y > 0 && y % 5 == 2) {
      r = rows[static_cast<size_t>(y - 1)];
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const bool bar = y >= tops[static_cast<size_t>(x / 7)];
      for (int c = 0; c < channels; ++c) {
        unsigned char v = bar ? static_cast<unsigned char>(40 * (x / 7 % 5) + 17 * c) : 255;
        if (y % 11 == 7 && x % 13 < 4) v = static_cast<unsigned char>(gen());
        r[static_cast<size_t>(x) * channels + c] = v;
      }
    }
  }
  return rows;
}

Bytes drain(FILE *f) {
  std::fflush(f);
  Bytes bytes(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

using ArgbRows = std::vector<std::vector<std::uint32_t>>;

// Premultiplied ARGB rows as cairo leaves them: bars, repeated rows, noise,
// and for a transparent chart partly transparent pixels.
ArgbRows makeArgbRows(int width, int height, bool alpha, unsigned seed) {
  const Rows bytes = makeRows(width, height, 4, seed);
  ArgbRows rows(bytes.size());
  for (size_t y = 0; y < bytes.size(); ++y) {
    rows[y].resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
      const unsigned char *p = &bytes[y][static_cast<size_t>(x) * 4];
      unsigned a = alpha ? (p[3] > 128 ? 255u : p[3]) : 255u;
      auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
      rows[y][static_cast<size_t>(x)] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
    if (y > 0 && y % 4 == 1) rows[y] = rows[y - 1];
  }
  return rows;
}

// The pixels a reader must see: premultiplication undone, rounded to nearest.
Bytes straightRgba(const ArgbRows &rows) {
  Bytes out;
  for (const auto &row : rows)
    for (const std::uint32_t p : row) {
      const unsigned a = p >> 24;
      for (int sh : {16, 8, 0}) {
        const unsigned c = (p >> sh) & 0xff;
        out.push_back(static_cast<unsigned char>(a == 0 || a == 255 ? c : (c * 255 + a / 2) / a));
      }
      out.push_back(static_cast<unsigned char>(a));
    }
  return out;
}

// The PNG's image data: each row its filter byte (2, "up") and the bytewise
// differences with the row above (zeros above the first).
Bytes filteredRows(const ArgbRows &rows, bool rgba) {
  const Bytes px = straightRgba(rows);
  const size_t width = rows.empty() ? 0 : rows[0].size();
  Bytes out, above(width * (rgba ? 4 : 3), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    out.push_back(2);
    Bytes row;
    for (size_t x = 0; x < width; ++x)
      for (int c = 0; c < (rgba ? 4 : 3); ++c) row.push_back(px[(y * width + x) * 4 + c]);
    for (size_t i = 0; i < row.size(); ++i) out.push_back(static_cast<unsigned char>(row[i] - above[i]));
    above = row;
  }
  return out;
}

// With repeats, a row equal to the one above goes through repeatRow, as the
// chart layer sends it; without, every row is filtered.
Bytes withStream(const ArgbRows &rows, int width, bool rgba, bool repeats) {
  FILE *f = std::tmpfile();
  PngStream png(f, width, static_cast<int>(rows.size()), rgba);
  EXPECT_TRUE(png.begin());
  for (size_t y = 0; y < rows.size(); ++y) {
    const std::uint32_t *above = y == 0 ? nullptr : rows[y - 1].data();
    const bool same = repeats && y > 0 && rows[y] == rows[y - 1];
    EXPECT_TRUE(same ? png.repeatRow() : png.argbRow(rows[y].data(), above));
  }
  EXPECT_TRUE(png.finish());
  return drain(f);
}

// Inflates a zlib stream whole with zlib; false unless it ends exactly at the
// end of the input.
bool inflateAll(const Bytes &z, Bytes &out) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return false;
  s.next_in = const_cast<unsigned char *>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  out.clear();
  unsigned char buf[65536];
  int rc;
  do {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
  } while (rc == Z_OK);
  const bool ok = rc == Z_STREAM_END && s.avail_in == 0;
  inflateEnd(&s);
  return ok;
}

std::uint32_t be32(const unsigned char *p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunks of a PNG: the signature, IHDR first, every CRC right
// (by zlib), IDATs in a row, IEND last with nothing after it. Returns the
// IDAT data joined and the IDAT sizes.
void parsePng(const Bytes &png, Bytes &idat, std::vector<size_t> &idatSizes) {
  static const unsigned char sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  ASSERT_GE(png.size(), 8u);
  ASSERT_EQ(0, std::memcmp(png.data(), sig, 8));
  std::vector<std::string> types;
  size_t at = 8;
  while (at < png.size()) {
    ASSERT_LE(at + 12, png.size());
    const size_t n = be32(&png[at]);
    ASSERT_LE(at + 12 + n, png.size());
    const std::string type(reinterpret_cast<const char *>(&png[at + 4]), 4);
    const uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(4 + n));
    ASSERT_EQ(crc, be32(&png[at + 8 + n])) << type << " at " << at;
    if (type == "IDAT") {
      ASSERT_TRUE(types.back() == "IHDR" || types.back() == "IDAT") << "IDATs not in a row";
      idat.insert(idat.end(), &png[at + 8], &png[at + 8] + n);
      idatSizes.push_back(n);
    }
    types.push_back(type);
    at += 12 + n;
  }
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ("IHDR", types.front());
  EXPECT_EQ("IEND", types.back());
}

// A FILE that takes `room` bytes and then fails every write, as a full disk.
FILE *fileWithRoom(size_t *room) {
  cookie_io_functions_t io{};
  io.write = [](void *c, const char *, size_t n) -> ssize_t {
    size_t &left = *static_cast<size_t *>(c);
    if (n > left) {
      left = 0;
      errno = ENOSPC;
      return 0;  // the cookie's way of saying "error"
    }
    left -= n;
    return static_cast<ssize_t>(n);
  };
  FILE *f = fopencookie(room, "w", io);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

// Every image of the table is read back by libpng with exactly its pixels,
// its chunks are whole, and its IDAT data inflates to exactly the filtered rows.
TEST(PngStream, RoundTripThroughLibpngAndZlib) {
  struct Case {
    int width, height;
    bool rgba, repeats;
  } cases[] = {
      {1, 1, false, true},        // the smallest image
      {1, 6000, true, true},      // one pixel wide
      {60, 60, false, true},      // a small image (libpng used to write those)
      {70, 80, true, true},
      {900, 600, false, true},    // an ordinary chart
      {900, 600, true, true},     // transparent background
      {2730, 12, false, true},    // a filtered row of 8191 bytes: one short of an IDAT chunk
      {2731, 40, false, true},    // a row just longer than a chunk
      {2047, 9, true, true},      // 8189 bytes, and 8193 below
      {2048, 9, true, true},
      {10922, 6, false, false},   // rows around the 32 KB window: 32767 bytes
      {8192, 6, true, false},     // 32769 bytes
      {30100, 60, false, true},   // a wide membership chart
      {300100, 3, false, true},   // the widest assignment chart: a row of 900 KB
      {3001, 50, false, false},   // not a multiple of the pixel steps, equal rows filtered
      {3001, 50, true, false},
  };
  unsigned seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.rgba ? " RGBA" : " RGB")
                                    << (c.repeats ? "" : ", no repeats") << ", seed " << seed);
    const ArgbRows rows = makeArgbRows(c.width, c.height, c.rgba, seed++);
    const Bytes png = withStream(rows, c.width, c.rgba, c.repeats);

    Bytes idat;
    std::vector<size_t> sizes;
    parsePng(png, idat, sizes);
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(8192u, sizes[i]) << "IDAT " << i;
    Bytes inflated;
    ASSERT_TRUE(inflateAll(idat, inflated));
    ASSERT_TRUE(inflated == filteredRows(rows, c.rgba));

    // Its own name: the suite may run beside another copy of itself.
    const std::string path = testing::TempDir() + "fenk_png_stream_" + std::to_string(::getpid()) + ".png";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(png.size(), std::fwrite(png.data(), 1, png.size(), f));
    std::fclose(f);
    int w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(readPngRgba(path, w, h, rgba));
    std::remove(path.c_str());
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, h);
    Bytes want = straightRgba(rows);
    if (!c.rgba)
      for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
    EXPECT_TRUE(rgba == want);
  }
}

// The compressor alone: what it makes inflates to what it was given, for
// inputs from empty to several megabytes (runs, noise, text, rows) cut into
// pieces of every kind, and it hands its output in pieces of the size asked.
TEST(PngStream, CompressorInflatesToItsInputForAnyChunking) {
  std::mt19937 gen(20240611);  // fixed: a failure replays
  Bytes noise(300000), text, runs(5u << 20, 7), rows;
  for (auto &b : noise) b = static_cast<unsigned char>(gen());
  const std::string words[] = {"allele ", "locus ", "cluster ", "0.125 ", "\n", "individual "};
  while (text.size() < 400000) {
    const std::string &w = words[gen() % 6];
    text.insert(text.end(), w.begin(), w.end());
  }
  runs[runs.size() / 2] = 9;  // one byte off a 5 MB run
  for (const auto &r : makeRows(4000, 120, 3, 5)) {
    rows.push_back(2);
    rows.insert(rows.end(), r.begin(), r.end());
  }
  struct Input {
    const char *name;
    const Bytes *bytes;
  } inputs[] = {{"noise", &noise}, {"text", &text}, {"runs", &runs}, {"rows", &rows}};
  enum class Cut { Whole, Bytes1to7, Random, AroundWindow };
  const Cut cuts[] = {Cut::Whole, Cut::Bytes1to7, Cut::Random, Cut::AroundWindow};
  const size_t pieceSizes[] = {1, 8192, 1u << 20};

  // The empty stream too.
  {
    Bytes z;
    ZlibStream s(8192, [&](const unsigned char *d, size_t n) { z.insert(z.end(), d, d + n); return true; });
    ASSERT_TRUE(s.finish());
    Bytes back{1};
    ASSERT_TRUE(inflateAll(z, back));
    EXPECT_TRUE(back.empty());
  }
  for (const Input &in : inputs)
    for (const Cut cut : cuts)
      for (const size_t piece : pieceSizes) {
        const Bytes &src = *in.bytes;
        if (cut == Cut::Bytes1to7 && src.size() > 500000) continue;  // slow and adds nothing
        if (piece == 1 && src.size() > 500000) continue;
        SCOPED_TRACE(testing::Message() << in.name << ", cut " << static_cast<int>(cut) << ", pieces of " << piece);
        Bytes z;
        std::vector<size_t> got;
        ZlibStream s(piece, [&](const unsigned char *d, size_t n) {
          z.insert(z.end(), d, d + n);
          got.push_back(n);
          return true;
        });
        size_t at = 0, k = 0;
        while (at < src.size()) {
          size_t n = src.size();
          switch (cut) {
            case Cut::Whole: break;
            case Cut::Bytes1to7: n = 1 + k % 7; break;
            case Cut::Random: n = 1 + gen() % 200000; break;
            case Cut::AroundWindow: n = 32768 + static_cast<size_t>(k % 3) - 1; break;
          }
          n = std::min(n, src.size() - at);
          ASSERT_TRUE(s.write(src.data() + at, n));
          at += n;
          ++k;
        }
        ASSERT_TRUE(s.finish());
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(piece, got[i]);
        EXPECT_GE(got.back(), 1u);
        EXPECT_LE(got.back(), piece);
        Bytes back;
        ASSERT_TRUE(inflateAll(z, back));
        ASSERT_TRUE(back == src);
      }
}

// The compressed bytes do not depend on where the compressor's state lies.
// ISA-L's body, starting a stream, filed the stream's third byte under a hash
// of the state's address, so a stale hash slot, which one depending on the
// address, pointed 2 bytes off: at the third byte of each 32 KB window
// instead of the first. In a 2,000-individual run, one run in forty then had
// a chart's bytes differ. The input makes every window such a trap: zeros,
// with two fresh bytes X Y at the window's fifth byte (so that its third
// byte, inside a run of zeros that is never looked up, starts 0 0 X Y) and
// 0 0 X Y again, looked up, half a window later. The state moves in 64 KB
// steps through a region mapped at a fixed address where the system allows
// it; at each place the stream gives the same bytes as in a state of its own
// (before the mend, 3 places of these 512 did not).
TEST(PngStream, CompressedBytesDoNotDependOnWhereTheStateLies) {
  constexpr size_t kWindow = 32768, kWindows = 128, kPlaces = 512, kStep = size_t(1) << 16;
  Bytes data((kWindows + 1) * kWindow, 0);
  std::mt19937 gen(5);
  auto fresh = [&gen] { return static_cast<unsigned char>(1 + gen() % 255); };
  for (size_t w = 1; w <= kWindows; ++w) {
    const unsigned char x = fresh(), y = fresh(), z = fresh();
    const size_t at = w * kWindow, again = at + kWindow / 2;
    data[at + 4] = x;
    data[at + 5] = y;
    data[again] = z;  // a literal, so that 0 0 X Y after it is looked up
    data[again + 3] = x;
    data[again + 4] = y;
  }
  const size_t rowBytes = 2701;  // a 900-pixel chart's rows
  auto compress = [&](void *stateAt) {
    Bytes out;
    ZlibStream s(8192, [&](const unsigned char *d, size_t n) { out.insert(out.end(), d, d + n); return true; },
                 stateAt);
    for (size_t at = 0; at < data.size(); at += rowBytes)
      EXPECT_TRUE(s.write(data.data() + at, std::min(rowBytes, data.size() - at)));
    EXPECT_TRUE(s.finish());
    return out;
  };
  const Bytes own = compress(nullptr);
  Bytes back;
  ASSERT_TRUE(inflateAll(own, back));
  ASSERT_TRUE(back == data);

  const size_t span = kPlaces * kStep + ZlibStream::stateBytes();
  void *const hint = reinterpret_cast<void *>(std::uintptr_t(0x3a5c) << 32);
  void *region = mmap(hint, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  std::vector<size_t> differ;
  for (size_t k = 0; k < kPlaces; ++k)
    if (compress(static_cast<char *>(region) + k * kStep) != own) differ.push_back(k);
  munmap(region, span);
  EXPECT_TRUE(differ.empty()) << differ.size() << " of " << kPlaces << " places from " << region
                              << " give other bytes, the first at step " << differ.front();
}

// A write that fails, at the start, in the middle or at the end of the
// image (a full disk), makes the writer answer false, and it stays false.
TEST(PngStream, WriteErrorIsReportedWhereverItHappens) {
  const ArgbRows rows = makeArgbRows(900, 600, false, 9);
  const size_t whole = withStream(rows, 900, false, true).size();
  for (const size_t room : {size_t(0), size_t(20), size_t(33), size_t(5000), whole / 2, whole - 5}) {
    SCOPED_TRACE(testing::Message() << "room for " << room << " of " << whole << " bytes");
    size_t left = room;
    FILE *f = fileWithRoom(&left);
    ASSERT_NE(f, nullptr);
    PngStream png(f, 900, 600, false);
    bool ok = png.begin();
    for (size_t y = 0; y < rows.size(); ++y) {
      const bool okRow = y > 0 && rows[y] == rows[y - 1] ? png.repeatRow()
                                                          : png.argbRow(rows[y].data(), y ? rows[y - 1].data() : nullptr);
      if (!ok) {
        EXPECT_FALSE(okRow) << "row " << y << " after a failure";
      }
      ok = ok && okRow;
    }
    EXPECT_FALSE(png.finish());
    std::fclose(f);
  }
  // The device that is always full.
  FILE *f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  PngStream png(f, 60, 60, true);
  bool ok = png.begin();
  for (size_t y = 0; y < 60; ++y) ok = png.argbRow(rows[y].data(), y ? rows[y - 1].data() : nullptr) && ok;
  EXPECT_FALSE(ok);
  EXPECT_FALSE(png.finish());
  std::fclose(f);
}

// PNG's CRC (ISA-L's) is zlib's, whole or continued.
TEST(PngStream, CrcIsPngs) {
  const unsigned char iend[] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(0xAE426082u, PngStream::crc32(0, iend, 4));
  std::mt19937 gen(7);
  Bytes data(100003);
  for (auto &b : data) b = static_cast<unsigned char>(gen());
  for (const size_t cut : {size_t(0), size_t(1), size_t(4096), size_t(77777)}) {
    const std::uint32_t c = PngStream::crc32(PngStream::crc32(0, data.data(), cut), data.data() + cut, data.size() - cut);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), c) << cut;
  }
}
