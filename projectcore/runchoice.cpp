/*
 * Checks what a user chose for a batch of runs and turns it into run records. runChoiceProblem
 * comes first: it tests the typed texts against their ranges and against the project, and the
 * other functions convert those texts without checking them again. batchRunRecord then builds one
 * record for the batch, batchRunCount tells how many runs it has, and batchRunK gives the number
 * of clusters for a run's place in it. No state is kept between calls.
 */
#include "runchoice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "enginecommand.h"

namespace {

// Translations are looked up by this context together with the exact source text, so changing
// either loses the translation and the English text is shown.
QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// A whole number in [lo, hi] written as the run dialog's fields take it.
bool wholeIn(const QString &text, qint64 lo, qint64 hi, qint64 *value = nullptr) {
  int n = 0;
  if (!plainCount(text, &n) && !(text.startsWith('-') && plainCount(text.mid(1), &n))) return false;
  // The sign was cut off before parsing, so it is put back here, in 64 bits.
  const qint64 v = text.startsWith('-') ? -qint64(n) : qint64(n);
  if (v < lo || v > hi) return false;
  if (value) *value = v;
  return true;
}

// A decimal in [lo, hi] with at most `decimals` digits after the point
// (negative: any), in the C locale's standard notation, as the dialog's
// decimal fields take it.
bool decimalIn(const QString &text, double lo, double hi, int decimals, double *value = nullptr) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (!(c.isDigit() || c == '.' || c == '-' || c == '+')) return false;
  bool ok = false;
  const double v = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
  const qsizetype point = text.indexOf('.');
  // For "0.125" this is 5 - 1 - 1 = 3 digits, refused when `decimals` is 2.
  if (decimals >= 0 && point >= 0 && text.size() - point - 1 > decimals) return false;
  if (value) *value = v;
  return true;
}

// A whole number as fenk's -M takes it: an optional minus and digits.
bool integerText(const QString &text) {
  // toInt checks that the value fits an int; the pattern then refuses what toInt lets through,
  // such as "+5" or spaces around the digits.
  bool ok = false;
  text.toInt(&ok);
  static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
  return ok && digits.match(text).hasMatch();
}

}  // namespace

// Returns the message for the first problem met, or an empty string when the choice can be run.
QString runChoiceProblem(const Project &project, const RunChoice &c) {
  if (!wholeIn(c.runsPerK, 1, INT_MAX)) return tr("Invalid Number of Runs");
  qint64 from = 0, to = 0;
  if (!wholeIn(c.fromK, 2, kMaxClusters, &from))
    return tr("Please input an integer from 2 to 216 for number of clusters.");
  if (c.multipleK) {
    if (!wholeIn(c.toK, 2, kMaxClusters, &to))
      return tr("Please input an integer from 2 to 216 for the upper number of clusters.");
    if (to < from)
      return tr("The upper number of clusters must be greater or equal than the lower number of clusters.");
  }
  qint64 sweeps = 0, burnIn = 0;
  if (!wholeIn(c.sweeps, 1, INT_MAX, &sweeps)) return tr("Invalid Total Number of Sweeps");
  if (!wholeIn(c.burnIn, 0, INT_MAX, &burnIn)) return tr("Invalid Burn In Number of Sweeps");
  // Equal counts are refused too, as no sweep would be left after the burn-in.
  if (sweeps <= burnIn) return tr("Total number of sweeps must be larger than burn in number of sweeps.");
  if (c.admixture && !project.hasSpatialCoord) return tr("Runs with admixture need spatial coordinates.");
  if (!c.admixture && (c.continueLowest || c.neighbourJoining))
    return tr("Only runs with admixture can continue the lowest DIC run or start from a Neighbour Joining Tree.");
  if (c.continueLowest && c.neighbourJoining)
    return tr("You cannot continue lowest DIC run and start from Neighbour Joining Tree at the same time!");
  if (c.missingOut && c.admixture) return tr("Only runs without admixture can leave missing data out of the model.");
  if (c.missingOut && !integerText(project.M))
    return tr("Missing data can be left out of the model only with a whole number as the project's Missing Data "
              "Value, not \"%1\".")
        .arg(project.M);
  if (c.trendIndex < 0 || c.trendIndex > 3) return tr("The degree of trend is 0, 1, 2 or 3.");
  double psi = 0;
  if (c.admixture) {
    // With two decimals at most and psi below 1.0, the largest value taken is 0.99.
    if (!decimalIn(c.psi, 0.0, 100.0, 2, &psi) || psi >= 1.0)
      return tr("Please input a float from 0.0 to 0.99 for spatial interaction parameter (admixture).");
    if (!decimalIn(c.sigma, 0.0, 100.0, 2))
      return tr("Please input a float from 0.0 to 100.0 for the initial variance of CAR.");
  } else if (!decimalIn(c.psi, 0.0, 100.0, 2, &psi) || psi > 10.0) {
    return tr("Please input a float from 0.0 to 10.0 for spatial interaction parameter (no admixture).");
  }
  if (!decimalIn(c.lambda, 1.0, 10.0, 2))
    return tr("Please input a float from 1.0 to 10.0 for parameter of allele freq. model.");
  // These three letters stand in place of a number, so they skip the decimal check. Without
  // geographic data the scale is not checked at all.
  const bool namedScale = c.scOpt == QLatin1String("m") || c.scOpt == QLatin1String("d") ||
                         c.scOpt == QLatin1String("x");
  if (project.hasGeo && !namedScale && !decimalIn(c.scOpt, 0.01, HUGE_VAL, -1))
    return tr("Please input a float greater than 0.01 for the scale parameter");
  return QString();
}

