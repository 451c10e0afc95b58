// Coordinates generator core: region records, sigma derivation, the draws in
// their order, the combined file and the coordinates chart.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "CoordinatesGenerator.h"
#include "tools_test_support.h"

namespace fs = std::filesystem;
using namespace fenktools;
using tools_test::TempDir;
using tools_test::readFile;
using tools_test::writeFile;

namespace {




struct Rng {
  explicit Rng(unsigned long seed) : r(gsl_rng_alloc(gsl_rng_ranlxs2)) { gsl_rng_set(r, seed); }
  ~Rng() { gsl_rng_free(r); }
  gsl_rng *r;
};

std::string g(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Width and height from a PNG's IHDR chunk.
bool pngSize(const std::string &path, unsigned &w, unsigned &h) {
  const std::string s = readFile(path);
  if (s.size() < 24 || s.compare(1, 3, "PNG") != 0) return false;
  auto be32 = [&](std::size_t at) {
    return (unsigned(static_cast<unsigned char>(s[at])) << 24) | (unsigned(static_cast<unsigned char>(s[at + 1])) << 16) |
           (unsigned(static_cast<unsigned char>(s[at + 2])) << 8) | unsigned(static_cast<unsigned char>(s[at + 3]));
  };
  w = be32(16);
  h = be32(20);
  return true;
}

}  // namespace

TEST(CoordinatesGenerator, TwoRegionsGetTheirOwnAndTheMeanSigmas) {
  TempDir dir;
  const std::string sf = dir.file("regions.txt");
  // The second region has no X or Y range, so both its sigmas are the means of
  // the other non-zero sigmas: region 1's derived X sigma and its Y sigma 2.
  writeFile(sf, "3 0 10 0 0 10 2\n2\t20 20 0   5 5 0\n");
  std::vector<SpatialRegion> regions;
  ASSERT_EQ(ReadSpatialInfo(sf, 5, regions), SpatialInfoStatus::Ok);
  ASSERT_EQ(regions.size(), 2u);
  const double xSigma1 = 10.0 * 0.5 / 1.5;
  EXPECT_EQ(regions[0].numIndividuals, 3);
  EXPECT_DOUBLE_EQ(regions[0].xMean, 5);
  EXPECT_DOUBLE_EQ(regions[0].yMean, 5);
  EXPECT_DOUBLE_EQ(regions[0].xSigma, xSigma1);
  EXPECT_DOUBLE_EQ(regions[0].ySigma, 2);
  EXPECT_DOUBLE_EQ(regions[1].xMean, 20);
  EXPECT_DOUBLE_EQ(regions[1].yMean, 5);
  EXPECT_DOUBLE_EQ(regions[1].xSigma, xSigma1);
  EXPECT_DOUBLE_EQ(regions[1].ySigma, 2);
}

TEST(CoordinatesGenerator, SigmasWithoutAnyRangeComeFromTheOverallRange) {
  // Every X range is 0: each X sigma is the overall X range per region, over 3.
  std::vector<SpatialRegion> regions(3);
  const double xs[3] = {1, 4, 7};
  for (int i = 0; i < 3; ++i) {
    regions[i].numIndividuals = 2;
    regions[i].xMin = regions[i].xMax = xs[i];
    regions[i].yMin = 0;
    regions[i].yMax = 6;
  }
  regions[1].ySigma = 4;  // given: kept; the derived Y sigmas are their own
  ASSERT_TRUE(DeriveSigmas(regions));
  for (const SpatialRegion &r : regions) EXPECT_DOUBLE_EQ(r.xSigma, (7.0 - 1.0) / 3 * 0.5 / 1.5);
  EXPECT_DOUBLE_EQ(regions[0].ySigma, 2);
  EXPECT_DOUBLE_EQ(regions[1].ySigma, 4);
  EXPECT_DOUBLE_EQ(regions[2].ySigma, 2);
}

TEST(CoordinatesGenerator, SpatialInformationRefusals) {
  struct Case {
    const char *text;
    SpatialInfoStatus status;
    long long line;
  };
  const Case cases[] = {
      {"0 0 1 0 0 1 0\n", SpatialInfoStatus::BadRecord, 1},            // count below 1
      {"4 2 1 0 0 1 0\n", SpatialInfoStatus::BadRecord, 1},            // X-Min > X-Max
      {"4 0 1 0 3 1 0\n", SpatialInfoStatus::BadRecord, 1},            // Y-Min > Y-Max
      {"4 0 1 -1 0 1 0\n", SpatialInfoStatus::BadRecord, 1},           // negative X sigma
      {"4 0 1 0 0 1 -0.5\n", SpatialInfoStatus::BadRecord, 1},         // negative Y sigma
      {"2 0 1 0 0 1 0\n\n2 0 nan 0 0 1 0\n", SpatialInfoStatus::BadRecord, 3},
      {"4 0 inf 0 0 1 0\n", SpatialInfoStatus::BadRecord, 1},
      {"4 0 1,5 0 0 1 0\n", SpatialInfoStatus::BadRecord, 1},          // decimal comma
      {"4.0 0 1 0 0 1 0\n", SpatialInfoStatus::BadRecord, 1},          // count not an integer
      {"4 0 1 0 0 1\n", SpatialInfoStatus::BadRecord, 1},              // six fields
      {"4 0 1 0 0 1 0 9\n", SpatialInfoStatus::BadRecord, 1},          // eight fields
      {"4 0 1 0 0 1 0x\n", SpatialInfoStatus::BadRecord, 1},           // trailing text
      {"4 0 1 0 +-3 1 0\n", SpatialInfoStatus::BadRecord, 1},          // two signs
      {"3 0 1 0 0 1 0\n", SpatialInfoStatus::CountsDiffer, 0},         // fewer than N + D
      {"3 0 1 0 0 1 0\n2 0 1 0 0 1 0\n", SpatialInfoStatus::CountsDiffer, 0},  // more
      {"5 0 1 0 0 1 0\n-1 0 1 0 0 1 0\n", SpatialInfoStatus::CountsDiffer, 1},  // above N + D at once
      {"9223372036854775807 0 1 0 0 1 0\n9223372036854775807 0 1 0 0 1 0\n", SpatialInfoStatus::CountsDiffer, 1},
      {"\n  \n--\n", SpatialInfoStatus::CountsDiffer, 0},              // no rows at all
      {"4 -1e308 1e308 0 0 1 0\n", SpatialInfoStatus::BadRecord, 0},   // range not finite
  };
  TempDir dir;
  const std::string sf = dir.file("regions.txt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(sf, c.text);
    std::vector<SpatialRegion> regions;
    long long line = -1;
    EXPECT_EQ(ReadSpatialInfo(sf, 4, regions, &line), c.status);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(regions.empty());
    EXPECT_EQ(readFile(sf), c.text);
  }
  std::vector<SpatialRegion> regions;
  EXPECT_EQ(ReadSpatialInfo(dir.file("missing.txt"), 4, regions), SpatialInfoStatus::CannotOpen);
  // Counts beyond 32 bits are read and summed in 64 bits.
  writeFile(sf, "3000000000 0 1 0 0 1 0\n2000000000 0 1 0 0 1 0\n");
  ASSERT_EQ(ReadSpatialInfo(sf, 5000000000LL, regions), SpatialInfoStatus::Ok);
  EXPECT_EQ(regions[0].numIndividuals, 3000000000LL);
  // Exact zeros, a leading '+' and exponents are numbers.
  writeFile(sf, "+4 0 1e1 0.0 -0 0 0\n");
  ASSERT_EQ(ReadSpatialInfo(sf, 4, regions), SpatialInfoStatus::Ok);
  EXPECT_DOUBLE_EQ(regions[0].xMax, 10);
}

TEST(CoordinatesGenerator, DrawsXThenYPerIndividualAndNoneForALoneIndividual) {
  std::vector<SpatialRegion> regions(3);
  regions[0] = {2, 0, 10, 5, 1.5, 0, 4, 2, 0.5};
  regions[1] = {1, 20, 30, 25, 3, 20, 30, 25, 3};  // its centre, no draw
  regions[2] = {2, 0, 0, 0, 2, 0, 0, 0, 7};
  Rng rng(12345), ref(12345);
  std::vector<double> x, y;
  DrawCoordinates(regions, rng.r, x, y);
  ASSERT_EQ(x.size(), 5u);
  ASSERT_EQ(y.size(), 5u);
  const int regionOf[5] = {0, 0, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    const SpatialRegion &r = regions[regionOf[i]];
    if (regionOf[i] == 1) {
      EXPECT_EQ(x[i], 25);
      EXPECT_EQ(y[i], 25);
      continue;
    }
    const double ex = r.xMean + gsl_ran_gaussian(ref.r, r.xSigma);
    const double ey = r.yMean + gsl_ran_gaussian(ref.r, r.ySigma);
    EXPECT_EQ(x[i], ex) << i;
    EXPECT_EQ(y[i], ey) << i;
  }
  // Both generators made the same number of draws.
  EXPECT_EQ(gsl_rng_get(rng.r), gsl_rng_get(ref.r));
}

TEST(CoordinatesGenerator, CombinedFileInsertsTheCoordinatesAfterTheExtraColumns) {
  TempDir dir;
  const std::string gf = dir.file("genes.txt"), out = dir.file("out.txt");
  // Two header rows (one of any length), lines without a word character
  // dropped, tabs and runs of blanks become one blank.
  const std::string genes =
      "loc1 loc2 and more\n"
      "  --  \n"
      "second header\n"
      "ind1\t12 15\n"
      "ind1  13  14\n"
      "ind2 1 2\n"
      "ind2 3 4\n";
  writeFile(gf, genes);
  const std::vector<double> x = {5, 1.0 / 3}, y = {2.5, -1234567.0};
  const CopyResult r = WriteCombinedFile(gf, out, {2, 2, 1, 2}, x, y);
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(readFile(out),
            "loc1 loc2 and more\n"
            "second header\n"
            "ind1 5 2.5 12 15 \n"
            "ind1 5 2.5 13 14 \n"
            "ind2 0.333333 -1.23457e+06 1 2 \n"
            "ind2 0.333333 -1.23457e+06 3 4 \n");
  EXPECT_EQ(readFile(gf), genes);
}

TEST(CoordinatesGenerator, SeededRunGivesTheExactFile) {
  TempDir dir;
  const std::string sf = dir.file("regions.txt"), gf = dir.file("genes.txt"), out = dir.file("out.txt");
  writeFile(sf, "2 0 10 0 0 10 2\n1 20 20 0 5 5 0\n");
  writeFile(gf, "a 1 2\nb 3 4\nc 5 6\n");
  std::vector<SpatialRegion> regions;
  ASSERT_EQ(ReadSpatialInfo(sf, 3, regions), SpatialInfoStatus::Ok);
  Rng rng(7), ref(7);
  std::vector<double> x, y;
  DrawCoordinates(regions, rng.r, x, y);
  const CopyResult r = WriteCombinedFile(gf, out, {0, 1, 1, 2}, x, y);
  ASSERT_TRUE(r) << r.message;
  std::string expected;
  const char *rows[2] = {"a %s %s 1 2 \n", "b %s %s 3 4 \n"};
  for (const char *row : rows) {
    const double ex = 5 + gsl_ran_gaussian(ref.r, 10.0 / 3), ey = 5 + gsl_ran_gaussian(ref.r, 2);
    char buf[128];
    std::snprintf(buf, sizeof buf, row, g(ex).c_str(), g(ey).c_str());
    expected += buf;
  }
  expected += "c 20 5 5 6 \n";
  EXPECT_EQ(readFile(out), expected);
}

TEST(CoordinatesGenerator, CombinedFileRefusalsLeaveNoOutputAndTheInputIntact) {
  TempDir dir;
  const std::string gf = dir.file("genes.txt"), out = dir.file("out.txt");
  const std::vector<double> x = {1, 2}, y = {3, 4};
  struct Case {
    const char *genes;
    GeneticLayout layout;
  };
  const Case cases[] = {
      {"a 1 2\nb 3 4\nc 5 6\n", {0, 2, 1, 2}},  // short: 4 rows expected
      {"a 1 2\nb 3\n", {0, 1, 1, 2}},            // a row without its field count
      {"a 1 2\nb 3 4\nc 5 6\n", {0, 1, 1, 2}},  // rows left over
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.genes);
    writeFile(gf, c.genes);
    const CopyResult r = WriteCombinedFile(gf, out, c.layout, x, y);
    EXPECT_EQ(r.status, CopyStatus::Format);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(readFile(gf), c.genes);
  }
  // The output named as the input, directly or through "..".
  writeFile(gf, "a 1 2\nb 3 4\n");
  for (const std::string &same : {gf, dir.file("../") + fs::path(gf).parent_path().filename().string() + "/genes.txt"}) {
    EXPECT_EQ(WriteCombinedFile(gf, same, {0, 1, 1, 2}, x, y).status, CopyStatus::SameFile) << same;
    EXPECT_EQ(readFile(gf), "a 1 2\nb 3 4\n");
  }
  // A result that cannot be written (its directory is missing), an input that
  // cannot be read.
  EXPECT_EQ(WriteCombinedFile(gf, dir.file("none/out.txt"), {0, 1, 1, 2}, x, y).status, CopyStatus::OutputOpen);
  EXPECT_EQ(WriteCombinedFile(dir.file("missing.txt"), out, {0, 1, 1, 2}, x, y).status, CopyStatus::InputOpen);
  EXPECT_FALSE(fs::exists(dir.file("none")));
}

