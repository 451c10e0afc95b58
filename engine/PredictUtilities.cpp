/*
 * Predicts the cluster memberships of new individuals from a run's regression coefficients. The
 * levels found in the training file fix the columns of a design matrix, the new data are encoded
 * into it, and its leading columns are multiplied by the coefficients to give linear predictors
 * for the random draws, whose result is saved as text and, on request, as a chart. Both data files
 * are read by WalkDataFile, which hands the parts of a row to a visitor. The columns run
 * intercept, qualitative blocks, quantitative covariates, trend terms, and that order must match
 * the beta file. Inner routines return a status and a message; the public wrappers pass failures
 * through deliver.
 */
#include "PredictUtilities.h"
#include "PredictInternal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include <gsl/gsl_randist.h>

#include "DataLayout.h"
#include "EngineExit.h"
#include "EngineOutput.h"
#include "IOUtilities.h"
#include "PlotUtilities.h"
#include "RegularFile.h"

namespace fenk {

namespace {

const char *const kMembershipTitle = "Predicted Clustering Probabilities for Samples";
const char *const kChartTitle = "Predicted Assignement Probilities";
// Nine trend terms x, y, x^2, y^2, xy, x^3, y^3, x^2y, xy^2: the design matrix
// of new individuals always holds all of them; a run uses its leading ones.
constexpr int kTrendColumns = 9;

// Hands a failure message to the caller: into *message when given, else
// thrown (EngineExit, status 1) as a line on the stream it belongs to, after
// the lines that came before it (a chart's), for the command line to print.
void deliver(std::string *message, const std::string &text, bool toStandardError = false,
             std::vector<MessagePart> before = {}) {
  if (message != nullptr) {
    *message = text;
    // The caller carries on and gets false from the wrapper; the lines in before are not handed
    // over in this case.
    return;
  }
  // From here the function does not return, so the "return false" after a deliver call is reached
  // only when the caller supplied a message.
  before.push_back(toStandardError ? ErrLine(text) : OutLine(text));
  throw EngineExit(1, std::move(before));
}

// 0: code not among the levels; else level index + 1. Levels are ascending.
int levelIndexPlusOne(const INT_VCTR_1D &levels, int code) {
  // Binary search, which is why the levels must be ascending. With levels 1, 3, 7 the code 3 gives
  // 2; the code 4 stops at 7, fails the equality test and gives 0.
  auto it = std::lower_bound(levels.begin(), levels.end(), code);
  if (it == levels.end() || *it != code) return 0;
  return static_cast<int>(it - levels.begin()) + 1;
}

// Lists the levels for an error message, separated by single blanks: 1, 3, 7 becomes "1 3 7".
std::string joinLevels(const std::set<int> &levels) {
  std::ostringstream out;
  bool first = true;
  for (int level : levels) {
    out << (first ? "" : " ") << level;
    first = false;
  }
  return out.str();
}

// Reads the qualitative codes of every data row into the level sets; the rest
// of a row is skipped: the leading columns as one group, all after the codes
// as another.
class QualLevelsVisitor {
 public:
  using Where = DataTokenReader::Where;

  // first_ keeps the number of sets already in levelS, so the codes go into sets appended behind
  // them. The layout and the sets are held by reference and must outlive the visitor.
  QualLevelsVisitor(const DataLayout &layout, LEVEL_SETS &levelS)
      : layout_(layout), levelS_(levelS), first_(levelS.size()) {}

