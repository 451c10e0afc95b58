/*
 * Turns a table of regions into random coordinates for individuals, then merges them into a copy
 * of the genetic file and plots them. The region list is the first link: reading fills it and has
 * DeriveSigmas complete its means and sigmas, without which DrawCoordinates would have nothing
 * valid to draw from. From there on only the two parallel vectors x and y travel, indexed by
 * individual, and both writers rely on that order. The functions keep no state between calls; the
 * random generator belongs to the caller. WriteCoordinatesFiles ties the merged file and the chart
 * together by staging the chart first and undoing the merge if the chart cannot take its place.
 */
#include "CoordinatesGenerator.h"

#include <gsl/gsl_randist.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Chart.h"
#include "NumberToken.h"
#include "OwnedTemp.h"
#include "RegularFile.h"
#include "RowCopier.h"
#include "Voronoi.h"

namespace fenktools {

namespace {

// Half the range over 1.5: the range then spans about three sigmas.
double SigmaOfRange(double dRange) { return dRange * 0.5 / 1.5; }

}  // namespace

SpatialInfoStatus ReadSpatialInfo(const std::string &path, std::int64_t individuals,
                                  std::vector<SpatialRegion> &regions, long long *badLine) {
  regions.clear();
  if (badLine) *badLine = 0;
  std::ifstream in;  // only a regular file: a FIFO would block, a device never end a line
  if (!fenkio::OpenRegular(in, path, std::ios::binary)) return SpatialInfoStatus::CannotOpen;
  std::string line;
  RowFields fields;
  std::int64_t total = 0;
  long long lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before the row test, so skipped lines still advance the number and badLine matches
    // what an editor shows.
    ++lineNo;
    if (!IsTableRow(line)) continue;
    SplitFields(line, fields);
    SpatialRegion r;
    double v[6];
    // The field count is tested first and && stops there, so a short row never reaches fields[0]
    // or the indexing in the loop below.
    bool ok = fields.size() == 7 && ParseNumberToken(fields[0], r.numIndividuals);
    for (int i = 0; ok && i < 6; ++i) ok = ParseFiniteToken(fields[static_cast<std::size_t>(i) + 1], v[i]);
    if (ok) {
      r.xMin = v[0], r.xMax = v[1], r.xSigma = v[2], r.yMin = v[3], r.yMax = v[4], r.ySigma = v[5];
      // Equal limits are accepted and place the region on a line or a point; a sigma of 0 is a
      // request to derive one.
      ok = r.numIndividuals >= 1 && r.xMin <= r.xMax && r.xSigma >= 0 && r.yMin <= r.yMax && r.ySigma >= 0;
    }
    if (!ok) {
      if (badLine) *badLine = lineNo;
      regions.clear();
      return SpatialInfoStatus::BadRecord;
    }
    // Has to come before the addition to total, whose overflow argument rests on this limit.
    if (r.numIndividuals > individuals) {
      if (badLine) *badLine = lineNo;
      regions.clear();
      return SpatialInfoStatus::CountsDiffer;
    }
    total += r.numIndividuals;  // each count <= individuals < 2^33: no overflow
    regions.push_back(r);
  }
  if (in.bad()) return SpatialInfoStatus::CannotOpen;
  // No single row is at fault here, so badLine stays 0. A file without any rows has a total of 0
  // and ends here too, unless individuals is 0.
  if (total != individuals) {
    regions.clear();
    return SpatialInfoStatus::CountsDiffer;
  }
  if (!DeriveSigmas(regions)) {
    regions.clear();
    return SpatialInfoStatus::BadRecord;
  }
  return SpatialInfoStatus::Ok;
}