// From 2 to 5 clusters with 10 runs each gives (5 - 2 + 1) * 10 = 40. The product is 64-bit
// because it can exceed an int.
qint64 batchRunCount(const RunChoice &c) {
  const qint64 from = c.fromK.toLongLong();
  const qint64 to = c.multipleK ? c.toK.toLongLong() : from;
  return (to - from + 1) * c.runsPerK.toLongLong();
}

Run batchRunRecord(const Project &project, const RunChoice &c) {
  Run r;
  r.q = c.admixture;
  r.trendDegree = project.hasSpatialCoord ? QString::number(c.trendIndex) : QStringLiteral("-1");
  // On the counts' values: "00" covariates is no covariate.
  int nQual = 0, nQuant = 0;
  plainCount(project.nQualVar, &nQual);
  plainCount(project.nQuantVar, &nQuant);
  // A trend degree of "-1" (no coordinates) or "0" adds no covariate.
  r.hasCovariates = nQual != 0 || nQuant != 0 || r.trendDegree.toInt() > 0;
  r.sigma = c.sigma;
  r.scOpt = c.scOpt;
  r.T = r.q ? tr("with Admixture") : tr("without Admixture");
  r.admMod = r.q ? QStringLiteral("CAR") : QStringLiteral("noAdm");
  r.multipleK = c.multipleK;
  r.runsPerK = c.runsPerK;
  r.fromK = c.fromK;
  // The first K of the batch; batchRunK works out the K of later runs.
  r.K = c.fromK;
  if (c.multipleK) r.toK = c.toK;
  r.P = c.psi;
  r.updateParameters = c.updateSigma;
  r.updatePsiParameter = c.updatePsi;
  r.D = c.lambda;
  r.S = c.sweeps;
  r.B = c.burnIn;
  r.C = c.continueLowest;
  r.NJ = c.neighbourJoining;
  r.map = c.map;
  // Dropped for admixture, which runChoiceProblem refuses together with it.
  r.missingOut = c.missingOut && !c.admixture;
  return r;
}

// `index` counts from 0 and all runs of one K come together: from K 2 with 10 runs each, indexes 0
// to 9 give 2 and index 10 gives 3. The runs per K must not be zero, as it is the divisor.
QString batchRunK(const Run &record, qint64 index) {
  if (!record.multipleK) return record.K;
  return QString::number(record.fromK.toLongLong() + index / record.runsPerK.toLongLong());
}