  bool recessiveRow(DataTokenReader &r) { return r.skipLines(1, "row of recessive alleles"); }
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.leadingColumns(), {"leading column", "data row", p.row});
  }
  bool referenceFlag(DataTokenReader &, const DataRowPlace &) { return true; }  // skipped with the extra columns
  bool qualitative(DataTokenReader &r, const DataRowPlace &p) {
    // The codes are read one by one, as their order in the row tells which covariate they belong
    // to.
    for (long long q = 0; q < layout_.qualitative; ++q) {
      int code = 0;
      if (!r.readInt(code, {"qualitative covariate code", "data row", p.row, -1, "covariate", q})) return false;
      // The sets are appended while the first row's codes are read, so that a
      // huge count with a small file allocates no more than the file holds.
      if (p.row == 0) levelS_.emplace_back();
      // Inserting into a set drops repeated codes and keeps the rest ascending; the design's
      // column order depends on that.
      levelS_[first_ + static_cast<size_t>(q)].insert(code);
    }
    return true;
  }
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
    // One skip covers the quantitative covariates, two coordinates if present, and the genotypes.
    // The two hooks below must therefore consume nothing, or the next row would start at the wrong
    // value.
    const long long after = layout_.quantitative + (layout_.coordinates ? 2 : 0) + layout_.genotypesPerRow();
    return r.skipTokens(after, {"column after the qualitative covariates", "data row", p.row});
  }
  bool coordinates(DataTokenReader &, const DataRowPlace &) { return true; }  // skipped with the covariates
  bool genotypes(DataTokenReader &, const DataRowPlace &) { return true; }    // likewise
  void endIndividual(const DataRowPlace &) {}

 private:
  // Where the codes go: covariate q of the file belongs to levelS_[first_ + q].
  const DataLayout &layout_;
  LEVEL_SETS &levelS_;
  size_t first_;
};

}  // namespace

// Checks the counts, describes the file in a DataLayout and walks it with a QualLevelsVisitor. The
// sets fill up during the walk, so after a false result levelS may hold levels from the rows
// already read and should not be used.
bool LoadQualLevels(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC, bool specialFormat,
                    bool hasReferenceCol, bool isRecAllele, bool hasSpatialCoord, LEVEL_SETS &levelS,
                    const std::string &F, std::string &msg, bool &openFailed) {
  openFailed = false;
  const char *const tail = " - LoadQualInfoFromData";
  if (nbQualVar < 0 || nbQuantVar < 0 || L < 0 || ER < 0 || EC < 0) {
    msg = "Error: negative count for the data file " + F + tail;
    return false;
  }
  // Without at least one individual no code would be read, and the covariates would end up without
  // sets.
  if (nbQualVar > 0 && (N < 1 || A < 1)) {
    msg = "Error: the data file " + F + " needs at least one individual (-N) and a ploidy (-A) of at least 1" + tail;
    return false;
  }
  std::ifstream in;
  if (!fenkio::OpenRegular(in, F)) {
    // The one failure that sets the flag; the command line then leaves out its usage text.
    openFailed = true;
    msg = "Cannot open file " + F + tail;
    return false;
  }
  DataLayout layout;
  layout.individuals = N;  // dummies are not read
  layout.ploidy = A;
  layout.loci = L;
  layout.qualitative = nbQualVar;
  layout.quantitative = nbQuantVar;
  layout.extraRows = ER;
  layout.extraColumns = EC;
  layout.oneRowPerIndividual = specialFormat;
  layout.referenceColumn = hasReferenceCol;
  layout.recessiveRow = isRecAllele;
  layout.coordinates = hasSpatialCoord;
  DataTokenReader reader(in, "Data file " + F);
  QualLevelsVisitor visitor(layout, levelS);
  if (!WalkDataFile(reader, layout, visitor)) {
    msg = reader.error() + tail;
    return false;
  }
  return true;
}

// A covariate with k levels takes k - 1 columns. Example: covariates of 3 and 2 levels, two
// quantitative covariates and coordinates give 1 + 2 + 9 + 2 + 1 = 15.
long long NewDesignWidth(const LEVEL_SETS &levelS, int nbQuantVar, bool hasSpatialCoord) {
  long long width = 1LL + nbQuantVar + (hasSpatialCoord ? kTrendColumns : 0);  // -X may be INT_MAX
  for (const std::set<int> &levels : levelS) {
    // An empty set would otherwise take a column away and give a plausible but wrong width.
    if (levels.empty()) return -1;
    width += static_cast<long long>(levels.size()) - 1;
  }
  return width;
}

namespace {

// Builds each new individual's design row as its values are read: the
// effect-coded qualitative blocks, the quantitative covariates, the nine trend
// terms.
class NewDesignVisitor {
 public:
  using Where = DataTokenReader::Where;

