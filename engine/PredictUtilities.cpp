#include "PredictUtilities.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>

#include <gsl/gsl_randist.h>

#include "DataLayout.h"
#include "EngineExit.h"
#include "OptionValues.h"
#include "IOUtilities.h"
#include "PlotUtilities.h"
#include "RNGUtilities.h"
#include "RegularFile.h"

namespace fenk {

namespace {

const char *const kMembershipTitle = "Predicted Clustering Probabilities for Samples";
const char *const kChartTitle = "Predicted Assignement Probilities";
// Nine trend terms x, y, x^2, y^2, xy, x^3, y^3, x^2y, xy^2: the design matrix
// of new individuals always holds all of them; a run uses its leading ones.
constexpr int kTrendColumns = 9;

// A failure either comes from the prediction's parameters (the command line
// then repeats its usage) or from a file (the message alone).
enum class Failure { None, Parameters, File };

// Hands a failure message to the caller: into *message when given, else
// thrown (EngineExit, status 1) as a line on the stream it belongs to, for the
// command line to print.
void deliver(std::string *message, const std::string &text, bool toStandardError = false) {
  if (message != nullptr) {
    *message = text;
    return;
  }
  throw EngineExit(1, {toStandardError ? ErrLine(text) : OutLine(text)});
}

bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// 0: code not among the levels; else level index + 1. Levels are ascending.
int levelIndexPlusOne(const INT_VCTR_1D &levels, int code) {
  auto it = std::lower_bound(levels.begin(), levels.end(), code);
  if (it == levels.end() || *it != code) return 0;
  return static_cast<int>(it - levels.begin()) + 1;
}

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

  QualLevelsVisitor(const DataLayout &layout, LEVEL_SETS &levelS)
      : layout_(layout), levelS_(levelS), first_(levelS.size()) {}

  bool recessiveRow(DataTokenReader &r) { return r.skipLines(1, "row of recessive alleles"); }
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.leadingColumns(), {"leading column", "data row", p.row});
  }
  bool referenceFlag(DataTokenReader &, const DataRowPlace &) { return true; }  // skipped with the extra columns
  bool qualitative(DataTokenReader &r, const DataRowPlace &p) {
    for (long long q = 0; q < layout_.qualitative; ++q) {
      int code = 0;
      if (!r.readInt(code, {"qualitative covariate code", "data row", p.row, -1, "covariate", q})) return false;
      // The sets are appended while the first row's codes are read, so that a
      // huge count with a small file allocates no more than the file holds.
      if (p.row == 0) levelS_.emplace_back();
      levelS_[first_ + static_cast<size_t>(q)].insert(code);
    }
    return true;
  }
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
    const long long after = layout_.quantitative + (layout_.coordinates ? 2 : 0) + layout_.genotypesPerRow();
    return r.skipTokens(after, {"column after the qualitative covariates", "data row", p.row});
  }
  bool coordinates(DataTokenReader &, const DataRowPlace &) { return true; }  // skipped with the covariates
  bool genotypes(DataTokenReader &, const DataRowPlace &) { return true; }    // likewise
  void endIndividual(const DataRowPlace &) {}

 private:
  const DataLayout &layout_;
  LEVEL_SETS &levelS_;
  size_t first_;
};

