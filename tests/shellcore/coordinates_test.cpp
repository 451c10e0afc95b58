// The shell's reader of the individuals' coordinates: the layouts it reads and
// the files it refuses, each refusal naming the line.
#include "coordinates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/tools_test_support.h"

using namespace fenk;
using namespace fenkshell;
using tools_test::TempDir;
using tools_test::writeFile;

namespace {
struct Case {
  const char *name;
  const char *data;
  DataLayout layout;
  long long N, D;
  // Expected coordinates, x then y per row, when the file is accepted.
  std::vector<double> xy;
  // Expected part of the message when it is refused.
  const char *error;
};

DataLayout layout(int C, int A, int L, bool sp = false) {
  DataLayout l;
  l.extraColumns = C;
  l.ploidy = A;
  l.loci = L;
  l.oneRowPerIndividual = sp;
  return l;
}

DataLayout fullLayout() {
  DataLayout l = layout(1, 2, 2, true);
  l.extraRows = 2;
  l.recessiveRow = true;
  l.referenceColumn = true;
  l.qualitative = 1;
  l.quantitative = 2;
  return l;
}
}  // namespace

TEST(Coordinates, ReadsOrRefuses) {
  const std::vector<Case> cases = {
      // Default layout, A rows per individual: the last row's coordinates count.
      {"default layout keeps the last row", "a 1 2 7 7\na 3 4 7 7\nb 5 6 7 7\nb 7 8 7 7\n", layout(1, 2, 2), 2, 0,
       {3, 4, 7, 8}, nullptr},
      // Headers of any length, reference, covariates, one-row genotypes, a dummy.
      {"every column group and a dummy",
       "header\nsecond header\n1 2 1 9\nid 1 3 0.5 -1 10 20 1 2 1 2\nid 0 4 0.25 -2 30 40 2 2 1 1\nd 0 0 0 0 -5 1e3 0 0 0 0\n",
       fullLayout(), 2, 1, {10, 20, 30, 40, -5, 1000}, nullptr},
      {"words are read across line ends", "a 1\n2 7\n7 b 3 4 7 7\n", layout(1, 1, 2), 2, 0, {1, 2, 3, 4}, nullptr},
      {"trailing blank lines are no left-overs", "a 1 2\nb 3 4\n\n  \n", layout(1, 1, 0), 2, 0, {1, 2, 3, 4},
       nullptr},
      // Regression: a token that is no number was taken as the end of the
      // file, with "Succeeded." and the individuals after it all at (0, 0).
      {"NA", "a 1 2 7\nb NA 4 7\nc 5 6 7\n", layout(1, 1, 1), 3, 0, {},
       "line 2: \"NA\" is not a number (x coordinate of individual 2)"},
      {"inf", "a 1 inf 7\n", layout(1, 1, 1), 1, 0, {}, "line 1: \"inf\" is not a number (y coordinate of individual 1)"},
      {"nan in a dummy", "a 1 2 7\nd nan 2 7\n", layout(1, 1, 1), 1, 1, {},
       "line 2: \"nan\" is not a number (x coordinate of dummy individual 1)"},
      {"half a number", "a 1 2x 7\n", layout(1, 1, 1), 1, 0, {}, "line 1: \"2x\" is not a number"},
      {"second copy of the default layout", "a 1 2 7\na 3 , 7\n", layout(1, 2, 1), 1, 0, {},
       "line 2: \",\" is not a number (y coordinate of individual 1, copy 2)"},
      {"early end", "a 1 2 7\nb 3 4 7\n", layout(1, 1, 1), 3, 0, {},
       "ends early (after line 2): missing extra column of individual 3"},
      {"early end in the genotypes", "a 1 2 7 7\nb 3 4 7\n", layout(1, 1, 2), 2, 0, {},
       "ends early (after line 2): missing genotype of individual 2, column 2"},
      {"early end in the headers", "one header\n", fullLayout(), 1, 0, {}, "ends early (after line 1): missing extra row 2 of 2"},
      {"left-over tokens", "a 1 2 7\nb 3 4 7\nc 5 6 7\n", layout(1, 1, 1), 2, 0, {},
       "line 3: \"c\" is left over after the last expected value (2 individuals and 0 dummy individuals)"},
      {"one genotype too many", "a 1 2 7 7\n", layout(1, 1, 1), 1, 0, {}, "line 1: \"7\" is left over"},
      // An absurd count ends at the file's end instead of sizing for it.
      {"absurd count", "a 1 2 7\n", layout(1, 1, 1), 2000000000LL, 2000000000LL, {},
       "ends early (after line 1): missing extra column of individual 2"},
      {"absurd genotype count", "a 1 2 7\n", layout(1, 2000000000, 2000000000, true), 1, 0, {},
       "ends early (after line 1): missing genotype of individual 1, column 2"},
      {"no ploidy", "a 1 2 7\n", layout(1, 0, 1), 1, 0, {}, "The ploidy must be at least 1 - LoadCoordinates"},
  };
  TempDir dir;
  const std::string path = dir.file("data.txt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.data);
    DBL_VCTR_2D xy = {{99, 99}};
    std::string error;
    DataLayout counted = c.layout;
    counted.individuals = c.N;
    counted.dummies = c.D;
    const bool ok = loadCoordinates(xy, counted, path, &error);
    if (!c.error) {
      ASSERT_TRUE(ok) << error;
      std::vector<double> flat;
      for (const auto &row : xy) flat.insert(flat.end(), row.begin(), row.end());
      EXPECT_EQ(flat, c.xy);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      if (std::string(c.error).find("line") != std::string::npos) {
        EXPECT_EQ(error.rfind("Data file " + path, 0), 0u) << error;
        const std::string tail = " - LoadCoordinates";
        EXPECT_TRUE(error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
            << error;
      }
    }
  }
}

TEST(Coordinates, UnopenableFileIsReported) {
  TempDir dir;
  DBL_VCTR_2D xy;
  std::string error;
  DataLayout one = layout(0, 1, 0);
  one.individuals = 1;
  EXPECT_FALSE(loadCoordinates(xy, one, dir.file("absent.txt"), &error));
  EXPECT_EQ(error, "Cannot open file " + dir.file("absent.txt") + " - LoadCoordinates");
}

// A large file, with coordinates and genotypes lying across every 1 MiB of
// it, is read whole and right, and a bad value far into it is still reported
// with its line.
TEST(Coordinates, TokensAcrossBlocks) {
  const long long n = 2000, loci = 500;
  std::string text = "head\n";
  std::vector<double> expected;
  const size_t block = 1 << 20;
  bool xCut = false, genotypeCut = false;
  for (long long i = 0; i < n; ++i) {
    // x is written with some 300 leading zeros, so block ends fall inside it.
    const std::string x = std::string(300 + size_t(i * 37 % 101), '0') + std::to_string(i) + ".25";
    const std::string y = "-" + std::to_string(i);
    text += "id" + std::to_string(i) + " ";
    const size_t xStart = text.size();
    text += x + " " + y;
    const size_t genotypes = text.size();
    for (long long l = 0; l < loci; ++l) text += " " + std::to_string((i + l) % 3 + 1);
    text += "\n";
    xCut = xCut || xStart / block != (xStart + x.size()) / block;
    genotypeCut = genotypeCut || genotypes / block != text.size() / block;
    expected.insert(expected.end(), {double(i) + 0.25, -double(i)});
  }
  ASSERT_TRUE(xCut && genotypeCut);
  TempDir dir;
  const std::string path = dir.file("large.txt");
  writeFile(path, text);
  DataLayout l = layout(1, 1, int(loci));
  l.extraRows = 1;
  l.individuals = n;
  DBL_VCTR_2D xy;
  std::string error;
  ASSERT_TRUE(loadCoordinates(xy, l, path, &error)) << error;
  std::vector<double> flat;
  for (const auto &row : xy) flat.insert(flat.end(), row.begin(), row.end());
  EXPECT_EQ(flat, expected);

  const size_t last = text.rfind("-" + std::to_string(n - 1));
  writeFile(path, text.substr(0, last) + "?" + text.substr(last + 1));
  EXPECT_FALSE(loadCoordinates(xy, l, path, &error));
  EXPECT_NE(error.find("line " + std::to_string(n + 1) + ": \"?" + std::to_string(n - 1) +
                       "\" is not a number (y coordinate of individual " + std::to_string(n) + ")"),
            std::string::npos)
      << error;
}