  // Works out where each group of columns starts, so the reading hooks can write straight into
  // place. They index without bounds checks; LoadNewDesign must have verified the matrix shapes
  // beforehand. Everything passed in is held by reference, apart from the levels, which are also
  // copied.
  NewDesignVisitor(const DataLayout &layout, const LEVEL_SETS &levelS, DBL_VCTR_2D &newDataC,
                   DBL_VCTR_2D &newDataXtild, const std::string &newF)
      : layout_(layout), levelS_(levelS), C_(newDataC), Xtild_(newDataXtild), newF_(newF) {
    // Ascending levels of each covariate and the first column of its block.
    const size_t Q = levelS.size();
    levels_.resize(Q);
    blockStart_.resize(Q);
    // Column 0 is the intercept. With covariates of 3 and 2 levels the blocks start at 1 and 3 and
    // the quantitative part at 4; two quantitative covariates put the trend at 6, and its nine
    // columns end at the width of 15.
    int column = 1;
    for (size_t q = 0; q < Q; ++q) {
      levels_[q].assign(levelS[q].begin(), levelS[q].end());
      blockStart_[q] = column;
      // A covariate with a single level adds no column, so the next block starts at the same
      // place. This sum has to agree with NewDesignWidth.
      column += static_cast<int>(levels_[q].size()) - 1;
    }
    quantStart_ = column;
    trendStart_ = quantStart_ + static_cast<int>(layout.quantitative);
  }

  // A code the training data lack; empty when the reader failed.
  const std::string &levelError() const { return levelError_; }

  bool recessiveRow(DataTokenReader &) { return true; }  // a new data file has none
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
    // The intercept is a constant and comes from no value in the file.
    Xtild_[static_cast<size_t>(p.individual)][0] = 1.0;
    return r.skipTokens(layout_.extraColumns, {"extra column", "new individual", p.ofKind});
  }
  bool referenceFlag(DataTokenReader &, const DataRowPlace &) { return true; }  // none either
  bool qualitative(DataTokenReader &r, const DataRowPlace &p) {
    DBL_VCTR_1D &x = Xtild_[static_cast<size_t>(p.individual)];
    for (size_t q = 0; q < levels_.size(); ++q) {
      int code = 0;
      if (!r.readInt(code, {"qualitative covariate code", "new individual", p.ofKind, -1, "covariate",
                            static_cast<long long>(q)}))
        return false;
      // Gives the level's index from 0, or -1 for a code the training data do not have.
      const int level = levelIndexPlusOne(levels_[q], code) - 1;
      // There is no coefficient for an unseen level, so the loading stops and names the levels
      // that can be used. The text is kept in levelError_ because the reader itself has not
      // failed.
      if (level < 0) {
        std::ostringstream out;
        out << "Error: new data file " << newF_ << ": new individual " << p.ofKind + 1 << " has the code " << code
            << " for qualitative covariate " << q + 1 << ", a level the training data file lacks (its levels: "
            << joinLevels(levelS_[q]) << ")";
        levelError_ = out.str();
        return false;
      }
      const int size = static_cast<int>(levels_[q].size()) - 1;
      double *block = x.data() + blockStart_[q];
      // Effect coding: the smallest level is -1 in every column of the block.
      for (int c = 0; c < size; ++c) block[c] = (level == 0) ? -1.0 : 0.0;
      // Example with levels 1, 3, 7 and two columns: code 1 gives -1 -1, code 3 gives 1 0 and code
      // 7 gives 0 1.
      if (level > 0) block[level - 1] = 1.0;
    }
    return true;
  }
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
    // Values are read directly into their design columns, unscaled.
    DBL_VCTR_1D &x = Xtild_[static_cast<size_t>(p.individual)];
    for (long long v = 0; v < layout_.quantitative; ++v)
      if (!r.readDouble(x[static_cast<size_t>(quantStart_ + v)],
                        {"quantitative covariate", "new individual", p.ofKind, -1, "covariate", v}))
        return false;
    return true;
  }
  bool coordinates(DataTokenReader &r, const DataRowPlace &p) {
    double cx = 0, cy = 0;
    if (!r.readDouble(cx, {"coordinate x", "new individual", p.ofKind}) ||
        !r.readDouble(cy, {"coordinate y", "new individual", p.ofKind}))
      return false;
    const size_t i = static_cast<size_t>(p.individual);
    // The plain coordinates are kept for the caller as well; the prediction itself works from the
    // trend terms.
    C_[i][0] = cx;
    C_[i][1] = cy;
    double *t = Xtild_[i].data() + trendStart_;
    // The terms are ordered by degree, so a lower degree uses a prefix of them: two for degree 1,
    // five for degree 2, nine for degree 3. PredictionCoefficientCount and the truncated product
    // depend on this order.
    t[0] = cx;
    t[1] = cy;
    t[2] = cx * cx;
    t[3] = cy * cy;
    t[4] = cx * cy;
    t[5] = cx * cx * cx;
    t[6] = cy * cy * cy;
    t[7] = cx * cx * cy;
    t[8] = cx * cy * cy;
    return true;
  }
  bool genotypes(DataTokenReader &, const DataRowPlace &) { return true; }  // none
  void endIndividual(const DataRowPlace &) {}

 private:
  const DataLayout &layout_;
  const LEVEL_SETS &levelS_;
  DBL_VCTR_2D &C_;
  DBL_VCTR_2D &Xtild_;
  const std::string &newF_;
  // Vector copies of the sets, since the lookup needs positions and a set offers no index.
  INT_VCTR_2D levels_;
  INT_VCTR_1D blockStart_;
  int quantStart_ = 0, trendStart_ = 0;
  std::string levelError_;
};

}  // namespace