// Level reader. openFailed tells an unopenable file apart from bad content.
bool loadQualLevels(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC, bool specialFormat,
                    bool hasReferenceCol, bool isRecAllele, bool hasSpatialCoord, LEVEL_SETS &levelS,
                    const std::string &F, std::string &msg, bool &openFailed) {
  openFailed = false;
  const char *const tail = " - LoadQualInfoFromData";
  if (nbQualVar < 0 || nbQuantVar < 0 || L < 0 || ER < 0 || EC < 0) {
    msg = "Error: negative count for the data file " + F + tail;
    return false;
  }
  if (nbQualVar > 0 && (N < 1 || A < 1)) {
    msg = "Error: the data file " + F + " needs at least one individual (-N) and a ploidy (-A) of at least 1" + tail;
    return false;
  }
  std::ifstream in;
  if (!fenkio::OpenRegular(in, F)) {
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

// Design width of new individuals for these level sets; -1 for an empty set.
long long designWidth(const LEVEL_SETS &levelS, int nbQuantVar, bool hasSpatialCoord) {
  long long width = 1LL + nbQuantVar + (hasSpatialCoord ? kTrendColumns : 0);  // -X may be INT_MAX
  for (const std::set<int> &levels : levelS) {
    if (levels.empty()) return -1;
    width += static_cast<long long>(levels.size()) - 1;
  }
  return width;
}

// Builds each new individual's design row as its values are read: the
// effect-coded qualitative blocks, the quantitative covariates, the nine trend
// terms.
class NewDesignVisitor {
 public:
  using Where = DataTokenReader::Where;

  NewDesignVisitor(const DataLayout &layout, const LEVEL_SETS &levelS, DBL_VCTR_2D &newDataC,
                   DBL_VCTR_2D &newDataXtild, const std::string &newF)
      : layout_(layout), levelS_(levelS), C_(newDataC), Xtild_(newDataXtild), newF_(newF) {
    // Ascending levels of each covariate and the first column of its block.
    const size_t Q = levelS.size();
    levels_.resize(Q);
    blockStart_.resize(Q);
    int column = 1;
    for (size_t q = 0; q < Q; ++q) {
      levels_[q].assign(levelS[q].begin(), levelS[q].end());
      blockStart_[q] = column;
      column += static_cast<int>(levels_[q].size()) - 1;
    }
    quantStart_ = column;
    trendStart_ = quantStart_ + static_cast<int>(layout.quantitative);
  }

  // A code the training data lack; empty when the reader failed.
  const std::string &levelError() const { return levelError_; }

  bool recessiveRow(DataTokenReader &) { return true; }  // a new data file has none
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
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
      const int level = levelIndexPlusOne(levels_[q], code) - 1;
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
      if (level > 0) block[level - 1] = 1.0;
    }
    return true;
  }
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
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
    C_[i][0] = cx;
    C_[i][1] = cy;
    double *t = Xtild_[i].data() + trendStart_;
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
  INT_VCTR_2D levels_;
  INT_VCTR_1D blockStart_;
  int quantStart_ = 0, trendStart_ = 0;
  std::string levelError_;
};

bool loadNewDesign(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, int nbQuantVar,
                   bool hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF, std::string &msg,
                   bool &toStandardError) {
  const char *const tail = " - LoadNewData";
  toStandardError = false;
  if (newDataC.empty() || newDataXtild.empty()) {
    toStandardError = true;
    if (newDataC.empty()) msg = "Uninitialized C - LoadNewData";
    if (newDataXtild.empty()) msg += std::string(msg.empty() ? "" : "\n") + "Uninitialized Xtild - LoadNewData";
    return false;
  }
  if (newER < 0 || newEC < 0 || nbQuantVar < 0) {
    msg = "Error: negative count for the new data file " + newF + tail;
    return false;
  }
  const long long width = designWidth(levelS, nbQuantVar, hasSpatialCoord);
  if (width < 0) {
    msg = "Error: a qualitative covariate has no level in the training data" + std::string(tail);
    return false;
  }
  const size_t N = newDataXtild.size();
  for (const DBL_VCTR_1D &row : newDataXtild) {
    if (static_cast<long long>(row.size()) != width) {
      std::ostringstream out;
      out << "Error: the design matrix has rows of " << row.size() << " columns, the covariates need " << width
          << tail;
      msg = out.str();
      return false;
    }
  }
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
  if (!ok && !visitor.levelError().empty()) {
    msg = visitor.levelError() + tail;
    return false;
  }
  if (ok) ok = reader.expectEnd("the file holds more values than -newN new individuals with these columns");
  if (!ok) {
    msg = reader.error() + tail;
    return false;
  }
  return true;
}

