// The chart layer's own PNG writer, fed cairo's ARGB rows, gives exactly the
// bytes libpng writes for their conversion at the charts' settings (8-bit RGB
// or RGBA, "up" filter, zlib level 6), for repeated rows, noise, partial
// transparency and widths around the compression buffers.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "PngStream.h"

using namespace fenkchart;

namespace {

using Rows = std::vector<std::vector<unsigned char>>;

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

std::vector<unsigned char> drain(FILE *f) {
  std::fflush(f);
  std::vector<unsigned char> bytes(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

std::vector<unsigned char> withLibpng(const Rows &rows, int width, bool rgba) {
  FILE *f = std::tmpfile();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()), 8,
               rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (const auto &r : rows) png_write_row(png, r.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return drain(f);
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

// The rows as PNG bytes, for libpng.
Rows converted(const ArgbRows &argb, int width, bool rgba) {
  Rows rows(argb.size(), std::vector<unsigned char>(static_cast<size_t>(width) * (rgba ? 4 : 3)));
  for (size_t y = 0; y < argb.size(); ++y) argbToBytes(argb[y].data(), width, rgba, rows[y].data());
  return rows;
}

// With repeats, a row equal to the one above goes through repeatRow, as the
// chart layer sends it; without, every row is filtered.
std::vector<unsigned char> withStream(const ArgbRows &rows, int width, bool rgba, bool repeats) {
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

}  // namespace

TEST(PngStream, SameBytesAsLibpng) {
  struct Case {
    int width, height;
    bool rgba, repeats;
  } cases[] = {
      {70, 80, false, true},      // just over libpng's small-image limit
      {900, 600, false, true},    // an ordinary chart
      {900, 600, true, true},     // transparent background
      {2731, 40, false, true},    // a row longer than the compressor's buffer
      {30100, 60, false, true},   // a wide membership chart
      {1, 6000, true, true},      // one pixel wide
      {3001, 50, false, false},   // not a multiple of the pixel steps, equal rows filtered
      {3001, 50, true, false},
  };
  unsigned seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.rgba ? " RGBA" : " RGB")
                                    << (c.repeats ? "" : ", no repeats"));
    ASSERT_TRUE(PngStream::handles(c.width, c.height));
    const ArgbRows rows = makeArgbRows(c.width, c.height, c.rgba, seed++);
    const auto expected = withLibpng(converted(rows, c.width, c.rgba), c.width, c.rgba);
    const auto got = withStream(rows, c.width, c.rgba, c.repeats);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST(PngStream, SmallImagesAreLeftToLibpng) {
  // libpng narrows the zlib window for at most 16 KB of image data.
  EXPECT_FALSE(PngStream::handles(60, 60));
  EXPECT_FALSE(PngStream::handles(0, 600));
  EXPECT_TRUE(PngStream::handles(70, 80));
}

TEST(PngStream, WriteErrorIsReported) {
  FILE *f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  const ArgbRows rows = makeArgbRows(900, 600, false, 9);
  PngStream png(f, 900, 600, false);
  bool ok = png.begin();
  for (size_t y = 0; y < rows.size(); ++y)
    ok = ok && png.argbRow(rows[y].data(), y == 0 ? nullptr : rows[y - 1].data());
  ok = ok && png.finish();
  EXPECT_FALSE(ok);
  std::fclose(f);
}