// Fills matrices the caller has sized: the rows of newDataXtild are the individuals to read. All
// shape checks come before the file is opened, because the visitor relies on them. A failure
// during the walk leaves the earlier rows filled.
bool LoadNewDesign(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, int nbQuantVar,
                   bool hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF, std::string &msg,
                   bool &toStandardError) {
  const char *const tail = " - LoadNewData";
  toStandardError = false;
  if (newDataC.empty() || newDataXtild.empty()) {
    toStandardError = true;
    if (newDataC.empty()) msg = "Uninitialized C - LoadNewData";
    // Both matrices may be missing, which gives two lines. The newline test expects msg to arrive
    // empty, as LoadNewData passes it.
    if (newDataXtild.empty()) msg += std::string(msg.empty() ? "" : "\n") + "Uninitialized Xtild - LoadNewData";
    return false;
  }
  if (newER < 0 || newEC < 0 || nbQuantVar < 0) {
    msg = "Error: negative count for the new data file " + newF + tail;
    return false;
  }
  const long long width = NewDesignWidth(levelS, nbQuantVar, hasSpatialCoord);
  if (width < 0) {
    msg = "Error: a qualitative covariate has no level in the training data" + std::string(tail);
    return false;
  }
  const size_t N = newDataXtild.size();
  // Every row is tested, not just the first, since the visitor writes to each of them at the same
  // column positions.
  for (const DBL_VCTR_1D &row : newDataXtild) {
    if (static_cast<long long>(row.size()) != width) {
      std::ostringstream out;
      out << "Error: the design matrix has rows of " << row.size() << " columns, the covariates need " << width
          << tail;
      msg = out.str();
      return false;
    }
  }
  // More coordinate rows than individuals are accepted; the first N must have room for x and y,
  // even when the file has no coordinates.
  if (newDataC.size() < N ||
      std::any_of(newDataC.begin(), newDataC.begin() + static_cast<long>(N),
                  [](const DBL_VCTR_1D &row) { return row.size() < 2; })) {
    msg = "Error: the coordinates matrix is smaller than the design matrix" + std::string(tail);
    return false;
  }

  std::ifstream in;
  if (!fenkio::OpenRegular(in, newF)) {
    msg = "Cannot open file " + newF + tail;
    return false;
  }
  DataLayout layout;
  layout.individuals = static_cast<long long>(N);
  layout.oneRowPerIndividual = true;  // and no genotypes
  layout.qualitative = static_cast<long long>(levelS.size());
  layout.quantitative = nbQuantVar;
  layout.extraRows = newER;
  layout.extraColumns = newEC;
  layout.coordinates = hasSpatialCoord;
  NewDesignVisitor visitor(layout, levelS, newDataC, newDataXtild, newF);
  DataTokenReader reader(in, "New data file " + newF);
  bool ok = WalkDataFile(reader, layout, visitor);
  // An unknown level stops the walk without a reader error, so its text has to be looked for
  // first.
  if (!ok && !visitor.levelError().empty()) {
    msg = visitor.levelError() + tail;
    return false;
  }
  // Catches a number of individuals that is too small: with 50 rows in the file and 40 to read,
  // the loading fails instead of dropping ten individuals.
  if (ok) ok = reader.expectEnd("the file holds more values than -newN new individuals with these columns");
  if (!ok) {
    msg = reader.error() + tail;
    return false;
  }
  return true;
}

