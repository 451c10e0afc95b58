// Rendering and PNG writing of the chart layer (first version: not yet drawn).
#include "Chart.h"

namespace fenkchart {

Color autoColor(int i) {
  static const Color base[] = {0xe41a1c, 0x377eb8, 0x4daf4a, 0x984ea3, 0xff7f00};
  return base[(i < 0 ? -i : i) % 5];
}

void BaseChart::drawContent(void *, double, double, double, double) const {}
void BaseChart::drawChart(void *, double, double, double, double) const {}
void XYChart::drawContent(void *, double, double, double, double) const {}
void MultiChart::drawContent(void *, double, double, double, double) const {}

bool BaseChart::makeChart(const std::string &) {
  lastError_ = "not implemented yet";
  return false;
}

}  // namespace fenkchart
