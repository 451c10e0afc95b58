// Test helper: reads a PNG back with libpng into 0xRRGGBB pixels (or RGBA bytes).
#ifndef FENK_TESTS_PNG_READ_H
#define FENK_TESTS_PNG_READ_H

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngImage {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // 0xRRGGBB, row after row
  std::uint32_t at(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Reads a PNG; every format is turned into 8-bit RGB. ok is false when the
// file is missing or not a valid PNG.
inline PngImage readPng(const std::string &path) {
  PngImage img;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&pi, f)) {
    std::fclose(f);
    return img;
  }
  pi.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(pi));
  const bool ok = png_image_finish_read(&pi, nullptr, buf.data(), 0, nullptr) != 0;
  std::fclose(f);
  if (!ok) return img;
  img.width = static_cast<int>(pi.width);
  img.height = static_cast<int>(pi.height);
  img.px.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (size_t i = 0; i < img.px.size(); ++i)
    img.px[i] = (static_cast<std::uint32_t>(buf[3 * i]) << 16) |
                (static_cast<std::uint32_t>(buf[3 * i + 1]) << 8) | buf[3 * i + 2];
  img.ok = true;
  return img;
}

// Reads a PNG as 8-bit RGBA, row after row, alpha not premultiplied (255
// where the file has none); false when the file is missing or not a valid PNG.
inline bool readPngRgba(const std::string &path, int &width, int &height,
                        std::vector<unsigned char> &rgba) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&pi, f)) {
    std::fclose(f);
    return false;
  }
  pi.format = PNG_FORMAT_RGBA;
  rgba.assign(PNG_IMAGE_SIZE(pi), 0);
  const bool ok = png_image_finish_read(&pi, nullptr, rgba.data(), 0, nullptr) != 0;
  std::fclose(f);
  width = static_cast<int>(pi.width);
  height = static_cast<int>(pi.height);
  return ok;
}

// Reads only the header: width and height, or false.
inline bool pngSize(const std::string &path, int &w, int &h) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  const bool ok = png_image_begin_read_from_stdio(&pi, f) != 0;
  if (ok) {
    w = static_cast<int>(pi.width);
    h = static_cast<int>(pi.height);
    png_image_free(&pi);
  }
  std::fclose(f);
  return ok;
}

#endif