namespace {

// Conditions shared by both kinds of draw. An empty membership matrix is sized here to one row per
// individual and one column per cluster; one that is already sized must have that shape. The
// minimum K is 2 without admixture, where the last cluster has no coefficients, and 1 with it.
bool checkDraws(int K, int B, const DBL_VCTR_2D &Xtild, DBL_VCTR_2D &nClusterIndiv, gsl_rng *rng, int minK,
                std::string &msg) {
  if (K < minK) {
    std::ostringstream out;
    out << "Error: with " << K << " cluster(s) no cluster has coefficients; the number of clusters must be at least "
        << minK << (minK == 2 ? " without admixture" : " with admixture");
    msg = out.str();
    return false;
  }
  if (Xtild.empty() || Xtild[0].empty()) {
    msg = "Uninitialized Xtild - predict";
    return false;
  }
  // Fewer coefficients than columns is normal: the unused trend terms stand at the end of the row.
  if (B < 1 || static_cast<size_t>(B) > Xtild[0].size()) {
    std::ostringstream out;
    out << "Error: " << B << " coefficients per cluster do not fit a design matrix of " << Xtild[0].size()
        << " columns";
    msg = out.str();
    return false;
  }
  if (rng == nullptr) {
    msg = "Error: no random-number generator for the prediction";
    return false;
  }
  const size_t N = Xtild.size();
  if (nClusterIndiv.empty()) InitVctr2D(nClusterIndiv, static_cast<int>(N), K, 0.0);
  if (nClusterIndiv.size() != N ||
      std::any_of(nClusterIndiv.begin(), nClusterIndiv.end(),
                  [K](const DBL_VCTR_1D &row) { return row.size() != static_cast<size_t>(K); })) {
    msg = "Error: the membership matrix does not have one row per individual and one column per cluster";
    return false;
  }
  return true;
}

// Linear predictors Xtild (first B columns) x beta, beta read from the file
// (B x Kc).
bool linearPredictors(const std::string &betaFile, const DBL_VCTR_2D &Xtild, int B, int Kc, DBL_VCTR_2D &Pred,
                      std::string &msg) {
  DBL_VCTR_2D beta;
  // Sized before loading, because LoadBeta takes from the matrix how many values to read.
  InitVctr2D(beta, B, Kc, 0.0);
  if (!LoadBeta(beta, betaFile, msg)) return false;
  // Passing the message's address makes the product report a failure here instead of throwing
  // EngineExit.
  return TroncateAndMult(Pred, Xtild, beta, &msg);
}

// A probit choice by simulation. In each pass the K - 1 predictors get independent standard normal
// noise and the largest value wins if it is above 0; otherwise the last cluster wins. The share of
// passes won is the predicted membership.
PredictionFailure drawNoAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B,
                            DBL_VCTR_2D &nClusterIndiv, gsl_rng *rng, std::string &msg) {
  if (!checkDraws(K, B, Xtild, nClusterIndiv, rng, 2, msg)) return PredictionFailure::Parameters;
  DBL_VCTR_2D Pred;
  if (!linearPredictors(betaFile, Xtild, B, K - 1, Pred, msg)) return PredictionFailure::File;
  const size_t N = Xtild.size();
  // One flat array, row after row: with K = 4, cluster 1 of individual 2 is entry 2 * 4 + 1 = 9.
  std::vector<int> counts(N * static_cast<size_t>(K), 0);
  // Random numbers are used by pass, then individual, then cluster. Reordering these loops would
  // change the results obtained from a given generator state.
  for (int pass = 0; pass < kPredictionPasses; ++pass) {
    for (size_t i = 0; i < N; ++i) {
      const double *pred = Pred[i].data();
      int chosen = K - 1;  // the reference cluster, latent value 0
      double best = 0.0;
      for (int k = 0; k < K - 1; ++k) {
        const double w = pred[k] + gsl_ran_ugaussian(rng);
        // With K = 4 and noisy values -0.4, 1.2 and 0.7, cluster index 1 is chosen; if all three
        // were negative, the choice would stay at index 3.
        if (w > best) {
          best = w;
          chosen = k;
        }
      }
      ++counts[i * static_cast<size_t>(K) + static_cast<size_t>(chosen)];
    }
  }
  // Shares of the passes: counting and dividing once keeps each row summing to 1.
  for (size_t i = 0; i < N; ++i)
    for (int k = 0; k < K; ++k)
      nClusterIndiv[i][k] = static_cast<double>(counts[i * static_cast<size_t>(K) + static_cast<size_t>(k)]) /
                            kPredictionPasses;
  return PredictionFailure::None;
}