// A generator held for one prediction, freed on every way out.
struct RngGuard {
  gsl_rng *rng = nullptr;
  ~RngGuard() { FreeRNG(rng); }
};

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
  InitVctr2D(beta, B, Kc, 0.0);
  if (!LoadBeta(beta, betaFile, msg)) return false;
  return TroncateAndMult(Pred, Xtild, beta, &msg);
}

Failure drawNoAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                  gsl_rng *rng, std::string &msg) {
  if (!checkDraws(K, B, Xtild, nClusterIndiv, rng, 2, msg)) return Failure::Parameters;
  DBL_VCTR_2D Pred;
  if (!linearPredictors(betaFile, Xtild, B, K - 1, Pred, msg)) return Failure::File;
  const size_t N = Xtild.size();
  std::vector<int> counts(N * static_cast<size_t>(K), 0);
  for (int pass = 0; pass < kPredictionPasses; ++pass) {
    for (size_t i = 0; i < N; ++i) {
      const double *pred = Pred[i].data();
      int chosen = K - 1;  // the reference cluster, latent value 0
      double best = 0.0;
      for (int k = 0; k < K - 1; ++k) {
        const double w = pred[k] + gsl_ran_ugaussian(rng);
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
  return Failure::None;
}

Failure drawAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                gsl_rng *rng, std::string &msg) {
  if (!checkDraws(K, B, Xtild, nClusterIndiv, rng, 1, msg)) return Failure::Parameters;
  DBL_VCTR_2D Pred;
  if (!linearPredictors(betaFile, Xtild, B, K, Pred, msg)) return Failure::File;
  const size_t N = Xtild.size();
  DBL_VCTR_1D alpha(static_cast<size_t>(K));
  DBL_VCTR_1D theta(static_cast<size_t>(K));
  // All parameters first: a draw from an overflowed parameter would give NaN.
  for (size_t i = 0; i < N; ++i) {
    for (int k = 0; k < K; ++k) {
      const double a = std::exp(Pred[i][k]);
      if (!std::isfinite(a) || a <= 0.0) {
        std::ostringstream out;
        out << "Error: the linear predictor " << Pred[i][k] << " of new individual " << i + 1 << " for cluster "
            << k + 1 << " gives no usable Dirichlet parameter (beta file " << betaFile << ")";
        msg = out.str();
        return Failure::File;
      }
    }
  }
  for (size_t i = 0; i < N; ++i) {
    for (int k = 0; k < K; ++k) alpha[k] = std::exp(Pred[i][k]);
    gsl_ran_dirichlet(rng, static_cast<size_t>(K), alpha.data(), theta.data());
    std::copy(theta.begin(), theta.end(), nClusterIndiv[i].begin());
  }
  return Failure::None;
}

// The whole of predict.
Failure runPrediction(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
                      const std::string &outFile, bool plot, gsl_rng *rng, std::string &msg) {
  if (trendDegree < -1 || trendDegree > 3) {
    msg = "Error: the trend degree must be in {-1,0,1,2,3} - predict";
    return Failure::Parameters;
  }
  if (Xtild.empty() || Xtild[0].empty()) {
    msg = "Uninitialized Xtild - predict";
    return Failure::Parameters;
  }
  const int width = static_cast<int>(std::min<size_t>(Xtild[0].size(), INT_MAX));
  for (const DBL_VCTR_1D &row : Xtild) {
    if (row.size() != Xtild[0].size()) {
      msg = "Error: the rows of the design matrix differ in length - predict";
      return Failure::Parameters;
    }
  }
  const int B = PredictionCoefficientCount(width, trendDegree);
  if (B < 1) {
    std::ostringstream out;
    out << "Error: a design matrix of " << width << " columns cannot hold the columns of a run of trend degree "
        << trendDegree << " - predict";
    msg = out.str();
    return Failure::Parameters;
  }
  DBL_VCTR_2D nClusterIndiv;
  const Failure drawn = adm ? drawAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg)
                            : drawNoAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg);
  if (drawn != Failure::None) return drawn;

  if (!SaveToMyFileClumppFormat(nClusterIndiv, outFile + ".txt", true, kMembershipTitle, &msg))
    return Failure::File;
  if (plot && PlotAP((outFile + ".png").c_str(), nClusterIndiv, kChartTitle) == kChartNotWritten) {
    msg = "Cannot write file " + outFile + ".png - PlotAP";
    return Failure::File;
  }
  return Failure::None;
}

