/*
 * Turns one coordinate pair per individual into a matrix of distances, held in memory or written
 * as text. ReadGeoCoordinates fills a vector of points and, in great-circle mode, checks the
 * latitudes, which the later steps take as they come. DistanceRows prepares the trigonometry once
 * and then computes a row per call without changing its members, so threads can share it.
 * WriteDistanceFile keeps two text buffers that swap roles: one block goes to the file while the
 * next is computed.
 */
#include "GeoDistances.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>

#include "IOUtilities.h"
#include "NumberToken.h"
#include "OutOfMemory.h"
#include "RegularFile.h"
#include "RowCopier.h"
#include "ToolPaths.h"

using fenk::AtomicOutFile;
using fenk::ThreadBudget;

namespace fenktools {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
// Far above the rounding of a scaled fraction (about 1e-12 minute for
// coordinates up to 360) and far below anything a user types.
constexpr double kMinuteTolerance = 1e-9;
}  // namespace

double DegreesMinutesToDegrees(double v) {
  // The sign is set aside because floor rounds downwards: on -45.30 itself it would give -46,
  // while on 45.30 it gives 45, then 30 minutes, and the result is -45.5.
  const double sign = v < 0 ? -1.0 : 1.0;
  const double a = std::fabs(v);
  const double deg = std::floor(a);
  const double minutes = std::floor((a - deg) * 100.0 + kMinuteTolerance);
  return sign * (deg + minutes / 60.0);
}

GeoResult ReadGeoCoordinates(const std::string &path, const GeoLayout &layout, DistanceKind kind,
                             std::vector<GeoPoint> &points) {
  points.clear();
  // Only a regular file: a FIFO would block the open, a device never end a line.
  std::ifstream in;
  std::string why;
  if (!fenkio::OpenRegular(in, path, std::ios::in | std::ios::binary, &why))
    return {GeoStatus::InputOpen, "Cannot open file " + path + ": " + why + "."};
  const long long rowsPer = layout.oneLine ? 1 : layout.ploidy;
  const long long totalRows = layout.extraRows + layout.individuals * rowsPer;
  const size_t xField = static_cast<size_t>(layout.extraColumns);
  points.reserve(static_cast<size_t>(layout.individuals));
  std::string line;
  RowFields fields;
  long long lineNo = 0, row = 0;
  auto where = [&]() { return path + ", line " + std::to_string(lineNo) + ": "; };
  // The count is tested before the read, so nothing past the last expected row is looked at;
  // CopyRows, by contrast, refuses rows left over.
  while (row < totalRows && std::getline(in, line)) {
    ++lineNo;
    if (!IsTableRow(line)) continue;
    // Header rows come out negative. With 2 rows per individual, data row 0 is skipped and data
    // row 1 is used, since (1 + 1) % 2 is 0, for individual 1 / 2 = 0.
    const long long dataRow = row++ - layout.extraRows;
    // Only an individual's last row carries the coordinates that count.
    if (dataRow < 0 || (dataRow + 1) % rowsPer != 0) continue;
    const long long individual = dataRow / rowsPer;
    SplitFields(line, fields);
    if (fields.size() < xField + 2)
      return {GeoStatus::Format, where() + std::to_string(fields.size()) + " fields, but " +
                                     std::to_string(xField + 2) + " needed for the extra columns, X and Y."};
    GeoPoint p;
    const char *names[2] = {"X", "Y"};
    double *values[2] = {&p.x, &p.y};
    for (int k = 0; k < 2; ++k)
      if (!ParseFiniteToken(fields[xField + k], *values[k]))
        return {GeoStatus::Format, where() + "\"" + std::string(fields[xField + k]) + "\" is not a number (" +
                                       names[k] + " of individual " + std::to_string(individual + 1) + ")."};
    // The converted angle is tested, not the number as typed: 89.75 means 89 degrees and 75
    // minutes, so 90.25 degrees, and is refused.
    if (kind == DistanceKind::GreatCircle && std::fabs(DegreesMinutesToDegrees(p.y)) > 90.0)
      return {GeoStatus::Latitude, where() + "latitude " + std::string(fields[xField + 1]) + " of individual " +
                                       std::to_string(individual + 1) + " is beyond 90 degrees."};
    points.push_back(p);
  }
  // A read error also ends the loop early, so it is tested first; otherwise it would be reported
  // as a short file.
  if (in.bad()) return {GeoStatus::InputOpen, "Cannot read file " + path + "."};
  if (row < totalRows) {
    points.clear();
    return {GeoStatus::Format, path + " ends early (after line " + std::to_string(lineNo) + "): " +
                                   std::to_string(row) + " rows, expected " + std::to_string(totalRows) + "."};
  }
  return {};
}