// With admixture all K clusters have coefficients, and the exponentials of an individual's
// predictors are the parameters of a Dirichlet distribution. The membership row is one draw from
// it, not an average over passes.
PredictionFailure drawAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B,
                          DBL_VCTR_2D &nClusterIndiv, gsl_rng *rng, std::string &msg) {
  if (!checkDraws(K, B, Xtild, nClusterIndiv, rng, 1, msg)) return PredictionFailure::Parameters;
  DBL_VCTR_2D Pred;
  if (!linearPredictors(betaFile, Xtild, B, K, Pred, msg)) return PredictionFailure::File;
  const size_t N = Xtild.size();
  DBL_VCTR_1D alpha(static_cast<size_t>(K));
  DBL_VCTR_1D theta(static_cast<size_t>(K));
  // All parameters first: a draw from an overflowed parameter would give NaN.
  for (size_t i = 0; i < N; ++i) {
    for (int k = 0; k < K; ++k) {
      const double a = std::exp(Pred[i][k]);
      // In double precision exp overflows to infinity at a predictor of 710 and underflows to 0 at
      // -746; both are refused, as is NaN.
      if (!std::isfinite(a) || a <= 0.0) {
        std::ostringstream out;
        out << "Error: the linear predictor " << Pred[i][k] << " of new individual " << i + 1 << " for cluster "
            << k + 1 << " gives no usable Dirichlet parameter (beta file " << betaFile << ")";
        msg = out.str();
        // Counted as a file failure because the predictors come from the coefficients read, so the
        // message names the beta file.
        return PredictionFailure::File;
      }
    }
  }
  // Starts after every parameter has passed, so a refused prediction has used no random numbers
  // and written no memberships.
  for (size_t i = 0; i < N; ++i) {
    for (int k = 0; k < K; ++k) alpha[k] = std::exp(Pred[i][k]);
    gsl_ran_dirichlet(rng, static_cast<size_t>(K), alpha.data(), theta.data());
    std::copy(theta.begin(), theta.end(), nClusterIndiv[i].begin());
  }
  return PredictionFailure::None;
}

}  // namespace

