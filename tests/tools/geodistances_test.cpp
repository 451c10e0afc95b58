// Geographic distances: degrees.minutes, great-circle values against an
// independent haversine on the same sphere, the strict coordinate reader and
// the distance file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GeoDistances.h"
#include "RowCopier.h"
#include "tools_test_support.h"

using namespace fenk;

namespace fs = std::filesystem;
using namespace fenktools;
using tools_test::TempDir;
using tools_test::readFile;
using tools_test::writeFile;

namespace {
const double kPi = std::acos(-1.0);


// Haversine in its atan2 form, from decimal degrees: independent of the
// central-angle form under test.
double haversineKm(double lonA, double latA, double lonB, double latB) {
  const double r = kPi / 180;
  const double dLat = (latB - latA) * r, dLon = (lonB - lonA) * r;
  const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(latA * r) * std::cos(latB * r) * std::pow(std::sin(dLon / 2), 2);
  return 2 * kEarthRadiusKm * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}
}  // namespace

TEST(DegreesMinutes, KnownValues) {
  const struct {
    double v, degrees;
  } cases[] = {
      {45.30, 45.5},                   // held a hair below 45.3: once read as 45 deg 29'
      {45.305, 45.5},                  // the third decimal is dropped
      {45.75, 46.25},                  // minutes above 59 are taken as they are
      {-12.25, -(12 + 25.0 / 60)},     // a negative value: the angle of its absolute value, negated
      {-0.30, -0.5},
      {0.0, 0.0},
      {10.59, 10 + 59.0 / 60},
      {179.01, 179 + 1.0 / 60},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(DegreesMinutesToDegrees(c.v), c.degrees) << c.v;
}

// Every two-decimal minute typed for common degree values reads back as typed.
TEST(DegreesMinutes, EveryTypedMinuteReadsExactly) {
  for (int deg : {0, 1, 12, 45, 89, 90, 179, 180, 359})
    for (int min = 0; min < 60; ++min) {
      char text[32];
      std::snprintf(text, sizeof text, "%d.%02d", deg, min);
      const double v = std::strtod(text, nullptr);
      EXPECT_DOUBLE_EQ(DegreesMinutesToDegrees(v), deg + min / 60.0) << text;
      EXPECT_DOUBLE_EQ(DegreesMinutesToDegrees(-v), -(deg + min / 60.0)) << text;
    }
}

TEST(GreatCircle, KnownPairsAgreeWithHaversine) {
  // Coordinates as typed (degrees.minutes), longitude first.
  const struct {
    const char *name;
    GeoPoint a, b;
    double exactKm;  // < 0: only the haversine check
  } cases[] = {
      {"equator quarter", {0, 0}, {90, 0}, kEarthRadiusKm * kPi / 2},
      {"equator half", {0, 0}, {180, 0}, kEarthRadiusKm * kPi},
      {"pole to equator", {0, 90}, {37.15, 0}, kEarthRadiusKm * kPi / 2},
      {"one minute of latitude", {10.30, 45.30}, {10.30, 45.31}, kEarthRadiusKm * kPi / 180 / 60},
      {"short pair", {2.21, 48.51}, {2.22, 48.52}, -1},
      {"negative minutes", {-12.25, -0.30}, {12.25, 0.30}, -1},
      {"antimeridian", {179.30, 10.00}, {-179.30, 10.00}, -1},
      {"near antipodal", {0.00, 10.00}, {179.59, -10.00}, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DistanceRows rows({c.a, c.b}, DistanceKind::GreatCircle);
    double r0[2], r1[2];
    rows.row(0, r0);
    rows.row(1, r1);
    EXPECT_EQ(r0[0], 0.0);
    EXPECT_EQ(r1[1], 0.0);
    const double h = haversineKm(DegreesMinutesToDegrees(c.a.x), DegreesMinutesToDegrees(c.a.y),
                                 DegreesMinutesToDegrees(c.b.x), DegreesMinutesToDegrees(c.b.y));
    EXPECT_NEAR(r0[1], h, 1e-9 * std::max(h, 1.0));
    EXPECT_NEAR(r1[0], h, 1e-9 * std::max(h, 1.0));
    if (c.exactKm >= 0) {
      EXPECT_NEAR(r0[1], c.exactKm, 1e-9 * c.exactKm);
    }
  }
  // The antimeridian pair is one degree of longitude apart, not 359.
  const DistanceRows anti({{179.30, 0}, {-179.30, 0}}, DistanceKind::GreatCircle);
  double r[2];
  anti.row(0, r);
  EXPECT_NEAR(r[1], kEarthRadiusKm * kPi / 180, 1e-9);
}

// The whole-matrix forms: latitude first gives the same matrix as longitude
// first with the columns swapped, and the matrix is the rows.
TEST(GreatCircle, WholeMatrixEitherColumnOrder) {
  const std::vector<std::vector<double>> lonLat = {{2.21, 48.51}, {-73.58, 40.45}, {151.12, -33.52}, {0, 0}};
  std::vector<std::vector<double>> latLon;
  for (const auto &r : lonLat) latLon.push_back({r[1], r[0]});
  std::vector<std::vector<double>> a(4, std::vector<double>(4, -1)), b = a, e = a;
  ComputeGCDist(lonLat, a, true);
  ComputeGCDist(latLon, b, false);
  EXPECT_EQ(a, b);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) {
      const double h = haversineKm(DegreesMinutesToDegrees(lonLat[i][0]), DegreesMinutesToDegrees(lonLat[i][1]),
                                   DegreesMinutesToDegrees(lonLat[j][0]), DegreesMinutesToDegrees(lonLat[j][1]));
      EXPECT_NEAR(a[i][j], h, 1e-9 * std::max(h, 1.0)) << i << "," << j;
    }
  ComputeEuclidianDist(lonLat, e);
  EXPECT_DOUBLE_EQ(e[0][3], std::hypot(2.21, 48.51));
  EXPECT_EQ(e[2][2], 0.0);
}

TEST(Euclidean, PlaneDistancesOfRawValues) {
  const DistanceRows rows({{0, 0}, {3, 4}, {3, -4}}, DistanceKind::Euclidean);
  double r[3];
  rows.row(1, r);
  EXPECT_EQ(r[0], 5.0);
  EXPECT_EQ(r[1], 0.0);
  EXPECT_EQ(r[2], 8.0);
}

TEST(DistanceFile, ExactTextAndLayoutsAgree) {
  TempDir dir;
  // The same three individuals, ploidy 2, in the several-line layout (aligned
  // columns, tabs; only the last row of each counts) and the one-line layout.
  writeFile(dir.file("multi.txt"),
            "header row\n\n"
            "ind1   9.99  9.99  A B\n"
            "ind1\t0.00\t0.00\tA B\n"
            "ind2 1 1 A B\n"
            "ind2 90.00 0 A B\n"
            "ind3 0 0 A B\n"
            "ind3  180  0.00 C D\n");
  writeFile(dir.file("one.txt"), "header row\nind1 0 0 A B\nind2 90 0 A B\nind3 180 0 C D\n");
  std::vector<GeoPoint> multi, one;
  ASSERT_TRUE(ReadGeoCoordinates(dir.file("multi.txt"), {3, 2, 1, 1, false}, DistanceKind::GreatCircle, multi));
  ASSERT_TRUE(ReadGeoCoordinates(dir.file("one.txt"), {3, 2, 1, 1, true}, DistanceKind::GreatCircle, one));
  ASSERT_TRUE(WriteDistanceFile(multi, DistanceKind::GreatCircle, dir.file("m.dist")));
  ASSERT_TRUE(WriteDistanceFile(one, DistanceKind::GreatCircle, dir.file("o.dist")));
  EXPECT_EQ(readFile(dir.file("m.dist")), "0 10010.4 20020.7 \n10010.4 0 10010.4 \n20020.7 10010.4 0 \n");
  EXPECT_EQ(readFile(dir.file("m.dist")), readFile(dir.file("o.dist")));

  ASSERT_TRUE(WriteDistanceFile({{1, 2}}, DistanceKind::Euclidean, dir.file("single.dist")));
  EXPECT_EQ(readFile(dir.file("single.dist")), "0 \n");
  ASSERT_TRUE(WriteDistanceFile({{0, 0}, {3000, 4000}}, DistanceKind::Euclidean, dir.file("e.dist")));
  EXPECT_EQ(readFile(dir.file("e.dist")), "0 5000 \n5000 0 \n");
}

// Large matrices are prepared by several threads a block at a time: whatever
// the caller's thread budget, the file must still be every row in order,
// exactly as one row at a time gives it.
TEST(DistanceFile, ThreadedBlocksWriteEveryRowInOrder) {
  TempDir dir;
  std::vector<GeoPoint> points;
  unsigned long state = 20261217;  // fixed seed: a small linear congruential sequence
  auto next = [&]() {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 301; ++i) points.push_back({next() * 360 - 180, next() * 178 - 89});
  for (DistanceKind kind : {DistanceKind::GreatCircle, DistanceKind::Euclidean}) {
    const DistanceRows rows(points, kind);
    std::vector<double> row(points.size());
    std::string expected;
    for (size_t i = 0; i < points.size(); ++i) {
      rows.row(i, row.data());
      for (double v : row) AppendNumber(expected, v);
      expected.push_back('\n');
    }
    for (const int extra : {0, 1, 3, 7, 12}) {
      ASSERT_TRUE(WriteDistanceFile(points, kind, dir.file("t.dist"), std::string(), ThreadBudget(extra)));
      EXPECT_TRUE(readFile(dir.file("t.dist")) == expected) << extra << " threads beside the caller";
    }
  }
}

TEST(DistanceFile, ReaderRefusals) {
  const struct {
    const char *name;
    const char *text;
    GeoLayout layout;
    DistanceKind kind;
    GeoStatus status;
    const char *messagePart;
  } cases[] = {
      {"decimal comma", "a 12,5 4 G\n", {1, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "\"12,5\""},
      {"nan", "a 1 nan G\n", {1, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "Y of individual 1"},
      {"infinite", "a inf 1 G\n", {1, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "\"inf\""},
      {"overflow", "a 1e999 1 G\n", {1, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "\"1e999\""},
      {"trailing text", "a 12abc 1 G\n", {1, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "12abc"},
      {"no Y", "h\na 1\n", {1, 1, 1, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "line 2: 2 fields"},
      {"short file", "a 1 1 G\n", {2, 1, 0, 1, true}, DistanceKind::Euclidean, GeoStatus::Format, "ends early"},
      {"latitude beyond 90", "a 0 90.30 G\n", {1, 1, 0, 1, true}, DistanceKind::GreatCircle, GeoStatus::Latitude,
       "beyond 90"},
      {"latitude minutes past 90", "a 0 -89.75 G\n", {1, 1, 0, 1, true}, DistanceKind::GreatCircle,
       GeoStatus::Latitude, "-89.75"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("in.txt"), c.text);
    std::vector<GeoPoint> points;
    const GeoResult r = ReadGeoCoordinates(dir.file("in.txt"), c.layout, c.kind, points);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
  }
  // The same large latitude is a plain value for Euclidean distances, and 90 itself is a pole.
  writeFile(dir.file("in.txt"), "a 0 90.30 G\nb 0 90 G\nc +1 -90.00 G\n");
  std::vector<GeoPoint> points;
  EXPECT_TRUE(ReadGeoCoordinates(dir.file("in.txt"), {3, 1, 0, 1, true}, DistanceKind::Euclidean, points));
  writeFile(dir.file("in.txt"), "b 0 90 G\nc +1 -90.00 G\n");
  EXPECT_TRUE(ReadGeoCoordinates(dir.file("in.txt"), {2, 1, 0, 1, true}, DistanceKind::GreatCircle, points));
  EXPECT_EQ(points.size(), 2u);
  EXPECT_EQ(ReadGeoCoordinates(dir.file("none.txt"), {1, 1, 0, 0, true}, DistanceKind::Euclidean, points).status,
            GeoStatus::InputOpen);
}

// A write that fails part way (a file size limit standing in for a full disk)
// leaves no result that looks complete, and an older result stays as it was.
TEST(DistanceFile, FailedWriteLeavesNoResult) {
  TempDir dir;
  writeFile(dir.file("old.dist"), "old\n");
  std::vector<GeoPoint> points;
  for (int i = 0; i < 400; ++i) points.push_back({i * 0.5, i * 0.2});
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const GeoResult r = WriteDistanceFile(points, DistanceKind::GreatCircle, dir.file("old.dist"));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, GeoStatus::Write) << r.message;
  EXPECT_EQ(readFile(dir.file("old.dist")), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(DistanceFile, NeverOverwritesTheInput) {
  TempDir dir;
  writeFile(dir.file("in.txt"), "a 0 0 G\n");
  EXPECT_EQ(WriteDistanceFile({{0, 0}}, DistanceKind::Euclidean, dir.file("./in.txt"), dir.file("in.txt")).status,
            GeoStatus::SameFile);
  EXPECT_EQ(readFile(dir.file("in.txt")), "a 0 0 G\n");
  EXPECT_EQ(WriteDistanceFile({{0, 0}}, DistanceKind::Euclidean, "").status, GeoStatus::OutputOpen);
}