bool DeriveSigmas(std::vector<SpatialRegion> &regions) {
  if (regions.empty()) return true;
  double xLo = regions[0].xMin, xHi = regions[0].xMax, yLo = regions[0].yMin, yHi = regions[0].yMax;
  for (SpatialRegion &r : regions) {
    xLo = std::min(xLo, r.xMin);
    xHi = std::max(xHi, r.xMax);
    yLo = std::min(yLo, r.yMin);
    yHi = std::max(yHi, r.yMax);
    r.xMean = (r.xMin + r.xMax) * 0.5;
    r.yMean = (r.yMin + r.yMax) * 0.5;
    if (r.xSigma == 0) r.xSigma = SigmaOfRange(r.xMax - r.xMin);
    if (r.ySigma == 0) r.ySigma = SigmaOfRange(r.yMax - r.yMin);
  }
  const double nRegions = static_cast<double>(regions.size());
  // X completed before Y; sigma tests compare with exactly 0.
  auto fill = [&](double SpatialRegion::*sigma, double lo, double hi) {
    // The mean is taken before anything is filled in, so filled values never feed back into it:
    // sigmas 2, 0, 4 turn the 0 into 3. With no non-zero sigma, four regions spread over 0 to 12
    // get (12 / 4) * 0.5 / 1.5 = 1. If all regions share one value on the axis, the sigma stays 0.
    double sum = 0;
    long long nonZero = 0;
    for (const SpatialRegion &r : regions)
      if (r.*sigma != 0) sum += r.*sigma, ++nonZero;
    const double value = nonZero > 0 ? sum / static_cast<double>(nonZero) : SigmaOfRange((hi - lo) / nRegions);
    for (SpatialRegion &r : regions)
      if (r.*sigma == 0) r.*sigma = value;
  };
  fill(&SpatialRegion::xSigma, xLo, xHi);
  fill(&SpatialRegion::ySigma, yLo, yHi);
  // Finite limits can still overflow in the sums and differences above, for example 1e308 + 1e308
  // in a mean.
  for (const SpatialRegion &r : regions)
    if (!std::isfinite(r.xMean) || !std::isfinite(r.yMean) || !std::isfinite(r.xSigma) ||
        !std::isfinite(r.ySigma))
      return false;
  return true;
}

// For a given generator state the result depends on the order of regions and on the order of the
// draws, so reordering either changes the coordinates of the individuals that follow.
void DrawCoordinates(const std::vector<SpatialRegion> &regions, gsl_rng *rng, std::vector<double> &x,
                     std::vector<double> &y) {
  x.clear();
  y.clear();
  std::int64_t total = 0;
  for (const SpatialRegion &r : regions) total += r.numIndividuals;
  x.reserve(static_cast<std::size_t>(total));
  y.reserve(static_cast<std::size_t>(total));
  for (const SpatialRegion &r : regions) {
    if (r.numIndividuals == 1) {  // its centre, without a draw
      x.push_back(r.xMean);
      y.push_back(r.yMean);
      continue;
    }
    for (std::int64_t i = 0; i < r.numIndividuals; ++i) {
      // The limits of the region do not bound the draws: with a sigma derived from the range they
      // lie 1.5 sigmas from the mean, so about 13 % of the values on that axis fall outside. X and
      // Y are separate statements, which fixes which one draws first.
      x.push_back(r.xMean + gsl_ran_gaussian(rng, r.xSigma));
      y.push_back(r.yMean + gsl_ran_gaussian(rng, r.ySigma));
    }
  }
}

CopyResult WriteCombinedFile(const std::string &geneticPath, const std::string &outputPath,
                             const GeneticLayout &layout, const std::vector<double> &x, const std::vector<double> &y,
                             const std::atomic<bool> *cancel) {
  // Keeps the division in the row callback away from zero.
  const long long ploidy = std::max(1LL, layout.ploidy);
  const auto nC = static_cast<std::size_t>(layout.extraColumns);
  RowLayout rows;
  rows.headerRows = layout.headerRows;
  rows.dataRows = static_cast<long long>(x.size()) * ploidy;
  rows.fieldsPerRow = layout.extraColumns + layout.loci;
  return CopyRows(geneticPath, outputPath, rows,
                                     [&](long long row, const RowFields &fields, std::string &out) {
                                       // All rows of one individual share its coordinates: with a
                                       // ploidy of 2, rows 0 and 1 use x[0] and y[0], rows 2 and 3
                                       // use x[1] and y[1]. The size of x sets the number of rows,
                                       // so y must be at least as long.
                                       const auto ind = static_cast<std::size_t>(row / ploidy);
                                       for (std::size_t i = 0; i < nC; ++i) AppendField(out, fields[i]);
                                       AppendNumber(out, x[ind]);
                                       AppendNumber(out, y[ind]);
                                       for (std::size_t i = nC; i < fields.size(); ++i) AppendField(out, fields[i]);
                                       out.push_back('\n');
                                     },
                  cancel);
}

