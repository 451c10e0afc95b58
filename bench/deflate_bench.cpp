// Benchmark: our deflate compressor against the system zlib (level 6,
// memLevel 8, Z_FILTERED, raw), both fed row by row as the PNG writer does.
// Prints MB/s of input for each and checks that the bytes are the same.
//   deflate_bench [chart_rows=600] [chart_width=150100]
// Inputs: up-filtered RGB rows of a bar chart (600 x 150,100 px is 270 MB),
// 32 MB of random bytes, 32 MB of text-like bytes.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Deflate.h"
#include "zlib_reference.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Stacked bars 30 px wide (one per individual, 5 clusters): row y differs
// from the row above only where a bar changes colour at y.
Bytes chartRows(int w, int h) {
  const int bars = w / 30;
  const int k = 5;
  const unsigned char palette[k][3] = {
      {230, 25, 75}, {60, 180, 75}, {0, 130, 200}, {245, 130, 48}, {145, 30, 180}};
  std::mt19937 rng(1);
  std::vector<std::vector<int>> bounds(static_cast<size_t>(bars));
  for (auto &b : bounds) {
    for (int j = 0; j < k - 1; ++j) b.push_back(static_cast<int>(rng() % static_cast<unsigned>(h)));
    std::sort(b.begin(), b.end());
  }
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(w);
  Bytes out(rowBytes * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    unsigned char *row = out.data() + rowBytes * static_cast<size_t>(y);
    row[0] = 2;  // the "up" filter
    for (int i = 0; i < bars; ++i) {
      // Colour of bar i at y is the number of boundaries at or above y.
      const auto &b = bounds[static_cast<size_t>(i)];
      const int now = static_cast<int>(std::upper_bound(b.begin(), b.end(), y) - b.begin());
      const int before = y == 0 ? -1 : static_cast<int>(std::upper_bound(b.begin(), b.end(), y - 1) - b.begin());
      if (now == before) continue;
      for (int x = 30 * i + 2; x < 30 * i + 28; ++x)
        for (int c = 0; c < 3; ++c)
          row[1 + 3 * x + c] = static_cast<unsigned char>(
              palette[now][c] - (before < 0 ? 255 : palette[before][c]));
    }
  }
  return out;
}

Bytes randomBytes(size_t n) {
  std::mt19937 rng(2);
  Bytes b(n);
  for (auto &c : b) c = static_cast<unsigned char>(rng());
  return b;
}

Bytes textLike(size_t n) {
  static const char *words[] = {"the", "cluster", "of", "individual", "assignment", "and",
                                "probability", "population", "admixture", "locus", "allele",
                                "frequency", "run", "burn-in", "\n"};
  std::mt19937 rng(3);
  Bytes b;
  b.reserve(n + 32);
  while (b.size() < n) {
    const char *w = words[rng() % (sizeof words / sizeof *words)];
    b.insert(b.end(), w, w + std::strlen(w));
    b.push_back(' ');
    if (rng() % 9 == 0) {
      const std::string num = std::to_string(rng() % 100000);
      b.insert(b.end(), num.begin(), num.end());
    }
  }
  b.resize(n);
  return b;
}

Bytes runZlib(const Bytes &in, size_t row) {
  return zlibref::compress(in, zlibref::cutInto(in.size(), row), -15);
}

Bytes runOurs(const Bytes &in, size_t row) {
  fenkchart::Deflater d;
  Bytes out;
  for (size_t at = 0; at < in.size(); at += row) {
    d.write(in.data() + at, std::min(row, in.size() - at));
    d.takeOutput(out);
  }
  d.finish();
  d.takeOutput(out);
  return out;
}

// Best of `reps` runs, in MB/s of input.
template <class F>
double rate(const Bytes &in, int reps, F f, Bytes &out) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = Clock::now();
    out = f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return static_cast<double>(in.size()) / 1e6 / best;
}

bool report(const char *name, const Bytes &in, size_t row, int reps) {
  Bytes a, b;
  const double zl = rate(in, reps, [&] { return runZlib(in, row); }, a);
  const double us = rate(in, reps, [&] { return runOurs(in, row); }, b);
  const bool same = a == b;
  std::printf("%-12s %8.1f MB in, %8.2f MB out  zlib %8.1f MB/s  ours %8.1f MB/s  x%.2f  %s\n",
              name, in.size() / 1e6, b.size() / 1e6, zl, us, us / zl,
              same ? "same bytes" : "DIFFERENT BYTES");
  return same;
}

}  // namespace

int main(int argc, char **argv) {
  const int h = argc > 1 ? std::atoi(argv[1]) : 600;
  const int w = argc > 2 ? std::atoi(argv[2]) : 150100;
  if (h < 1 || w < 30) {
    std::fprintf(stderr, "usage: deflate_bench [chart_rows] [chart_width]\n");
    return 2;
  }
  std::printf("deflate_bench: zlib %s, rows of %d px\n", zlibVersion(), w);
  const size_t row = 1 + 3 * static_cast<size_t>(w);
  bool ok = report("chart", chartRows(w, h), row, 2);
  ok = report("random", randomBytes(32u << 20), row, 3) && ok;
  ok = report("text", textLike(32u << 20), row, 3) && ok;
  return ok ? 0 : 1;
}
