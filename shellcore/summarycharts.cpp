#include "summarycharts.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Chart.h"

namespace fenkshell {
namespace {

// The text without the blanks around it (the table pads nothing but zeros,
// a hand-edited project may have more).
std::string trimmed(const std::string &s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

CriterionRow readCriterionRow(const std::string &kText, const std::string &valueText) {
  CriterionRow row;
  const std::string k = trimmed(kText);
  int kv = 0;
  const auto rk = std::from_chars(k.data(), k.data() + k.size(), kv);
  if (!k.empty() && rk.ec == std::errc() && rk.ptr == k.data() + k.size()) row.k = kv;
  const std::string v = trimmed(valueText);
  double vv = 0;
  const auto rv = std::from_chars(v.data(), v.data() + v.size(), vv);
  if (!v.empty() && rv.ec == std::errc() && rv.ptr == v.data() + v.size()) row.value = vv;
  row.used = row.k >= 1 && row.k <= kMaxK && std::isfinite(row.value) && row.value != 0;
  return row;
}

CriterionSeries criterionSeries(const std::vector<CriterionRow> &rows) {
  CriterionSeries s;
  int lo = kMaxK + 1, hi = 0;
  for (const CriterionRow &r : rows)
    if (r.used) {
      lo = std::min(lo, r.k);
      hi = std::max(hi, r.k);
    }
  if (hi == 0) return s;
  // Sums of the differences from the first value of each K: identical runs
  // give exactly their value and a spread of 0, and the deviation of large
  // DICs keeps its digits (a plain sum of squares minus the squared mean
  // loses them and may even go below zero).
  const size_t n = static_cast<size_t>(hi - lo + 1);
  std::vector<double> shift(n, 0.0), sum(n, 0.0), squares(n, 0.0);
  s.count.assign(n, 0);
  for (const CriterionRow &r : rows)
    if (r.used) {
      const size_t i = static_cast<size_t>(r.k - lo);
      if (s.count[i]++ == 0) shift[i] = r.value;
      const double d = r.value - shift[i];
      sum[i] += d;
      squares[i] += d * d;
    }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  s.k.resize(n);
  s.mean.assign(n, nan);
  s.spread.assign(n, nan);
  for (size_t i = 0; i < n; ++i) {
    s.k[i] = lo + static_cast<int>(i);
    if (s.count[i] == 0) continue;
    const double m = sum[i] / s.count[i];
    s.mean[i] = shift[i] + m;
    // Clamped: rounding must never make the root of a negative variance.
    s.spread[i] = std::sqrt(std::max(0.0, squares[i] / s.count[i] - m * m));
  }
  return s;
}

bool drawCriterionChart(const CriterionSeries &series, const std::string &title,
                        const std::string &path, std::string *error) {
  using namespace fenkchart;
  if (series.empty()) {
    if (error) *error = "no value to plot";
    return false;
  }
  const size_t n = series.k.size();
  std::vector<double> ks(n), mean(n), upper(n), lower(n);
  for (size_t i = 0; i < n; ++i) {
    ks[i] = series.k[i];
    const bool has = series.count[i] > 0 && std::isfinite(series.mean[i]) && std::isfinite(series.spread[i]);
    mean[i] = has ? series.mean[i] : kNoValue;
    upper[i] = has ? series.mean[i] + series.spread[i] : kNoValue;
    lower[i] = has ? series.mean[i] - series.spread[i] : kNoValue;
  }
  XYChart c(900, 600, 0xffffcc, 0x000000, 1);
  c.setPlotArea(50, 50, 800, 500, 0xffffff, kDefault, kDefault, 0xc0c0c0, kTransparent);
  c.setClipping(0);
  c.addTitle(title, kTitleFont, 14, 0xffffff)->setBackground(0x804020, kDefault, 0);
  Layer *line = c.addLineLayer(Overlay, 0);
  line->addDataSet(mean, kDefault, "")->setDataSymbol(SquareSymbol, 7, kDefault, kDefault, 1);
  c.xAxis()->setLabels(ks, "{value|0}");
  c.xAxis()->setTitle("Kmax", "", 8, kTextColor);
  Layer *whiskers = c.addBoxWhiskerLayer({}, {}, upper, lower, {}, kTransparent, 0xbb6633, kDefault);
  whiskers->setLineWidth(2);
  whiskers->setDataGap(0.5);
  if (!c.makeChart(path)) {
    if (error) *error = c.lastError();
    return false;
  }
  return true;
}

}  // namespace fenkshell