namespace {

// Draws the chart into `path`; a message names `shownPath` (the target a
// temporary file stands in for).
bool drawChart(const std::vector<double> &x, const std::vector<double> &y, const std::string &path,
               const std::string &shownPath, std::string *message) {
  auto fail = [&](const std::string &why) {
    if (message) *message = why;
    return false;
  };
  if (x.empty() || x.size() != y.size()) return fail("There are no coordinates to draw.");
  const auto [xMinIt, xMaxIt] = std::minmax_element(x.begin(), x.end());
  const auto [yMinIt, yMaxIt] = std::minmax_element(y.begin(), y.end());
  const double xMin = *xMinIt, yMin = *yMinIt;
  // For x from -5 to 5, dx is 10, the shift 25, and the points run from 20 to 30. With dx 0 every
  // point lands on 0.
  const double dx = *xMaxIt - xMin, dy = *yMaxIt - yMin;
  // Shifted to positive values, so that the points run from 2 dx to 3 dx.
  const double xShift = 2 * dx - xMin, yShift = 2 * dy - yMin;
  std::vector<double> sx(x.size()), sy(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx[i] = x[i] + xShift;
    sy[i] = y[i] + yShift;
  }
  // Measured again on the shifted values, since the addition rounds and may overflow; the limits
  // then fit the points that are really plotted.
  const auto [sxLo, sxHi] = std::minmax_element(sx.begin(), sx.end());
  const auto [syLo, syHi] = std::minmax_element(sy.begin(), sy.end());
  double xLo = *sxLo, xHi = *sxHi, yLo = *syLo, yHi = *syHi;
  if (!std::isfinite(xLo) || !std::isfinite(xHi) || !std::isfinite(yLo) || !std::isfinite(yHi) ||
      !std::isfinite(xHi - xLo) || !std::isfinite(yHi - yLo))
    return fail("The coordinates are too large to be drawn.");
  // A zero span (all points on one vertical or horizontal line) is widened as
  // in the Voronoi pictures.
  fenkvoronoi::PictureSizing::Spread(xLo, xHi, yHi - yLo);
  // Sees the x limits after the call above may have widened them, so the order of the two calls
  // matters when both spans are zero.
  fenkvoronoi::PictureSizing::Spread(yLo, yHi, xHi - xLo);
  // Taken after the widening, so that a set on one line gets a margin as well. Points from 20 to
  // 30 give limits of 19 and 31.
  const double mx = 0.1 * (xHi - xLo), my = 0.1 * (yHi - yLo);
  xLo -= mx, xHi += mx, yLo -= my, yHi += my;
  int plotW = 0, plotH = 0;
  fenkvoronoi::PictureSizing::PlotSize(xHi - xLo, yHi - yLo, 500, plotW, plotH);

  namespace fc = fenkchart;
  const int margin = 50;  // the plot area sits at (50, 50), 100 pixels narrower than the chart
  auto c = std::make_unique<fc::XYChart>(plotW + 2 * margin, plotH + 2 * margin, 0xffffcc, 0x000000, 1);
  fc::TextBox *title = c->addTitle("Spatial Coordinates", "timesbi.ttf", 14, 0xffffff, fc::kTransparent,
                                   fc::kTransparent);
  title->setBackground(0x804020, fc::kDefault, 0);
  c->setPlotArea(margin, margin, plotW, plotH, 0xffffff, fc::kDefault, fc::kDefault, fc::kTransparent,
                 fc::kTransparent);
  c->setClipping(0);
  struct {
    fc::Axis *axis;
    double lo, hi;
  } axes[2] = {{c->xAxis(), xLo, xHi}, {c->yAxis(), yLo, yHi}};
  for (auto &a : axes) {
    a.axis->setLinearScale(a.lo, a.hi);
    a.axis->setAutoScale(0, 0, 0);
    a.axis->setTickDensity(50, -1);
    a.axis->setColors(fc::kLineColor, fc::kTransparent, fc::kTransparent, fc::kTransparent);
  }
  c->addScatterLayer(sx, sy, "Coordinates", 7, 5, 0xff0000, 0x000000);
  // The chart layer's line says what failed, a failed write with the
  // system's reason.
  if (!c->makeChart(path))
    return fail("Cannot write the coordinates chart " + shownPath + ": " + c->lastError() + ".");
  return true;
}

}  // namespace