TEST(CoordinatesGenerator, ChartKeepsTheAspectAndSurvivesDegenerateSpans) {
  struct Case {
    const char *name;
    std::vector<double> x, y;
    unsigned width, height;  // whole chart: plot area + 100
  };
  const Case cases[] = {
      {"wide", {0, 10, 5}, {0, 5, 1}, 1100, 600},     // 12 x 6 after the 10 % margins
      {"tall", {0, 5}, {0, 10}, 600, 1100},
      {"single point", {3}, {-7}, 600, 600},          // both spans 0: a unit square
      {"one vertical line", {4, 4, 4}, {0, 2, 8}, 600, 600},  // X spread by the Y span
      {"one horizontal line", {0, 3}, {1, 1}, 600, 600},
      {"extreme ratio", {0, 1e9}, {0, 1}, 5100, 600},  // the long side capped
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = dir.file("chart.png");
    fs::remove(png);
    std::string message;
    ASSERT_TRUE(DrawCoordinatesChart(c.x, c.y, png, &message)) << message;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(pngSize(png, w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // Values whose shift overflows, no points, or a missing folder: refused,
  // nothing written.
  std::string message;
  EXPECT_FALSE(DrawCoordinatesChart({-1e308, 1e308}, {0, 1}, dir.file("huge.png"), &message));
  EXPECT_FALSE(fs::exists(dir.file("huge.png")));
  EXPECT_FALSE(DrawCoordinatesChart({}, {}, dir.file("empty.png"), &message));
  EXPECT_FALSE(DrawCoordinatesChart({1, 2}, {1, 2}, dir.file("none/c.png"), &message));
  EXPECT_FALSE(message.empty());
}