void printLines(std::initializer_list<const char *> lines) {
  for (const char *line : lines) std::cout << line << '\n';
  std::cout.flush();
}

// Command-line failures: the message lines, then (for option errors) the usage.
int fail(const std::string &text, bool withUsage) {
  if (!text.empty()) std::cout << text << std::endl;
  if (withUsage) ShowUsagePrediction();
  return 1;
}

}  // namespace

void ShowUsagePrediction() {
  struct Line {
    int blanks;
    const char *text;
  };
  static const Line lines[] = {
      {0, ""},
      {0, ""},
      {0, "*** Prediction Utilities ***"},
      {0, ""},
      {0, "Typical Usages:"},
      {5, "* No Qualitative Covariates in the Data:"},
      {5, "fenk -predict -BETAbeta -newFnewF -newNnewN -newCnewC -newRnewR -XX -XLXL -TT -admadm -oo"},
      {0, ""},
      {5, "* Qualitative Covariates in the Data:"},
      {5, "fenk -predict -BETAbeta -newFnewF -newNnewN -newNnewN -newCnewC -XX -XLXL -TT -admadm -oo -FF -NN -AA -LL "
          "-cc -rr"},
      {0, ""},
      {0, ""},
      {0, "Parameters:"},
      {5, "* Parameters for Data without Qualitative Covariates:"},
      {0, "-newFnewF: newF = File Name of Data File containing the New Values of Covariates"},
      {18, "If file name contains spaces, input it as \"F\"."},
      {0, "-newNnewN: N = Number of Individuals in newF"},
      {0, "-newNnewC: C = Number of Extra Columns in newF"},
      {0, "-newNnewR: R = Number of Extra Rows in newF"},
      {0, "-oo:       o = Name for Outputs "},
      {0, ""},
      {0, ""},
      {0, "-BETAbeta: beta = File Name of Data File containing the Estimated Regression Coefficients from which you "
          "want to predict"},
      {18, "If file name contains spaces, input it as \"beta\"."},
      {0, ""},
      {3, "!Warning: Following parameters have to correspond to the parameters of the run that estimated beta!"},
      {0, "-admadm: adm = Was this run with or without admixture?"},
      {9, "adm = y, Yes"},
      {9, "adm = n, No"},
      {0, "-KK:     K = Number of Clusters"},
      {0, "-XLXL:   XL = Number of Qualitative Covariates"},
      {0, "-XX:     X = Number of Quantitative Covariates (other than spatial coordinates)"},
      {0, "-TT:     T = Degree of Trend"},
      {13, "-1: NO Spatial Coord. in datafile F"},
      {14, "0: Spatial Coord. NOT used"},
      {13, "{1,2,3}: Degree 1, 2 or 3"},
      {0, ""},
      {0, ""},
      {0, ""},
      {5, "* Additional Parameters for Data with Qualitative Covariates:"},
      {0, "FENK need additional informations to load the original data (with genotypes) that were used for the "
          "estimation of beta"},
      {0, "Values for these parameters should be the same as when you launched fenk to analyse the original data"},
      {0, "-FF: F = File Name of Input Data File"},
      {9, "If file name contains spaces, input it as \"F\"."},
      {0, "-NN: N = Number of Individuals"},
      {0, "-AA: A = Ploidy (1 = Haploid, 2 = Diploid, ...)"},
      {0, "-LL: L = Number of Loci"},
      {1, "Optional:"},
      {0, "-rr:   r = Number of Extra Rows in Data File, Default: 0"},
      {0, "-cc:   c = Number of Extra Columns in Data File, Default: 0"},
      {0, "-spsp: sp = SPecial data format: one individual = one row"},
      {7, "sp = y, Yes"},
      {7, "sp = n, No (Default)"},
      {0, "-ref:  The 1st non-extra column of datafile F indicates Individuals to assigned to the Reference Cluster"},
      {7, "(value 1 for ref. indiv., 0 for others)"},
  };
  for (const Line &line : lines) std::cout << std::string(static_cast<size_t>(line.blanks), ' ') << line.text << '\n';
  std::cout.flush();
}

