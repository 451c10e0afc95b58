// What the rows of the summary table show and which of them the lowest-DIC
// filter keeps: pure functions over the runs' texts and values, so that the
// padding, the averages and the filter are tested without a window.
#ifndef FENK_SUMMARYROWS_H
#define FENK_SUMMARYROWS_H

#include <QString>
#include <vector>

namespace summary {

// A plain non-negative decimal ("12", "098.7", "3."): digits with at most
// one point. Only such texts are zero-padded; "-123.4", "nan" or "1e5"
// would stop being numbers with zeros in front.
bool isPlainNumber(const QString &text);

// The text's value when it is a finite number (blanks around allowed).
bool finiteNumber(const QString &text, double *value);

// Characters before the first "." (the whole length without one).
int integerPartWidth(const QString &text);

// A plain number padded with "0" on the left to width characters; any other
// text unchanged.
QString zeroPadded(const QString &text, int width);

// The average as the table shows it: six significant digits, exponent form
// for very small or large values ("150", "1.23457e+06"); "-" when nothing
// was averaged.
QString average(double sum, int count);

// Which runs the lowest-DIC filter keeps at percent p of n runs (dic in
// table order, one entry per run). k = max(1, p * n / 100) in integer
// arithmetic; every run whose DIC is at most the k-th smallest finite DIC
// is kept, so ties at the threshold stay. DICs that are not finite numbers
// rank after all others: they are kept only when fewer than k runs have a
// finite DIC, the first of them in table order. p >= 100 keeps every run.
std::vector<bool> lowestDicKept(const std::vector<double> &dic, int percent);

}  // namespace summary

#endif
