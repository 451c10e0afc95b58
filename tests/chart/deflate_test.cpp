// The deflate compressor gives zlib 1.2.13's bytes (level 6, memLevel 8,
// Z_FILTERED, as libpng drives it) for a table of inputs and chunkings, and
// its output inflates back to the input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Deflate.h"
#include "zlib_reference.h"

using namespace fenkchart;

namespace {

using Bytes = std::vector<unsigned char>;

// The system zlib is the reference only where it is the 1.2 line.
bool referenceZlib() { return std::strncmp(zlibVersion(), "1.2.", 4) == 0; }

Bytes zlibCompress(const Bytes &in, const std::vector<size_t> &pieces, int windowBits) {
  return zlibref::compress(in, pieces, windowBits);
}

Bytes ours(const Bytes &in, const std::vector<size_t> &pieces, bool takeEachTime,
           Deflater::Format format = Deflater::Format::Raw) {
  Deflater d(format);
  Bytes out;
  size_t at = 0;
  for (size_t n : pieces) {
    d.write(in.data() + at, n);
    at += n;
    if (takeEachTime) d.takeOutput(out);
  }
  d.finish();
  d.takeOutput(out);
  return out;
}

Bytes inflateRaw(const Bytes &in) {
  z_stream z{};
  EXPECT_EQ(Z_OK, inflateInit2(&z, -15));
  Bytes out;
  unsigned char buf[65536];
  z.next_in = const_cast<unsigned char *>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int ret;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    ret = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (ret == Z_OK);
  EXPECT_EQ(Z_STREAM_END, ret);
  EXPECT_EQ(0u, z.avail_in) << "bytes after the end of the stream";
  inflateEnd(&z);
  return out;
}

using zlibref::cutInto;

// Up-filtered RGB rows of a chart w pixels wide: a filter byte (2) and the
// difference to the row above. Bars of a few colours, mostly unchanged from
// row to row, so rows are mostly zero with sparse coloured segments.
Bytes chartRows(int w, int rows, unsigned seed) {
  std::mt19937 rng(seed);
  const int rowBytes = 3 * w;
  std::vector<unsigned char> above(rowBytes, 0), cur(rowBytes);
  const unsigned char palette[6][3] = {{255, 255, 255}, {230, 25, 75}, {60, 180, 75},
                                       {0, 130, 200},   {245, 130, 48}, {0, 0, 0}};
  Bytes out;
  for (int y = 0; y < rows; ++y) {
    if (y == 0 || rng() % 3 == 0) {
      // Bars 30 px wide, each with a colour; now and then a thin label strip.
      for (int x = 0; x < w; ++x) {
        const int bar = x / 30;
        const int c = (bar * 7 + (y / 5) * ((bar % 11) == 0 ? 1 : 0)) % 6;
        for (int k = 0; k < 3; ++k) cur[3 * x + k] = palette[c][k];
      }
      if (y % 7 == 3) {
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(w - 40));
        for (int x = x0; x < x0 + 40; ++x) cur[3 * x] = static_cast<unsigned char>(rng());
      }
    }
    out.push_back(2);
    for (int i = 0; i < rowBytes; ++i)
      out.push_back(static_cast<unsigned char>(cur[i] - above[i]));
    above = cur;
  }
  return out;
}

Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto &c : b) c = static_cast<unsigned char>(rng());
  return b;
}

Bytes textLike(size_t n, unsigned seed) {
  static const char *words[] = {"the", "cluster", "of", "individual", "assignment", "and",
                                "probability", "population", "admixture", "K", "=",
                                "locus", "allele", "frequency", "run", "burn-in", "\n"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char *w = words[rng() % (sizeof words / sizeof *words)];
    b.insert(b.end(), w, w + std::strlen(w));
    b.push_back(rng() % 5 == 0 ? ',' : ' ');
    if (rng() % 13 == 0) {
      const std::string num = std::to_string(rng() % 100000);
      b.insert(b.end(), num.begin(), num.end());
    }
  }
  b.resize(n);
  return b;
}

