/*
 * Predicts new individuals from existing runs by turning the text counts of a project and its runs
 * into numbers and handing them to the engine's readers and predictor. A caller first loads the
 * level sets, then builds the design matrix from them, then passes that matrix to predictRun. The
 * level sets help fix the matrix width, so both must come from the same project. Failures come
 * back as false with a message, whether the engine returns false or throws EngineExit.
 */
#include "prediction.h"

#include <QFile>
#include <climits>

#include "EngineExit.h"

using fenk::DBL_VCTR_1D;
using fenk::DBL_VCTR_2D;
using fenk::EngineExit;
using fenk::LEVEL_SETS;
using fenk::LoadNewData;
using fenk::LoadQualInfoFromData;
using fenk::predict;

namespace {
// The whole text must be a base-ten int: "12" gives 12, while "", "1.5" or a number beyond int
// gives false and sets value to 0.
bool count(const QString &text, int &value) {
  bool ok = false;
  value = text.toInt(&ok);
  return ok;
}
}  // namespace

QString predictionOutputBase(const Project &project, const Run &run, const QString &code) {
  return project.path + "/" + run.name + "/" + project.data + "PPM_" + code;
}

bool loadPredictionLevels(const Project &project, LEVEL_SETS &levels, QString &message) {
  levels.clear();
  int N = 0, Q = 0, X = 0, L = 0, A = 0, R = 0, C = 0;
  if (!count(project.N, N) || !count(project.nQualVar, Q) || !count(project.nQuantVar, X) ||
      !count(project.L, L) || !count(project.A, A) || !count(project.R, R) || !count(project.C, C)) {
    message = QStringLiteral("The project's counts are not all whole numbers.");
    return false;
  }
  // Without qualitative covariates the data file is not opened, and levels stays empty, which adds
  // no columns in loadPredictionDesign.
  if (Q == 0) return true;
  std::string reason;
  const bool read = LoadQualInfoFromData(N, Q, X, L, A, R, C, project.sp, project.hasReferenceCol, project.rc,
                                         project.hasSpatialCoord, levels,
                                         (project.path + "/" + project.data).toStdString(), &reason);
  if (!read) {
    message = QString::fromStdString(reason);
    return false;
  }
  if (levels.size() != size_t(Q)) {
    message = QStringLiteral("%1 qualitative covariates were read instead of %2.").arg(levels.size()).arg(Q);
    return false;
  }
  return true;
}

bool loadPredictionDesign(const Project &project, const LEVEL_SETS &levels, const QString &newData,
                          int n, int r, int c, DBL_VCTR_2D &design, QString &message) {
  int X = 0;
  if (!count(project.nQuantVar, X) || X < 0 || n < 1) {
    message = QStringLiteral("The numbers of individuals or of quantitative covariates are not usable.");
    return false;
  }
  // Summed in 64 bits so that the INT_MAX test sees the true width. A set of m levels adds m - 1
  // columns and an empty one adds none: X = 2 with coordinates and sets of 3 and 2 levels gives 1
  // + 2 + 9 + 2 + 1 = 15.
  long long width = 1LL + X + (project.hasSpatialCoord ? 9 : 0);
  for (const std::set<int> &set : levels) width += qMax<long long>(qint64(set.size()) - 1, 0);
  if (width > INT_MAX) {
    message = QStringLiteral("The design matrix of the new data is too wide.");
    return false;
  }
  design.assign(size_t(n), DBL_VCTR_1D(size_t(width), 0.0));
  DBL_VCTR_2D coordinates(size_t(n), DBL_VCTR_1D(2, 0.0));
  std::string reason;
  if (!LoadNewData(coordinates, design, r, c, X, project.hasSpatialCoord, levels, newData.toStdString(),
                   &reason)) {
    message = QString::fromStdString(reason);
    design.clear();
    return false;
  }
  return true;
}

bool predictRun(const Project &project, const Run &run, DBL_VCTR_2D &design, const QString &code,
                bool plot, gsl_rng *&rng, QString &message) {
  const QString base = predictionOutputBase(project, run, code);
  int K = 0, T = 0;
  if (!count(run.K, K) || !count(run.trendDegree, T)) {
    message = QStringLiteral("%1: its number of clusters or trend degree is not a whole number").arg(run.name);
    QFile::remove(base + ".txt");
    QFile::remove(base + ".png");
    return false;
  }
  std::string reason;
  bool predicted = false;
  // A thrown EngineExit leaves predicted false and so shares the clean-up below; other exception
  // types pass through to the caller.
  try {
    predicted = predict(run.q, (project.path + "/" + run.name + "/" + project.data + "betaHat.txt").toStdString(),
                        design, K, T, base.toStdString(), plot, rng, &reason);
  } catch (const EngineExit &e) {
    // A failure deep in the engine's routines carries its message: the run's
    // line in the information window tells it.
    reason = e.message();
  }
  if (!predicted) {
    message = QString::fromStdString(reason);
    QFile::remove(base + ".txt");
    QFile::remove(base + ".png");
    return false;
  }
  if (!plot) QFile::remove(base + ".png");
  return true;
}
