// The per-K series behind the summary's DIC and correlation charts, and the
// chart drawn from them. No Qt: the main window reads the table's cells and
// hands their texts over.
#ifndef FENK_SUMMARYCHARTS_H
#define FENK_SUMMARYCHARTS_H

#include <string>
#include <vector>

namespace fenkshell {

// The largest number of clusters a run can have; a Kmax outside 1..kMaxK is
// not plotted.
constexpr int kMaxK = 216;

// One table row as read: K (0 when the cell is not a plain decimal
// integer) and the criterion value, and whether the row takes part in the
// chart (K within 1..kMaxK, a finite value other than exactly 0: the
// engine's "no value" is 0, and "No Prediction", "nan" or "" are not numbers).
struct CriterionRow {
  int k = 0;
  double value = 0;
  bool used = false;
};
CriterionRow readCriterionRow(const std::string &kText, const std::string &valueText);

// Mean and spread of the criterion per K, for every K from the smallest to
// the largest K of the used rows (an axis without gaps, so that a missing K
// shows as a missing point). Contract: count[i] == 0 exactly when mean[i]
// and spread[i] are NaN; otherwise both are finite and spread >= 0 (the
// population deviation, divisor count; a single row gives 0). Empty when no
// row is used. One pass over the rows; O(rows + hi - lo).
struct CriterionSeries {
  std::vector<int> k;
  std::vector<int> count;
  std::vector<double> mean;
  std::vector<double> spread;
  bool empty() const { return k.empty(); }
};
CriterionSeries criterionSeries(const std::vector<CriterionRow> &rows);

// Draws the series (means as a line with square markers, mean -/+ spread as
// whiskers, one x position per K) titled `title`, 900 x 600 pixels, written
// as a PNG at path; a K without rows is left out of the line and whiskers.
// False with a message when the file could not be written (nothing is left
// at path then) or when the series is empty.
bool drawCriterionChart(const CriterionSeries &series, const std::string &title,
                        const std::string &path, std::string *error);

}  // namespace fenkshell

#endif
