// Geographic distances between the individuals of a genotype file.
//
// What: reads one coordinate pair per individual from a ZORV-format file and
// writes the N x N matrix of great-circle or Euclidean distances between them.
// Contract:
// - Coordinates are the two fields after the C extra columns of an
//   individual's last row (rows are lines holding a word character, fields are
//   separated by runs of white space); each must be a finite number written
//   in full ("12,5", "nan", "1e999" and "12abc" are refused). In great-circle
//   mode X is the longitude and Y the latitude, both as degrees.minutes, and a
//   latitude beyond +-90 degrees is refused.
// - The distance file holds N lines; line i holds the N distances from
//   individual i, each written as a text stream writes a double by default and
//   followed by one blank. It is written whole or not at all.
// Notes: great-circle distances use the Vincenty form of the central angle
// (atan2 of the chord components) on a sphere of radius 6372.795 km, which
// stays accurate for short and antipodal pairs. The matrix is computed and
// written row by row: memory O(N) (a block of up to 32 rows of text), time
// O(N^2) with the sines and cosines of each latitude computed once; the two
// orders of a pair are computed separately, as in a full matrix. From 256
// individuals up the rows of a block are prepared in up to 8 shares: the
// calling thread takes one after writing the block before, threads of the
// caller's budget the others. The file does not depend on their number.
#ifndef FENK_TOOLS_GEODISTANCES_H
#define FENK_TOOLS_GEODISTANCES_H

#include <atomic>
#include <string>
#include <vector>

#include "ThreadBudget.h"

namespace fenktools {

// Mean radius of the Earth, in kilometres: the unit of great-circle distances.
constexpr double kEarthRadiusKm = 6372.795;

// Reads v as degrees.minutes and answers decimal degrees: 45.30 is 45 degrees
// 30 minutes (45.5). Minutes are the first two decimals, truncated (45.305
// is 45 degrees 30 minutes); the fraction is floored with a tolerance of 1e-9
// minute so that 45.30, held a hair below 45.3, is not read as 29 minutes.
// Minutes above 59 are taken as they are (45.75 is 46.25 degrees). A negative
// v gives the negative of its absolute value's angle.
double DegreesMinutesToDegrees(double v);

enum class DistanceKind { GreatCircle, Euclidean };

struct GeoPoint {
  double x = 0;  // first coordinate column (longitude in great-circle mode)
  double y = 0;  // second coordinate column (latitude)
};

struct GeoLayout {
  long long individuals = 0;   // N
  long long ploidy = 1;        // rows per individual unless oneLine
  long long extraRows = 0;     // R header rows
  long long extraColumns = 0;  // C fields before X
  bool oneLine = false;        // one row per individual
};

enum class GeoStatus { Ok, SameFile, InputOpen, Format, Latitude, OutputOpen, Write, Cancelled };

struct GeoResult {
  GeoStatus status = GeoStatus::Ok;
  std::string message;  // empty on success
  explicit operator bool() const { return status == GeoStatus::Ok; }
};

// Reads the N coordinate pairs. InputOpen: the file cannot be opened or is not
// a regular file (a FIFO or a device is refused without blocking). Format: a short file, a row without two
// fields after its extra columns, or a coordinate that is not a finite number;
// Latitude: a latitude beyond +-90 degrees in great-circle mode. The message
// names the line.
GeoResult ReadGeoCoordinates(const std::string &path, const GeoLayout &layout, DistanceKind kind,
                             std::vector<GeoPoint> &points);

// One row of the distance matrix at a time, each individual's trigonometry
// prepared once.
class DistanceRows {
 public:
  DistanceRows(const std::vector<GeoPoint> &points, DistanceKind kind);
  size_t size() const { return points_.size(); }
  // row[j] = distance from individual i to individual j, for every j < size().
  void row(size_t i, double *row) const;

 private:
  std::vector<GeoPoint> points_;
  DistanceKind kind_;
  std::vector<double> lon_, sinLat_, cosLat_;  // radians; great-circle mode only
};

// Whole matrices, for callers that hold one (dist must already be n x n; every
// element is written). coord rows hold at least two values; with longFirst
// column 0 is the longitude and column 1 the latitude, otherwise the reverse.
// Latitudes are not checked here; the reader checks them.
void ComputeGCDist(const std::vector<std::vector<double>> &coord, std::vector<std::vector<double>> &dist,
                   bool longFirst);
void ComputeEuclidianDist(const std::vector<std::vector<double>> &coord, std::vector<std::vector<double>> &dist);

// Writes the distance file (see Contract); refuses an output that names
// inputPath (SameFile) or is empty (OutputOpen). `threads`: what it may start
// beside the calling thread (none by default).
// `cancel`, when given, is polled before each block of rows: once raised the
// file is not written (Cancelled).
GeoResult WriteDistanceFile(const std::vector<GeoPoint> &points, DistanceKind kind, const std::string &outputPath,
                            const std::string &inputPath = std::string(),
                            fenk::ThreadBudget threads = fenk::ThreadBudget(),
                            const std::atomic<bool> *cancel = nullptr);

}  // namespace fenktools

#endif
