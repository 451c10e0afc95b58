// Label formats of the chart layer (internal): "{value|0}", "{={value}*0.01}",
// "{field0}" and plain text. See Chart.h for the syntax.
#ifndef FENK_CHARTFORMAT_H
#define FENK_CHARTFORMAT_H

#include <string>
#include <vector>

namespace fenkchart {

struct LabelFields {
  double value = 0;
  double x = 0;
  std::string label;
  std::vector<std::string> fields;
};

// The number in shortest form (up to 10 significant digits, no "-0").
std::string shortNumber(double v);
// Formats with the fields; unknown fields give "".
std::string formatLabel(const std::string &format, const LabelFields &f);
// An axis label: "" formats as the shortest form of v.
std::string formatValue(const std::string &format, double v);

}  // namespace fenkchart

#endif