// Validates the matrix, finds how many leading columns the run used, draws, then writes
// outFile.txt and, if asked, outFile.png. The kind of failure returned decides whether the command
// line repeats its usage.
PredictionFailure RunPrediction(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
                                const std::string &outFile, bool plot, gsl_rng *rng, std::string &msg,
                                std::vector<MessagePart> &chartLines) {
  if (trendDegree < -1 || trendDegree > 3) {
    msg = "Error: the trend degree must be in {-1,0,1,2,3} - predict";
    return PredictionFailure::Parameters;
  }
  if (Xtild.empty() || Xtild[0].empty()) {
    msg = "Uninitialized Xtild - predict";
    return PredictionFailure::Parameters;
  }
  // Clamped to INT_MAX so that the conversion to int cannot wrap.
  const int width = static_cast<int>(std::min<size_t>(Xtild[0].size(), INT_MAX));
  // The width is taken from the first row, so the others have to match it.
  for (const DBL_VCTR_1D &row : Xtild) {
    if (row.size() != Xtild[0].size()) {
      msg = "Error: the rows of the design matrix differ in length - predict";
      return PredictionFailure::Parameters;
    }
  }
  const int B = PredictionCoefficientCount(width, trendDegree);
  if (B < 1) {
    std::ostringstream out;
    out << "Error: a design matrix of " << width << " columns cannot hold the columns of a run of trend degree "
        << trendDegree << " - predict";
    msg = out.str();
    return PredictionFailure::Parameters;
  }
  DBL_VCTR_2D nClusterIndiv;
  const PredictionFailure drawn = adm ? drawAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg)
                            : drawNoAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg);
  if (drawn != PredictionFailure::None) return drawn;

  // The text file is written before the chart is tried, so a chart failure leaves the memberships
  // on disk.
  if (!SaveToMyFileClumppFormat(nClusterIndiv, outFile + ".txt", true, kMembershipTitle, &msg))
    return PredictionFailure::File;
  if (plot) {
    ChartResult chart = PlotAP((outFile + ".png").c_str(), nClusterIndiv, kChartTitle);
    if (chart.status == kChartNotWritten) {
      chartLines = std::move(chart.lines);
      msg = "Cannot write file " + outFile + ".png - PlotAP";
      return PredictionFailure::File;
    }
    WriteEngineLines(chart.lines);
  }
  return PredictionFailure::None;
}

// Number of leading design columns that have coefficients, or 0 when the width and the degree do
// not fit together.
int PredictionCoefficientCount(int width, int trendDegree) {
  if (trendDegree < -1 || trendDegree > 3 || width < 1) return 0;
  // Without coordinates the matrix has no trend columns, so the whole width counts.
  if (trendDegree == -1) return width;
  // The nine trend columns are taken off and the run's own terms put back: degree d has (d + 1)(d
  // + 2) / 2 - 1 of them. For a width of 15, degree 0 gives 6, degree 1 gives 8, degree 2 gives 11
  // and degree 3 gives 15.
  const int B = width + (trendDegree + 1) * (trendDegree + 2) / 2 - 10;
  return B >= 1 ? B : 0;
}

// Wrapper over LoadQualLevels for callers that need no distinction between an unopenable file and
// bad content; openFailed is dropped.
bool LoadQualInfoFromData(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC,
                          const bool &specialFormat, const bool &hasReferenceCol, const bool &isRecAllele,
                          const bool &hasSpatialCoord, LEVEL_SETS &levelS, const std::string &F, std::string *message) {
  std::string msg;
  bool openFailed = false;
  if (LoadQualLevels(N, nbQualVar, nbQuantVar, L, A, ER, EC, specialFormat, hasReferenceCol, isRecAllele,
                     hasSpatialCoord, levelS, F, msg, openFailed))
    return true;
  deliver(message, msg);
  return false;
}

bool LoadNewData(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, const int &nbQuantVar,
                 const bool &hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF, std::string *message) {
  std::string msg;
  bool toStandardError = false;
  if (LoadNewDesign(newDataC, newDataXtild, newER, newEC, nbQuantVar, hasSpatialCoord, levelS, newF, msg,
                    toStandardError))
    return true;
  // The flag matters when no message pointer was given: it picks the stream of the thrown line.
  deliver(message, msg, toStandardError);
  return false;
}

// Reduces both kinds of failure to false. The chart's lines travel with the thrown EngineExit,
// placed before the failure message.
bool predict(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
             const std::string &outFile, bool plotPredBarplot, gsl_rng *&rng, std::string *message) {
  std::string msg;
  std::vector<MessagePart> chartLines;
  if (RunPrediction(adm, betaFile, Xtild, K, trendDegree, outFile, plotPredBarplot, rng, msg, chartLines) ==
      PredictionFailure::None)
    return true;
  deliver(message, msg, false, std::move(chartLines));
  return false;
}

// Runs the draws alone, without writing files. The caller supplies B, and nClusterIndiv may be
// empty or already sized.
bool predictNoAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                  gsl_rng *&rng, std::string *message) {
  std::string msg;
  if (drawNoAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg) == PredictionFailure::None) return true;
  deliver(message, msg);
  return false;
}

