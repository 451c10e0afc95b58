// The engine's four charts, drawn with the chart layer of chart/Chart.h.
#include "PlotUtilities.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Chart.h"
#include "EngineExit.h"

namespace fenk {

using namespace fenkchart;

namespace {

const double kNegInf = -1e300;  // values below count as minus infinity
const Color kChartBg = 0xffffcc;
const Color kChartEdge = 0x000000;
const Color kPlotBg = 0xffffff;
const Color kHGrid = 0xc0c0c0;
const Color kTitleBar = 0x804020;
const char *const kFont = "timesbi.ttf";

void plotArea(XYChart &c, int x, int y, int w, int h) {
  c.setPlotArea(x, y, w, h, kPlotBg, kDefault, kDefault, kHGrid, kTransparent);
  c.setClipping(0);
}

void mainTitle(BaseChart &c, const std::string &text) {
  c.addTitle(text, kFont, 14, 0xffffff, kTransparent, kTransparent)
      ->setBackground(kTitleBar, kDefault, 0);
}

// Labels for positions counted from 1: n = 3 gives 1, 2, 3.
std::vector<double> oneToN(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i + 1);
  return v;
}

// Stacked-percentage bars: series[k][i] is cluster k's share at position i.
void percentageBars(XYChart &c, const std::vector<std::vector<double>> &series,
                    size_t positions) {
  c.xAxis()->setLabels(oneToN(positions), "{value|0}");
  Layer *bars = c.addBarLayer(Percentage, 0);
  // The layer stacks percentages, so the factor 0.01 shows them as shares: 50 is labelled 0.5.
  c.yAxis()->setLabelFormat("{={value}*0.01}");
  c.yAxis()->setTickDensity(50);
  for (const auto &s : series) bars->addDataSet(s, kDefault, "");
  bars->setBorderColor(kTransparent, 0);
}

template <class T>
std::string str(const T &v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Catches minus infinity as well as values below the limit; a NaN compares false and passes.
bool anyBelowNegInf(const DBL_VCTR_1D &v) {
  for (double x : v)
    if (x < kNegInf) return true;
  return false;
}

}  // namespace

// Returns 0 both when the chart is written and when the matrix has no rows, in which case there is
// a message but no file.
int PlotAP(const char *FileName, const DBL_VCTR_2D &ap, const char *title) {
  const size_t n = ap.size();
  if (n == 0) {  // nothing to draw; the matrix is said never to be empty
    std::cerr << "Unable to make chart - PlotAP" << std::endl;
    return 0;
  }
  const size_t k = ap[0].size();
  // The matrix has one row per position, the bars need one series per cluster, so it is turned
  // round here. Row 0 sets the number of clusters: a shorter row leaves zeros, and extra values in
  // a longer one are ignored.
  std::vector<std::vector<double>> series(k, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < k && j < ap[i].size(); ++j) series[j][i] = ap[i][j];

  // Each position gets 30 pixels and the margins 100 together: 20 positions make a plot of 600 in
  // a chart of 700.
  const int plotW = static_cast<int>(30 * n);
  XYChart c(plotW + 100, 600, kChartBg, kChartEdge, 1);
  plotArea(c, 50, 50, plotW, 500);
  mainTitle(c, title ? title : "");
  percentageBars(c, series, n);
  if (!c.makeChart(FileName ? FileName : "")) {
    std::cerr << "Unable to make chart - PlotAP" << std::endl;
    return kChartNotWritten;
  }
  return 0;
}

int PlotPPMqual(const char *FileName, const DBL_VCTR_3D &ppm) {
  std::cout << "enter plotPPMqual" << std::endl;
  if (ppm.empty() || ppm[0].empty()) {  // said never to happen
    std::cerr << "Unable to make chart - PlotPPMqual" << std::endl;
    return 0;
  }
  const size_t q = ppm.size();
  // The first level of the first variable sets the number of clusters for all the panels.
  const size_t k = ppm[0][0].size();
  // This total must agree with the steps of x below. For two variables with 2 and 3 levels it is
  // 150 + 160 + 190 = 500, and x goes from 50 to 260 to 500, which leaves a gap of 50 after the
  // last panel.
  int width = static_cast<int>(50 * (q + 1));
  for (const auto &cov : ppm) width += static_cast<int>(30 * cov.size() + 100);

  MultiChart m(width, 700, kChartBg, kChartEdge, 1);
  mainTitle(m, "Predicted Assignement Probabilities");

  // The panels are passed on by address. Holding them through pointers keeps each address fixed
  // while the vector grows, and keeps the panels alive until makeChart has run.
  std::vector<std::unique_ptr<XYChart>> charts;
  int x = 50;
  for (size_t v = 0; v < q; ++v) {
    const size_t levels = ppm[v].size();
    std::vector<std::vector<double>> series(k, std::vector<double>(levels, 0.0));
    for (size_t l = 0; l < levels; ++l)
      for (size_t j = 0; j < k && j < ppm[v][l].size(); ++j) series[j][l] = ppm[v][l][j];

    const int plotW = static_cast<int>(30 * levels);
    charts.emplace_back(new XYChart(plotW + 100, 600, kChartBg, kChartEdge, 0));
    XYChart &c = *charts.back();
    plotArea(c, 50, 50, plotW, 500);
    c.addTitle("Qualitative variable n\xC2\xB0" + str(v + 1), kFont, 10, kTextColor,
               kTransparent, kTransparent);
    percentageBars(c, series, levels);
    m.addChart(x, 50, &c);
    x += plotW + 150;
  }
  if (!m.makeChart(FileName ? FileName : "")) {
    std::cerr << "Unable to make chart - PlotPPMqual" << std::endl;
    return kChartNotWritten;
  }
  std::cout << "Chart made - PlotPPMqual" << std::endl;
  return 0;
}

int PlotLH(const char *FileName, const DBL_VCTR_1D &lh) {
  // Tested before anything is drawn, so a refused history gives -1 and no file.
  if (anyBelowNegInf(lh)) {
    std::cerr << "Data Out Of Range, No Chart Plotted - PlotLH" << std::endl;
    return -1;
  }
  const size_t n = lh.size();
  XYChart c(900, 600, kChartBg, kChartEdge, 1);
  plotArea(c, 50, 50, 800, 500);
  mainTitle(c, "Log-Likelihood History");
  c.addLineLayer(lh, kDefault, "", 0);
  c.xAxis()->setLabels(oneToN(n), "{value|0}");
  // Thins the labels to roughly ten: 250 values give a step of 25. Below 10 values the division
  // yields 0, which is no usable step, so the call is left out.
  if (n / 10 >= 1) c.xAxis()->setLabelStep(static_cast<int>(n / 10));
  if (!c.makeChart(FileName ? FileName : "")) {
    std::cerr << "Unable to make chart - PlotLH" << std::endl;
    return kChartNotWritten;
  }
  return 0;
}

int PlotBetaHist(const char *FileName, const DBL_VCTR_3D &betaHist,
                 const INT_VCTR_1D &nQualLevels, int nbQuantVar, int trendDegree) {
  // No latent column at all is a caller's error that ends the run.
  if (betaHist.empty()) {
    throw EngineExit(1, {ErrLine("Uninitialized betaHist - PlotBetaHist")});
  }
  const size_t K = betaHist.size();
  // Cluster 0 sets the number of columns for the whole grid.
  const size_t B = betaHist[0].size();

  // A grid cell is 350 by 250 pixels, with 100 more each way for the headings and cluster names: 4
  // coefficients and 3 clusters make 1500 by 850.
  MultiChart m(static_cast<int>(350 * B + 100), static_cast<int>(250 * K + 100), kChartBg,
               kChartEdge, 1);
  mainTitle(m, "Regression Coefficients");

  std::vector<std::unique_ptr<XYChart>> charts;
  for (size_t k = 0; k < K; ++k) {
    m.addText(50, static_cast<int>(200 + 250 * k), "Cluster " + str(k + 1), kFont, 12,
              0x000000, Center, 90, false);
    for (size_t b = 0; b < B; ++b) {
      const DBL_VCTR_1D empty;
      // A cluster with fewer coefficients gets empty panels, so the grid stays aligned. The
      // reference avoids copying a history, and empty lives as long as the reference does.
      const DBL_VCTR_1D &vals = b < betaHist[k].size() ? betaHist[k][b] : empty;
      if (anyBelowNegInf(vals)) {
        std::cerr << "Data Out Of Range, No Chart Plotted - PlotBetaHist" << std::endl;
        // One out-of-range series gives up the whole figure, before makeChart is reached.
        return -1;
      }
      const size_t s = vals.size();
      charts.emplace_back(new XYChart(300, 200, kChartBg, kChartEdge, 0));
      XYChart &c = *charts.back();
      plotArea(c, 20, 20, 260, 160);
      c.addLineLayer(vals, kDefault, "", 0);
      c.xAxis()->setLabelStyle("", 6, kTextColor, 0);
      c.yAxis()->setLabelStyle("", 6, kTextColor, 0);
      c.xAxis()->setLabels(oneToN(s), "{value|0}");
      if (s / 10 >= 1) c.xAxis()->setLabelStep(static_cast<int>(s / 10));
      // Row k and column b fix the corner: k = 1, b = 2 lands at x = 800, y = 350.
      m.addChart(static_cast<int>(100 + 350 * b), static_cast<int>(100 + 250 * k), &c);
    }
  }

  // Headings follow the column order: intercept, levels from 2 up for each qualitative variable,
  // quantitative variables, then trend terms. Their number comes from the arguments, not from B,
  // so these must describe betaHist. Levels (3, 2), one quantitative variable and degree 1 give 1
  // + 2 + 1 + 1 + 2 = 7.
  std::vector<std::string> headings;
  headings.push_back("Intercept");
  for (size_t q = 1; q <= nQualLevels.size(); ++q)
    for (int l = 2; l <= nQualLevels[q - 1]; ++l)
      headings.push_back("Qual. Var " + str(q) + " level" + str(l));
  for (int q = 1; q <= nbQuantVar; ++q) headings.push_back("Quant. Var " + str(q));
  // The degrees add up: degree 1 brings 2 trend terms, degree 2 brings 5 in all, degree 3 brings
  // 9.
  if (trendDegree >= 1) {
    headings.push_back("Longitude");
    headings.push_back("Latitude");
  }
  if (trendDegree >= 2) {
    headings.push_back("Longitude^2");
    headings.push_back("Latitude^2");
    headings.push_back("Longitude * Latitude");
  }
  if (trendDegree >= 3) {
    headings.push_back("Longitude^3");
    headings.push_back("Latitude^3");
    headings.push_back("Longitude^2 * Latitude");
    headings.push_back("Longitude * Latitude^2");
  }
  for (size_t h = 0; h < headings.size(); ++h) {
    // A panel starts at 100 + 350 * h and is 300 wide, so its middle is 150 further on. The text
    // is placed by its left edge, so it is moved back 5 pixels per character: "Intercept" starts
    // at 250 - 45 = 205.
    const int centre = static_cast<int>(250 + 350 * h);
    m.addText(centre - 5 * static_cast<int>(headings[h].size()), 50, headings[h], kFont, 12,
              0x000007, TopLeft, 0, false);
  }

  if (!m.makeChart(FileName ? FileName : "")) {
    std::cerr << "Unable to make chart - PlotBetaHist" << std::endl;
    return kChartNotWritten;
  }
  return 0;
}

// This list and the one in SetUpChartFonts name the same two fonts; a font added to the charts
// belongs in both.
void PreloadChartFonts() { fenkchart::preloadFonts({kFont, kDefaultFont}); }
void SetUpChartFonts() { fenkchart::setUpFonts({kFont, kDefaultFont}); }

}  // namespace fenk