DistanceRows::DistanceRows(const std::vector<GeoPoint> &points, DistanceKind kind) : points_(points), kind_(kind) {
  if (kind_ != DistanceKind::GreatCircle) return;
  const size_t n = points_.size();
  lon_.resize(n);
  sinLat_.resize(n);
  cosLat_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double lat = DegreesMinutesToDegrees(points_[i].y) * kRadPerDeg;
    lon_[i] = DegreesMinutesToDegrees(points_[i].x) * kRadPerDeg;
    sinLat_[i] = std::sin(lat);
    cosLat_[i] = std::cos(lat);
  }
}

void DistanceRows::row(size_t i, double *out) const {
  const size_t n = points_.size();
  const double xi = points_[i].x, yi = points_[i].y;
  if (kind_ == DistanceKind::Euclidean) {
    for (size_t j = 0; j < n; ++j) {
      const double dx = xi - points_[j].x, dy = yi - points_[j].y;
      out[j] = std::sqrt(dx * dx + dy * dy);
    }
    out[i] = 0.0;
    return;
  }
  const double loni = lon_[i], sinLati = sinLat_[i], cosLati = cosLat_[i];
  for (size_t j = 0; j < n; ++j) {
    // The difference needs no wrapping at 180 degrees: only its cosine and its squared sine count.
    const double dLambda = loni - lon_[j];
    const double sinD = std::sin(dLambda), cosD = std::cos(dLambda);
    const double a = sinD * cosLat_[j];
    const double b = cosLati * sinLat_[j] - sinLati * cosLat_[j] * cosD;
    const double num = std::sqrt(a * a + b * b);
    const double den = sinLati * sinLat_[j] + cosLati * cosLat_[j] * cosD;
    // den turns negative for points more than a quarter circle apart, and atan2 then answers
    // angles up to pi. Two points on the equator 90 degrees apart give num 1 and den 0, so pi / 2
    // times the radius, about 10010 km.
    double d = kEarthRadiusKm * std::atan2(num, den);
    if (!std::isfinite(d)) {
      // Cannot happen with finite inputs; kept as the plane distance of the raw values.
      const double dx = xi - points_[j].x, dy = yi - points_[j].y;
      d = std::sqrt(dx * dx + dy * dy);
    }
    out[j] = d;
  }
  out[i] = 0.0;
}

namespace {
// Each row goes through a raw pointer with no size check, so dist[i] must already hold
// points.size() values.
void fillMatrix(const std::vector<GeoPoint> &points, DistanceKind kind, std::vector<std::vector<double>> &dist) {
  const DistanceRows rows(points, kind);
  for (size_t i = 0; i < points.size(); ++i) rows.row(i, dist[i].data());
}
}  // namespace

void ComputeGCDist(const std::vector<std::vector<double>> &coord, std::vector<std::vector<double>> &dist,
                   bool longFirst) {
  std::vector<GeoPoint> points(coord.size());
  for (size_t i = 0; i < coord.size(); ++i)
    points[i] = longFirst ? GeoPoint{coord[i][0], coord[i][1]} : GeoPoint{coord[i][1], coord[i][0]};
  fillMatrix(points, DistanceKind::GreatCircle, dist);
}

void ComputeEuclidianDist(const std::vector<std::vector<double>> &coord, std::vector<std::vector<double>> &dist) {
  std::vector<GeoPoint> points(coord.size());
  for (size_t i = 0; i < coord.size(); ++i) points[i] = {coord[i][0], coord[i][1]};
  fillMatrix(points, DistanceKind::Euclidean, dist);
}