int PredictionCoefficientCount(int width, int trendDegree) {
  if (trendDegree < -1 || trendDegree > 3 || width < 1) return 0;
  if (trendDegree == -1) return width;
  const int B = width + (trendDegree + 1) * (trendDegree + 2) / 2 - 10;
  return B >= 1 ? B : 0;
}

bool LoadQualInfoFromData(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC,
                          const bool &specialFormat, const bool &hasReferenceCol, const bool &isRecAllele,
                          const bool &hasSpatialCoord, LEVEL_SETS &levelS, const std::string &F, std::string *message) {
  std::string msg;
  bool openFailed = false;
  if (loadQualLevels(N, nbQualVar, nbQuantVar, L, A, ER, EC, specialFormat, hasReferenceCol, isRecAllele,
                     hasSpatialCoord, levelS, F, msg, openFailed))
    return true;
  deliver(message, msg);
  return false;
}

bool LoadNewData(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, const int &nbQuantVar,
                 const bool &hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF, std::string *message) {
  std::string msg;
  bool toStandardError = false;
  if (loadNewDesign(newDataC, newDataXtild, newER, newEC, nbQuantVar, hasSpatialCoord, levelS, newF, msg,
                    toStandardError))
    return true;
  deliver(message, msg, toStandardError);
  return false;
}

bool predict(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
             const std::string &outFile, bool plotPredBarplot, gsl_rng *&rng, std::string *message) {
  std::string msg;
  if (runPrediction(adm, betaFile, Xtild, K, trendDegree, outFile, plotPredBarplot, rng, msg) == Failure::None)
    return true;
  deliver(message, msg);
  return false;
}

bool predictNoAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                  gsl_rng *&rng, std::string *message) {
  std::string msg;
  if (drawNoAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg) == Failure::None) return true;
  deliver(message, msg);
  return false;
}

bool predictAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                gsl_rng *&rng, std::string *message) {
  std::string msg;
  if (drawAdm(betaFile, Xtild, K, B, nClusterIndiv, rng, msg) == Failure::None) return true;
  deliver(message, msg);
  return false;
}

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

bool TroncateAndMult(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B, std::string *message) {
  if (A.empty() || A[0].empty() || B.empty() || B[0].empty()) {
    deliver(message, " Uninitialized Matrix - TroncateAndMult", true);
    return false;
  }
  const size_t rows = A.size(), inner = B.size(), cols = B[0].size();
  for (const DBL_VCTR_1D &row : A) {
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
    std::fill(res, res + cols, 0.0);
    for (size_t t = 0; t < inner; ++t) {
      const double at = a[t];
      const double *bt = B[t].data();
      for (size_t k = 0; k < cols; ++k) res[k] += at * bt[k];
    }
  }
  return true;
}

