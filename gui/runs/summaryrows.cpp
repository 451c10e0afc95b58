/*
 * Formats the numbers of the summary rows and picks the runs with the lowest DICs. The functions
 * keep no state and work on their arguments alone. Text is checked before it is padded or used as
 * a number, so anything else passes through or is refused.
 */
#include "summaryrows.h"

#include <algorithm>
#include <cmath>

namespace summary {

bool isPlainNumber(const QString &text) {
  bool digit = false, point = false;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      digit = true;
    else if (c == QLatin1Char('.') && !point)
      point = true;
    else
      return false;
  }
  return digit;
}

// The target is written only on success; on false it keeps its old value.
bool finiteNumber(const QString &text, double *value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

int integerPartWidth(const QString &text) {
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  return int(point < 0 ? text.size() : point);
}

QString zeroPadded(const QString &text, int width) {
  return isPlainNumber(text) ? text.rightJustified(width, QLatin1Char('0')) : text;
}

QString average(double sum, int count) {
  return count > 0 ? QString::number(sum / count, 'g', 6) : QStringLiteral("-");
}

std::vector<bool> lowestDicKept(const std::vector<double> &dic, int percent) {
  const std::size_t n = dic.size();
  if (percent >= 100) return std::vector<bool>(n, true);
  // For 7 runs at 30 %, 210 / 100 gives 2; at 10 % the result 0 is raised to 1.
  const std::size_t k =
      std::max<std::size_t>(1, std::size_t(std::max(percent, 0)) * n / 100);
  std::vector<double> finite;
  finite.reserve(n);
  for (double v : dic)
    if (std::isfinite(v)) finite.push_back(v);

  std::vector<bool> kept(n, false);
  if (k <= finite.size()) {
    // nth_element reorders its input, hence the separate copy: dic must keep table order for the
    // flags.
    std::nth_element(finite.begin(), finite.begin() + (k - 1), finite.end());
    const double threshold = finite[k - 1];
    // With DICs 5, 3, 3, 9 at 25 %, k is 1, the threshold 3, and both 3s stay.
    for (std::size_t i = 0; i < n; ++i) kept[i] = std::isfinite(dic[i]) && dic[i] <= threshold;
  } else {
    std::size_t others = k - finite.size();  // non-finite runs still to keep
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(dic[i]))
        kept[i] = true;
      else if (others > 0) {
        kept[i] = true;
        --others;
      }
    }
  }
  return kept;
}

}  // namespace summary