GeoResult WriteDistanceFile(const std::vector<GeoPoint> &points, DistanceKind kind, const std::string &outputPath,
                            const std::string &inputPath, ThreadBudget threads, const std::atomic<bool> *cancel) {
  if (outputPath.empty()) return {GeoStatus::OutputOpen, "No result file given."};
  if (SameFile(inputPath, outputPath))
    return {GeoStatus::SameFile, "The result file " + outputPath + " is the input file " + inputPath + "."};
  AtomicOutFile out(outputPath, "WriteDistanceFile");
  if (!out.isOpen()) return {GeoStatus::OutputOpen, OpenFailure(outputPath, out.error())};
  const DistanceRows rows(points, kind);
  const size_t n = rows.size();
  // Computing and formatting a row costs far more than writing it: rows are
  // prepared in shares, a block at a time, by the threads of the budget and
  // by the calling thread once it has written the block before in order.
  // Small matrices stay on the calling thread.
  const size_t shares = n < 256 ? 1 : static_cast<size_t>(std::min(8, threads.Extra() + 1));
  const size_t block = shares * 4;
  std::vector<std::string> texts[2];
  texts[0].resize(std::min(block, n));
  texts[1].resize(std::min(block, n));
  std::atomic<bool> outOfMemory{false};
  auto prepare = [&](std::vector<std::string> *target, size_t first, size_t count, size_t worker) {
    // An exception must not leave a worker thread: it would end the program.
    try {
      std::vector<double> row(n);
      // Each worker steps by the number of shares: with 4 shares, worker 1 fills rows 1, 5, 9 and
      // 13 of the block. No two workers touch the same string, so the strings need no lock.
      for (size_t k = worker; k < count; k += shares) {
        rows.row(first + k, row.data());
        std::string &text = (*target)[k];
        text.clear();
        text.reserve(n * 13 + 1);  // "-1.23457e+06 " is a typical longest field
        for (size_t j = 0; j < n; ++j) AppendNumber(text, row[j]);
        text.push_back('\n');
      }
    } catch (const std::bad_alloc &) {
      outOfMemory = true;
    }
  };
  bool written = true;
  auto writeBlock = [&](const std::vector<std::string> &block_, size_t count) {
    for (size_t k = 0; k < count && written; ++k) written = out.write(block_[k].data(), block_[k].size());
  };
  size_t pending = 0, last = 0;  // rows of the previous block still to be written, and its buffer
  auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  for (size_t first = 0, b = 0; first < n && written && !outOfMemory; first += block, b ^= 1) {
    // Returning here leaves no thread behind: the previous pass has joined its own, which use
    // locals of this function.
    if (cancelled()) return {GeoStatus::Cancelled, "Cancelled."};
    const size_t count = std::min(block, n - first);
    if (shares == 1) {
      prepare(&texts[b], first, count, 0);
      writeBlock(texts[b], count);
      continue;
    }
    std::vector<std::thread> pool;
    // Room is made before the first thread starts, so the vector need not grow while threads are
    // running.
    pool.reserve(shares - 1);
    try {
      for (size_t t = 0; t + 1 < shares; ++t) pool.emplace_back(prepare, &texts[b], first, count, t);
    } catch (const std::system_error &) {
      // No more threads: the shares of those not started are done here too.
    }
    // The workers fill texts[b] while the other buffer, complete since the last join, is written.
    // On the first pass pending is 0 and nothing is written.
    writeBlock(texts[b ^ 1], pending);
    // Starts at the first share without a thread. With 4 shares and 3 threads that is share 3
    // alone; had just 1 thread started, shares 1, 2 and 3 would be done here.
    for (size_t t = pool.size(); t < shares; ++t) prepare(&texts[b], first, count, t);
    for (std::thread &t : pool) t.join();
    pending = count;
    last = b;
  }
  // Tested before the last write and the commit, as a worker that ran out of memory leaves its
  // rows unfinished.
  if (outOfMemory) return {GeoStatus::Write, kOutOfMemory};
  // The threaded loop leaves its last block unwritten: with 300 rows and blocks of 16, the last
  // pass starts at row 288 and leaves 12 rows pending.
  writeBlock(texts[last], pending);
  if (!written || !out.commit()) return {GeoStatus::Write, WriteFailure(outputPath, out.error())};
  return {};
}

}  // namespace fenktools
