// The engine's PNG charts: membership bars of a run or a prediction, predicted
// membership per level of each qualitative covariate, log-likelihood history
// and the grid of regression-coefficient traces. Drawn with our chart layer
// (chart/Chart.h). Each writes FileName; a file that cannot be written gives
// a line "Unable to make chart - <routine>" on standard error, no file and
// the result 1 (kChartNotWritten), which the callers treat as a write failure.
#ifndef FENK_PLOTUTILITIES_H
#define FENK_PLOTUTILITIES_H

#include "VectorUtilities.h"

namespace fenk {

const int kChartNotWritten = 1;

// Stacked-percentage bars, one per individual (row), one segment per cluster
// (column); picture 30*N+100 by 600. Returns 0 (an empty matrix draws nothing).
int PlotAP(const char *FileName, const DBL_VCTR_2D &ap, const char *title);

// One stacked-percentage bar chart per qualitative covariate, side by side in
// one picture; ppm is [covariate][level][cluster]. Returns 0 (also when ppm
// is empty: then nothing is drawn and a line goes to standard error).
int PlotPPMqual(const char *FileName, const DBL_VCTR_3D &ppm);

// Line of the log-likelihood per recorded sweep, 900 by 600. Returns -1
// without drawing when a value is below -1e300, else 0.
int PlotLH(const char *FileName, const DBL_VCTR_1D &lh);

// Grid of coefficient traces, betaHist[latent column][coefficient][sweep],
// with column headings named from the covariates. Returns -1 without drawing
// when a value is below -1e300, else 0. An empty betaHist prints
// "Uninitialized betaHist - PlotBetaHist" on standard error and throws
// EngineExit{1} (engine only; the shell does not compile this routine).
int PlotBetaHist(const char *FileName, const DBL_VCTR_3D &betaHist,
                 const INT_VCTR_1D &nQualLevels, int nbQuantVar, int trendDegree);

// Opens the charts' fonts ahead of the first chart (see fenkchart::preloadFonts).
void PreloadChartFonts();
// Sets the charts' fonts up on this thread before charts are drawn on several
// (see fenkchart::setUpFonts); a failure shows in each chart not written.
void SetUpChartFonts();

}  // namespace fenk

#endif