// Period p with one random byte in 97 changed, so the chains hold more than runs.
Bytes periodic(size_t n, int p, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes unit(static_cast<size_t>(p));
  for (auto &c : unit) c = static_cast<unsigned char>(rng());
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = rng() % 97 == 0 ? static_cast<unsigned char>(rng()) : unit[i % unit.size()];
  return b;
}

// Tokens of 3 to 7 bytes from a small pool between random bytes: many
// matches of length 3 to 6, which Z_FILTERED turns into literals.
Bytes shortMatches(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> pool(40);
  for (auto &t : pool) {
    t.resize(3 + rng() % 5);
    for (auto &c : t) c = static_cast<unsigned char>(rng());
  }
  Bytes b;
  while (b.size() < n) {
    const Bytes &t = pool[rng() % pool.size()];
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(static_cast<unsigned char>(rng()));
  }
  b.resize(n);
  return b;
}

// A random segment repeated with one byte changed near offset 258, so the
// matches end just before, at, or just past the longest length.
Bytes nearLongest(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes seg = randomBytes(300, seed + 1);
  Bytes b;
  while (b.size() < n) {
    Bytes s = seg;
    s[250 + rng() % 16] ^= static_cast<unsigned char>(1 + rng() % 255);
    b.insert(b.end(), s.begin(), s.end());
  }
  b.resize(n);
  return b;
}