int predictionFromCommandLine(int argc, char **argv) {
  std::string betaF, newF, outfile, F, FoI;
  int newN = 0, newER = 0, newEC = 0, K = 0, trendDegree = -1, nbQuantVar = 0, nbQualVar = 0;
  int N = 0, A = 0, L = 0, ER = 0, EC = 0;
  bool admixture = false, bplot = true, specialFormat = false, hasReferenceCol = false, isRecAllele = false;
  bool bBeta = false, bNewF = false, bNewN = false, bK = false, bT = false, bX = false, bXL = false, bAdm = false;
  bool bF = false, bN = false, bA = false, bL = false;

  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const std::string unknown = std::string("Unknown Option - ") + arg;
    // The first character is not examined; the second selects the option.
    const char option = arg[0] != '\0' ? arg[1] : '\0';
    switch (option) {
      case 'B':
        if (!startsWith(arg + 2, "ETA")) return fail(std::string("Unknown Option : ") + arg, true);
        betaF = arg + 5;
        bBeta = true;
        break;
      case 'n':
        if (!startsWith(arg + 2, "ew")) return fail(unknown, true);
        switch (arg[4]) {
          case 'F': newF = arg + 5; bNewF = true; break;
          case 'N': newN = leadingInt(arg + 5); bNewN = true; break;
          case 'R': newER = leadingInt(arg + 5); break;
          case 'C': newEC = leadingInt(arg + 5); break;
          default: break;  // -new followed by anything else is ignored
        }
        break;
      case 'K': K = leadingInt(arg + 2); bK = true; break;
      case 'T': trendDegree = leadingInt(arg + 2); bT = true; break;
      case 'X':
        if (arg[2] == 'L') {
          nbQualVar = leadingInt(arg + 3);
          bXL = true;
        } else {
          nbQuantVar = leadingInt(arg + 2);
          bX = true;
        }
        break;
      case 'a':
        if (!startsWith(arg + 2, "dm") || (arg[4] != 'y' && arg[4] != 'n')) return fail(unknown, true);
        admixture = arg[4] == 'y';
        bAdm = true;
        break;
      case 'o':
      case 'O': outfile = arg + 2; break;
      case 'p':
        if (std::strcmp(arg + 2, "redict") == 0) break;
        if (!startsWith(arg + 2, "lot") || (arg[5] != 'y' && arg[5] != 'n')) return fail(unknown, true);
        bplot = arg[5] == 'y';
        break;
      case 'F': F = arg + 2; bF = true; break;
      case 'N': N = leadingInt(arg + 2); bN = true; break;
      case 'A': A = leadingInt(arg + 2); bA = true; break;
      case 'L': L = leadingInt(arg + 2); bL = true; break;
      case 'r':
        if (arg[2] == 'e') {
          if (arg[3] != 'f') return fail(unknown, true);
          hasReferenceCol = true;
        } else if (arg[2] == 'c') {
          if (arg[3] != 'y' && arg[3] != 'n') return fail(unknown, true);
          isRecAllele = arg[3] == 'y';
        } else {
          ER = leadingInt(arg + 2);
        }
        break;
      case 'c': EC = leadingInt(arg + 2); break;
      case 's':
        if (arg[2] != 'p' || (arg[3] != 'y' && arg[3] != 'n')) return fail(unknown, true);
        specialFormat = arg[3] == 'y';
        break;
      case 'i': FoI = arg + 2; break;  // accepted, not used
      default: return fail(unknown, true);
    }
  }

  if (argc < 2 || !(bBeta && bNewF && bNewN && bK && bT && bX && bXL && bAdm))
    return fail("Some options are missing", true);
  if (trendDegree < -1 || trendDegree > 3)
    return fail(
        "The trend degree must be in {-1,0,1,2,3}.\n"
        "(value -1 if the datafile do NOT contained spatial coordinates)",
        true);
  // A run without admixture keeps no coefficients for its reference cluster.
  const int minK = admixture ? 1 : 2;
  if (K < minK) {
    std::ostringstream out;
    out << "Error: the number of clusters must be at least " << minK
        << (admixture ? " with admixture" : " without admixture (the last cluster has no coefficients)");
    return fail(out.str(), true);
  }
  if (nbQuantVar < 0 || nbQualVar < 0 || newER < 0 || newEC < 0)
    return fail("Error: the numbers of covariates, extra rows and extra columns cannot be negative", true);
  const bool hasSpatialCoord = trendDegree != -1;

  const gsl_rng_type *type = nullptr;
  std::string rngMessage;
  if (!SetupRNGType(type, rngMessage)) return fail(rngMessage, false);
  RngGuard generator;
  AllocRNG(generator.rng, type);

  LEVEL_SETS levelS;
  if (nbQualVar > 0) {
    if (!(bF && bN && bA && bL))
      return fail("Error: With qualitative covariates, more parameters are required to compute prediction", true);
    std::string msg;
    bool openFailed = false;
    const bool loaded = loadQualLevels(N, nbQualVar, nbQuantVar, L, A, ER, EC, specialFormat, hasReferenceCol,
                                       isRecAllele, hasSpatialCoord, levelS, F, msg, openFailed);
    if (!loaded && openFailed) return fail(msg, false);
    if (!loaded || levelS.size() != static_cast<size_t>(nbQualVar)) {
      if (!msg.empty()) std::cout << msg << '\n';
      printLines({"Error while loading info. Please verify command line options.",
                  "Have you changed the main datafile since the project creation ? If yes, the project parameters "
                  "may be obsolete. Please try to create a new project or use the same data as before."});
      return fail("", true);
    }
  }

  const long long width = designWidth(levelS, nbQuantVar, hasSpatialCoord);
  if (width < 1 || width > INT_MAX) return fail("Error: the design matrix of the new data cannot be built", true);
  // A file of S bytes holds at most S / t rows of t tokens: sizing for more
  // would let a small file with a huge -newN allocate without bound, while one
  // row beyond that limit still makes the reader report where the file ends.
  int rowsToSize = newN;
  const long long tokensPerRow =
      static_cast<long long>(newEC) + static_cast<long long>(levelS.size()) + nbQuantVar + (hasSpatialCoord ? 2 : 0);
  std::error_code sizeError;
  const std::uintmax_t fileBytes = std::filesystem::file_size(newF, sizeError);
  if (tokensPerRow > 0 && !sizeError) {
    // Not even one row fits (a huge -X or -newC): refused before the row's
    // columns are allocated.
    if (newN > 0 && fileBytes < static_cast<std::uintmax_t>(tokensPerRow)) {
      std::cout << "New data file " << newF << " ends early: its " << fileBytes << " bytes cannot hold the "
                << tokensPerRow << " values of one new individual - LoadNewData" << std::endl;
      return fail("Problem while loading data. Please verify command line options", true);
    }
    const std::uintmax_t fileRows = fileBytes / static_cast<std::uintmax_t>(tokensPerRow) + 1;
    if (newN > 0 && static_cast<std::uintmax_t>(newN) > fileRows) rowsToSize = static_cast<int>(fileRows);
  } else if (sizeError && newN > 1 && !fenkio::IsRegularFile(newF)) {
    rowsToSize = 1;  // the reader only reports that the file cannot be opened
  }
  DBL_VCTR_2D newDataXtild, newDataC;
  InitVctr2D(newDataXtild, rowsToSize, static_cast<int>(width), 0.0);
  InitVctr2D(newDataC, rowsToSize, 2, 0.0);
  {
    std::string msg;
    bool toStandardError = false;
    if (!loadNewDesign(newDataC, newDataXtild, newER, newEC, nbQuantVar, hasSpatialCoord, levelS, newF, msg,
                       toStandardError)) {
      (toStandardError ? std::cerr : std::cout) << msg << std::endl;
      return fail("Problem while loading data. Please verify command line options", true);
    }
  }

  std::string msg;
  const Failure failure =
      runPrediction(admixture, betaF, newDataXtild, K, trendDegree, outfile, bplot, generator.rng, msg);
  if (failure == Failure::File) return fail(msg, false);
  if (failure == Failure::Parameters) {
    std::cout << msg << '\n';
    return fail("Problem while prediction computation. Please verify command line options", true);
  }
  return 0;
}

}  // namespace fenk