// Counterpart of predictNoAdm for runs with admixture; the beta file must then hold K clusters of
// B coefficients, not K - 1.
bool predictAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                gsl_rng *&rng, std::string *message) {
  std::string msg;
  if (drawAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg) == PredictionFailure::None) return true;
  deliver(message, msg);
  return false;
}

// Fills a matrix already sized to coefficients by clusters; its shape says how many values are
// read. After a failure part of it may be overwritten.
bool LoadBeta(DBL_VCTR_2D &beta, const std::string &File, std::string &message) {
  if (beta.empty() || beta[0].empty()) {
    message = "Uninitialized beta - LoadBeta";
    return false;
  }
  std::ifstream in;
  if (!fenkio::OpenRegular(in, File)) {
    message = "Cannot open file " + File + " - LoadBeta";
    return false;
  }
  const size_t B = beta.size();
  const size_t Kc = beta[0].size();
  for (const DBL_VCTR_1D &row : beta) {
    if (row.size() != Kc) {
      message = "Error: the coefficient matrix is not rectangular - LoadBeta";
      return false;
    }
  }
  DataTokenReader reader(in, "Beta file " + File);
  // The file lists cluster after cluster, so the outer loop runs over columns. With 3 coefficients
  // and 2 clusters, values 1 to 3 fill column 0 and values 4 to 6 column 1.
  for (size_t k = 0; k < Kc; ++k) {
    for (size_t b = 0; b < B; ++b) {
      if (!reader.readDouble(beta[b][k], {"coefficient", "cluster", static_cast<long long>(k), -1, "coefficient",
                                          static_cast<long long>(b)})) {
        message = reader.error() + " - LoadBeta";
        return false;
      }
    }
  }
  return true;
}

// Multiplies A by B using as many leading columns of A as B has rows. With 15 design columns and 8
// coefficients the last 7 columns are ignored, which removes the trend terms a run did not use.
// Res must be a separate matrix, because its rows are cleared before the inputs are read.
bool TroncateAndMult(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B, std::string *message) {
  if (A.empty() || A[0].empty() || B.empty() || B[0].empty()) {
    deliver(message, " Uninitialized Matrix - TroncateAndMult", true);
    return false;
  }
  const size_t rows = A.size(), inner = B.size(), cols = B[0].size();
  for (const DBL_VCTR_1D &row : A) {
    // Longer rows of A are cut, shorter ones cannot be used.
    if (row.size() < inner) {
      std::ostringstream out;
      out << row.size() << " vs " << inner << '\n'
          << "TroncateAndMult: Matrices have inadequate dimensions to be multiplied, and A cannot be troncated to "
             "avoid the problem. Exiting...";
      deliver(message, out.str(), true);
      return false;
    }
  }
  for (const DBL_VCTR_1D &row : B) {
    if (row.size() != cols) {
      deliver(message, "TroncateAndMult: B is not rectangular. Exiting...", true);
      return false;
    }
  }
  // An empty Res is sized here; a non-empty one must already have the exact shape and is not
  // resized.
  if (Res.empty()) InitVctr2D(Res, static_cast<int>(rows), static_cast<int>(cols), 0.0);
  if (Res.size() != rows || std::any_of(Res.begin(), Res.end(), [cols](const DBL_VCTR_1D &r) {
        return r.size() != cols;
      })) {
    deliver(message,
            "TroncateAndMult: Res matrix has inadequate dimensions to contain the result of the matrices "
            "multiplication. Exiting...");
    return false;
  }
  for (size_t i = 0; i < rows; ++i) {
    const double *a = A[i].data();
    double *res = Res[i].data();
    // Needed because the products are added up in place and Res may hold earlier values.
    std::fill(res, res + cols, 0.0);
    // Adds row t of B, scaled by a[t], to the result row, so the inner loop runs along contiguous
    // rows.
    for (size_t t = 0; t < inner; ++t) {
      const double at = a[t];
      const double *bt = B[t].data();
      for (size_t k = 0; k < cols; ++k) res[k] += at * bt[k];
    }
  }
  return true;
}

}  // namespace fenk