// Draws straight to the target, so one name serves both for writing and for messages;
// WriteCoordinatesFiles passes a temporary name for the first.
bool DrawCoordinatesChart(const std::vector<double> &x, const std::vector<double> &y, const std::string &path,
                          std::string *message) {
  return drawChart(x, y, path, path, message);
}

// The order of steps carries the guarantee: whatever can fail early does so before outputPath is
// touched, and the last step that can fail is a single rename of a finished chart.
CoordinatesFiles WriteCoordinatesFiles(const std::string &geneticPath, const std::string &outputPath,
                                       const std::string &chartPath, const GeneticLayout &layout,
                                       const std::vector<double> &x, const std::vector<double> &y,
                                       const std::atomic<bool> *cancel) {
  CoordinatesFiles result;
  if (cancel && cancel->load()) {
    result.data = CopyCancelled();
    return result;
  }
  // Leaves result.data as it stands, so the caller can tell a chart failure from a failed combined
  // file.
  auto chartFailed = [&](const std::string &why) {
    result.chartDrawn = false;
    result.chartMessage = why;
    return result;
  };
  std::error_code ec;
  // Renaming a file over a folder fails: found now, before anything is written.
  if (std::filesystem::is_directory(chartPath, ec))
    return chartFailed("Cannot write the coordinates chart " + chartPath + ": " + std::strerror(EISDIR) + ".");
  if (chartPath.empty()) return chartFailed("No chart file given.");
  const std::string stagedChart = fenkio::OwnedTempName(chartPath);
  std::string why;
  if (!drawChart(x, y, stagedChart, chartPath, &why)) return chartFailed(why);

  // The earlier combined file, kept aside until the chart is in place.
  // (A link to the name itself: a symbolic link there comes back as it was.)
  const auto status = std::filesystem::symlink_status(outputPath, ec);
  // The status is that of the name itself, so a symbolic link whose target is missing still counts
  // as existing and is not mistaken for a free name.
  const bool existed = std::filesystem::exists(status);
  std::string kept;
  if (existed && !std::filesystem::is_directory(status)) {
    kept = fenkio::OwnedTempName(outputPath);
    // A second name for the old file leaves it in place while the new one is written. This relies
    // on the copier putting a new file under outputPath; writing into the old one would change the
    // kept copy too. An empty kept together with existed means that nothing can be put back.
    if (::link(outputPath.c_str(), kept.c_str()) != 0) kept.clear();
  }
  result.data = WriteCombinedFile(geneticPath, outputPath, layout, x, y, cancel);
  // The copier leaves outputPath unchanged on failure, so only the staged chart and the extra link
  // need to go.
  if (!result.data) {
    std::remove(stagedChart.c_str());
    if (!kept.empty()) std::remove(kept.c_str());
    return result;
  }
  if (std::rename(stagedChart.c_str(), chartPath.c_str()) != 0) {
    // Saved at once, because the calls to remove and rename below may overwrite errno before the
    // message is built.
    const int renameError = errno;
    std::remove(stagedChart.c_str());
    // Put the earlier combined file back, or take the new one away.
    bool restored = false;
    // Three cases: a kept link is renamed over the new file, a name that was free before is freed
    // again, and an earlier file that could not be linked leaves restored false, so the new file
    // stays and dataWritten reports it.
    if (!kept.empty()) restored = std::rename(kept.c_str(), outputPath.c_str()) == 0;
    else if (!existed) restored = std::remove(outputPath.c_str()) == 0;
    if (!kept.empty() && !restored) std::remove(kept.c_str());
    result.dataWritten = !restored;
    return chartFailed("Cannot write the coordinates chart " + chartPath + ": " + std::strerror(renameError) + ".");
  }
  // Dropped only now that both files are in place, since until the chart's rename succeeds this
  // link is the way back.
  if (!kept.empty()) std::remove(kept.c_str());
  return result;
}

}  // namespace fenktools
