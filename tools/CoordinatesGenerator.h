// Coordinates generator: spatial coordinates for individuals by region.
//
// What: reads the spatial information file (one region per row: count, X-Min,
// X-Max, X-Sigma, Y-Min, Y-Max, Y-Sigma), derives the centre of each region
// and the sigmas left at 0, draws two Gaussian coordinates per individual,
// writes the genetic information file again with X and Y inserted after the
// extra columns of every row, and draws the points as a PNG chart.
// Contract:
// - The spatial information file is read strictly, by the shell's table rule
//   (rows are lines holding a word character): every row has exactly seven
//   fields, the count is an integer from 1, the other six are finite numbers,
//   min <= max and sigma >= 0. A count above the number of individuals (N + D)
//   is refused at once, so the 64-bit total cannot overflow.
// - Individuals are given to the regions in file order. A region of one
//   individual gets its centre and draws nothing; every other individual
//   draws X then Y from the caller's generator, in individual order.
// - The combined file is written through the row copier: complete or not at
//   all, never over an input.
// Notes: linear in the size of the files; memory holds one X and one Y per
// individual. No Qt.
#ifndef FENK_TOOLS_COORDINATESGENERATOR_H
#define FENK_TOOLS_COORDINATESGENERATOR_H

#include <gsl/gsl_rng.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RowCopier.h"

namespace fenktools {

// One region, in the units of the user's coordinates.
struct SpatialRegion {
  std::int64_t numIndividuals = 0;
  double xMin = 0, xMax = 0, xMean = 0, xSigma = 0;  // sigma 0 in the file: derived
  double yMin = 0, yMax = 0, yMean = 0, ySigma = 0;
};

enum class SpatialInfoStatus {
  Ok,
  CannotOpen,      // also a path that is not a regular file (a FIFO, a device)
  BadRecord,       // a field that is not a finite number, a count below 1, min > max, sigma < 0
  CountsDiffer,    // a count above the individuals, or a total other than them
};

// Reads every row of the file; `individuals` is N + D. On Ok, `regions` holds
// the rows in file order with their means and sigmas derived (DeriveSigmas).
// `badLine` is the physical line (1-based) of a refused row or of a count
// above the individuals, else 0.
SpatialInfoStatus ReadSpatialInfo(const std::string &path, std::int64_t individuals,
                                  std::vector<SpatialRegion> &regions, long long *badLine = nullptr);

// Centres, then the sigmas left at 0: half the region's range over 1.5; where
// that is 0 too, the mean of the other non-zero sigmas of that axis, or, when
// none is left, half the overall range per region over 1.5. X is completed
// before Y. False when a derived value is not finite (ranges near the largest
// double).
bool DeriveSigmas(std::vector<SpatialRegion> &regions);

// One X and one Y per individual, region by region; draws from rng in the
// order X, Y of each individual of a region with more than one individual.
void DrawCoordinates(const std::vector<SpatialRegion> &regions, gsl_rng *rng, std::vector<double> &x,
                     std::vector<double> &y);

// The genetic information file's layout: R header rows, then A rows per
// individual, each with C extra values and L loci.
struct GeneticLayout {
  long long headerRows = 0;  // R
  long long ploidy = 1;      // A
  long long extraColumns = 0;  // C
  long long loci = 0;        // L
};

// Writes the combined file: the header rows as they stand, then each data row
// as its C extra values, the individual's X and Y (%g) and its L loci, every
// item followed by one blank. x.size() individuals are expected. On failure
// the result says why (the copier's status and message); nothing under
// outputPath is then created or changed.
// `cancel`: see CopyRows.
CopyResult WriteCombinedFile(const std::string &geneticPath, const std::string &outputPath,
                             const GeneticLayout &layout, const std::vector<double> &x, const std::vector<double> &y,
                             const std::atomic<bool> *cancel = nullptr);

// The coordinates chart: the points shifted to positive values, limits 10 %
// of the spans beyond them, the plot area sized by the Voronoi pictures' rule
// (the shorter side 500 pixels, the longer capped). A zero span is spread as
// in those pictures. False with the reason in *message (no points, values not
// finite, the PNG not written: the file and the system's reason); nothing is
// left under the path then.
bool DrawCoordinatesChart(const std::vector<double> &x, const std::vector<double> &y, const std::string &path,
                          std::string *message);

// The combined file and its chart written as one set, so that the two always
// match: either both replace their targets or neither does (content, or
// absence). The chart is drawn first under a temporary name, then the
// combined file is written (WriteCombinedFile), then the chart takes its
// place; a chart that cannot take it puts the earlier combined file back
// (kept as a hard link meanwhile).
// Notes: on a file system without hard links the earlier combined file can
// not be kept aside; only a chart that cannot be renamed within its own
// folder, after it was drawn there, then leaves the new combined file beside
// the old chart (dataWritten says so).
struct CoordinatesFiles {
  CopyResult data;        // the combined file (its failure: nothing was written)
  bool chartDrawn = true;
  std::string chartMessage;  // why the chart was not written (data.status Ok then)
  bool dataWritten = false;  // with chartDrawn false: the combined file could not be put back
  explicit operator bool() const { return data && chartDrawn; }
};
// `cancel`, polled before the chart and before each row of the combined
// file: once raised, neither file is written (data.status Cancelled).
CoordinatesFiles WriteCoordinatesFiles(const std::string &geneticPath, const std::string &outputPath,
                                       const std::string &chartPath, const GeneticLayout &layout,
                                       const std::vector<double> &x, const std::vector<double> &y,
                                       const std::atomic<bool> *cancel = nullptr);

}  // namespace fenktools

#endif