// A random block repeated at a distance near the farthest allowed one.
Bytes farRepeats(size_t n, size_t period, unsigned seed) {
  Bytes block = randomBytes(period, seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = block[i % period];
  return b;
}

// Skewed bytes: almost all literals, well compressible by Huffman alone, so
// the 16383-symbol buffer fills many times.
Bytes skewed(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::geometric_distribution<int> g(0.3);
  Bytes b(n);
  for (auto &c : b) c = static_cast<unsigned char>(std::min(g(rng), 255));
  return b;
}

// Zeros with a short tail of other bytes: the last matches run into the end
// of the input and the window's stale bytes after it.
Bytes zerosThen(size_t zeros, const std::string &tail) {
  Bytes b(zeros, 0);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

struct Case {
  std::string name;
  std::function<Bytes()> make;
};

std::vector<Case> cases() {
  const int chartW = 150100;
  return {
      {"empty", [] { return Bytes(); }},
      {"one_byte", [] { return Bytes{0x41}; }},
      {"few_bytes", [] { std::string s = "abcabcabcd, abcabcabcd!"; return Bytes(s.begin(), s.end()); }},
      {"random_200k", [] { return randomBytes(200000, 1); }},
      {"zeros_10m", [] { return Bytes(10u << 20, 0); }},
      {"chart_rows", [=] { return chartRows(chartW, 9, 2); }},
      {"chart_rows_narrow", [] { return chartRows(1000, 300, 3); }},
      {"period_2", [] { return periodic(300000, 2, 4); }},
      {"period_3", [] { return periodic(300000, 3, 5); }},
      {"period_4", [] { return periodic(300000, 4, 6); }},
      {"period_5", [] { return periodic(300000, 5, 7); }},
      {"period_6", [] { return periodic(300000, 6, 8); }},
      {"period_7", [] { return periodic(300000, 7, 9); }},
      {"text_1m", [] { return textLike(1u << 20, 10); }},
      {"short_matches", [] { return shortMatches(400000, 11); }},
      {"near_longest", [] { return nearLongest(400000, 12); }},
      {"repeat_at_max_dist", [] { return farRepeats(300000, 32768 - 262, 13); }},
      {"repeat_past_max_dist", [] { return farRepeats(300000, 32768 - 261, 14); }},
      {"repeat_at_window", [] { return farRepeats(300000, 32768, 15); }},
      {"skewed_2m", [] { return skewed(2u << 20, 16); }},
      {"zeros_then_tail", [] { return zerosThen(100000, "xyz"); }},
      {"zeros_then_short_tail", [] { return zerosThen(65536 + 1000, "q"); }},
      {"zeros_to_slide", [] { return zerosThen(2 * 32768 - 262 + 5, ""); }},
  };
}

// Chunkings as the chart writer and others may feed: whole, PNG rows of a
// 150,100 px RGB chart (450,301 bytes), odd sizes, single bytes.
std::vector<std::pair<std::string, std::vector<size_t>>> chunkings(size_t size) {
  std::vector<std::pair<std::string, std::vector<size_t>>> c;
  c.push_back({"whole", size ? std::vector<size_t>{size} : std::vector<size_t>{}});
  c.push_back({"rows", cutInto(size, 450301)});
  c.push_back({"odd_7919", cutInto(size, 7919)});
  c.push_back({"odd_65537", cutInto(size, 65537)});
  if (size <= 70000) c.push_back({"bytes", cutInto(size, 1)});
  return c;
}

}  // namespace

// Each input of the table, in each chunking: our bytes equal zlib's fed the
// same way, and inflate back to the input.
TEST(Deflate, MatchesZlibOnTable) {
  const bool compare = referenceZlib();
  if (!compare) std::printf("zlib %s is not 1.2.x: only round trips are checked\n", zlibVersion());
  for (const Case &c : cases()) {
    const Bytes in = c.make();
    for (const auto &[how, pieces] : chunkings(in.size())) {
      SCOPED_TRACE(c.name + " / " + how);
      const Bytes mine = ours(in, pieces, how != "whole");
      if (compare) {
        const Bytes ref = zlibCompress(in, pieces, -15);
        ASSERT_EQ(ref.size(), mine.size());
        ASSERT_TRUE(ref == mine);
      }
      ASSERT_TRUE(inflateRaw(mine) == in);
    }
  }
}

// libpng hands zlib one row per call; the chart writer may not use the same
// pieces. For these inputs zlib's bytes do not depend on the chunking.
TEST(Deflate, ZlibChunkingDoesNotMatterOnTable) {
  if (!referenceZlib()) GTEST_SKIP() << "zlib " << zlibVersion();
  for (const Case &c : cases()) {
    const Bytes in = c.make();
    const Bytes whole = zlibCompress(in, chunkings(in.size())[0].second, -15);
    const Bytes rows = zlibCompress(in, cutInto(in.size(), 450301), -15);
    const Bytes odd = zlibCompress(in, cutInto(in.size(), 7919), -15);
    EXPECT_TRUE(whole == rows) << c.name;
    EXPECT_TRUE(whole == odd) << c.name;
  }
}

// zlib slides its window when a refill finds the position at 65274 or past
// it. Fed whole, the refill comes only once the lookahead is short, one step
// after position 65274; fed byte by byte, it comes right at 65274, where a
// string repeated from exactly the farthest distance (32506) is then no
// longer reachable. So zlib's bytes depend on the pieces, and ours follow
// zlib's for the same pieces.
TEST(Deflate, SlideTimingFollowsThePieces) {
  Bytes in = randomBytes(70000, 23);
  std::memcpy(in.data() + 65274, in.data() + 32768, 20);
  // The string at 32768 must head its hash chain when 65274 is reached (a
  // position at the farthest distance is tried only as the head): no string
  // in between may share its hash.
  auto hash = [&](size_t p) { return ((in[p] << 10) ^ (in[p + 1] << 5) ^ in[p + 2]) & 0x7fff; };
  const int target = hash(32768);
  std::mt19937 rng(24);
  for (bool clean = false; !clean;) {
    clean = true;
    for (size_t p = 32769; p < 65274; ++p) {
      if (hash(p) != target) continue;
      ASSERT_TRUE(p >= 32788 && p + 2 < 65274) << "a collision inside a copy of the string";
      in[p + 2] = static_cast<unsigned char>(rng());
      clean = false;
    }
  }
  const std::vector<size_t> whole{in.size()}, bytes = cutInto(in.size(), 1);
  const Bytes oursWhole = ours(in, whole, false), oursBytes = ours(in, bytes, true);
  EXPECT_FALSE(oursWhole == oursBytes);
  if (referenceZlib()) {
    EXPECT_TRUE(zlibCompress(in, whole, -15) == oursWhole);
    EXPECT_TRUE(zlibCompress(in, bytes, -15) == oursBytes);
  }
  EXPECT_TRUE(inflateRaw(oursWhole) == in);
  EXPECT_TRUE(inflateRaw(oursBytes) == in);
}

// Random chunk sizes over mixed data, with output taken at random moments.
TEST(Deflate, RandomChunkingsMatchZlib) {
  const unsigned seed = 20240611;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  Bytes in = chartRows(20000, 20, 17);
  const Bytes text = textLike(300000, 18);
  in.insert(in.end(), text.begin(), text.end());
  for (int round = 0; round < 4; ++round) {
    std::vector<size_t> pieces;
    for (size_t at = 0; at < in.size();) {
      const size_t n = std::min<size_t>(in.size() - at, 1 + rng() % (round == 0 ? 300 : 100000));
      pieces.push_back(n);
      at += n;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes mine = ours(in, pieces, round % 2 == 0);
    if (referenceZlib()) {
      ASSERT_TRUE(zlibCompress(in, pieces, -15) == mine);
    }
    ASSERT_TRUE(inflateRaw(mine) == in);
  }
}

// With the zlib wrapper the stream is what deflateInit2 with windowBits 15
// writes: header, the same deflate data, Adler-32.
TEST(Deflate, ZlibFormatMatchesZlib) {
  const std::vector<Bytes> inputs = {Bytes(), Bytes{7}, chartRows(5000, 40, 19),
                                     randomBytes(100000, 20), textLike(200000, 21)};
  for (const Bytes &in : inputs) {
    const std::vector<size_t> pieces = cutInto(in.size(), 15001);
    const Bytes mine = ours(in, pieces, true, Deflater::Format::Zlib);
    if (referenceZlib()) {
      EXPECT_TRUE(zlibCompress(in, pieces, 15) == mine) << in.size();
    }
    uLongf n = static_cast<uLongf>(in.size());
    Bytes back(in.size() + 1);
    EXPECT_EQ(Z_OK, uncompress(back.data(), &n, mine.data(), static_cast<uLong>(mine.size())));
    back.resize(n);
    EXPECT_TRUE(back == in);
  }
}

TEST(Deflate, Adler32MatchesZlib) {
  const Bytes data = randomBytes(100000, 22);
  const Bytes ones(70000, 255);  // the largest sums
  // Around the vector width and the blocks between reductions.
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32),
                   size_t(33), size_t(5536), size_t(5552), size_t(5553), size_t(65535),
                   size_t(65536), size_t(65537), size_t(70000)}) {
    EXPECT_EQ(::adler32(1, data.data(), static_cast<uInt>(n)), fenkchart::adler32(1, data.data(), n)) << n;
    EXPECT_EQ(::adler32(1, ones.data(), static_cast<uInt>(n)), fenkchart::adler32(1, ones.data(), n)) << n;
  }
  // Continuing from a running value.
  const uLong z = ::adler32(::adler32(1, data.data(), 12345), data.data() + 12345, 50000);
  EXPECT_EQ(z, fenkchart::adler32(fenkchart::adler32(1, data.data(), 12345), data.data() + 12345, 50000));
}

TEST(Deflate, MisuseThrows) {
  Deflater d;
  const unsigned char b = 1;
  d.write(&b, 1);
  d.finish();
  EXPECT_THROW(d.write(&b, 1), std::logic_error);
  EXPECT_THROW(d.finish(), std::logic_error);
}
