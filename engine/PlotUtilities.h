// The engine's PNG charts: membership bars of a run or a prediction, predicted
// membership per level of each qualitative covariate, log-likelihood history
// and the grid of regression-coefficient traces. Drawn with our chart layer
// (chart/Chart.h). Each writes FileName and prints nothing: charts are drawn
// on other threads, so a routine returns its lines with its result and the
// caller prints them at the chart's place in the run. A file that cannot be
// written gives the line "Unable to make chart - <routine>" (standard error),
// no file and the status kChartNotWritten, which the callers treat as a write
// failure.
#ifndef FENK_PLOTUTILITIES_H
#define FENK_PLOTUTILITIES_H

#include <vector>

#include "EngineExit.h"
#include "VectorUtilities.h"

namespace fenk {

const int kChartNotWritten = 1;

// What a chart routine did and what it has to say.
struct ChartResult {
  int status = 0;  // 0 drawn (or nothing to draw), -1 not drawn, kChartNotWritten
  std::vector<MessagePart> lines;  // each on its stream, for the caller to print
};

// Stacked-percentage bars, one per individual (row), one segment per cluster
// (column); picture 30*N+100 by 600. Status 0; an empty matrix draws nothing
// and says "Unable to make chart - PlotAP" (standard error).
ChartResult PlotAP(const char *FileName, const DBL_VCTR_2D &ap, const char *title);

// One stacked-percentage bar chart per qualitative covariate, side by side in
// one picture; ppm is [covariate][level][cluster]. Status 0 (also when ppm is
// empty: then nothing is drawn). Its lines: "enter plotPPMqual" (standard
// output), then "Chart made - PlotPPMqual" (standard output) or the routine's
// "Unable to make chart" line.
ChartResult PlotPPMqual(const char *FileName, const DBL_VCTR_3D &ppm);

// Line of the log-likelihood per recorded sweep, 900 by 600. Status -1 and
// "Data Out Of Range, No Chart Plotted - PlotLH" (standard error) without
// drawing when a value is below -1e300, else 0.
ChartResult PlotLH(const char *FileName, const DBL_VCTR_1D &lh);

// Grid of coefficient traces, betaHist[latent column][coefficient][sweep],
// with column headings named from the covariates. Status -1 and "Data Out Of
// Range, No Chart Plotted - PlotBetaHist" (standard error) without drawing
// when a value is below -1e300, else 0. An empty betaHist throws EngineExit{1}
// carrying "Uninitialized betaHist - PlotBetaHist" (standard error).
ChartResult PlotBetaHist(const char *FileName, const DBL_VCTR_3D &betaHist,
                         const INT_VCTR_1D &nQualLevels, int nbQuantVar, int trendDegree);

// Opens the charts' fonts ahead of the first chart (see fenkchart::preloadFonts).
void PreloadChartFonts();
// Sets the charts' fonts up on this thread before charts are drawn on several
// (see fenkchart::setUpFonts); a failure shows in each chart not written.
void SetUpChartFonts();

}  // namespace fenk

#endif
