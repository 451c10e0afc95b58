// The prediction mode's command line: its options, the order of its checks,
// and every message and usage text it prints. The reading and the draws are
// the engine library's (PredictInternal.h); only this file and fenk.cpp, fenk's
// own command line, write to the standard streams.
#include "PredictCommand.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gsl/gsl_rng.h>

#include "EngineExit.h"
#include "OptionValues.h"
#include "PredictInternal.h"
#include "PredictUtilities.h"
#include "RNGUtilities.h"
#include "RegularFile.h"

namespace fenk {

namespace {

// The comparison stops at the terminator of a shorter text, so a call with arg + 2 pointing at the
// end of the argument simply gives false for a non-empty prefix.
bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A generator held for one prediction, freed on every way out.
struct RngGuard {
  gsl_rng *rng = nullptr;
  ~RngGuard() { FreeRNG(rng); }
};

void printLines(std::initializer_list<const char *> lines) {
  for (const char *line : lines) std::cout << line << '\n';
  std::cout.flush();
}

// Command-line failures: the message lines, then (for option errors) the usage.
int fail(const std::string &text, bool withUsage) {
  // An empty text prints nothing, not even a blank line: that form is used when the message lines
  // have already been printed and just the usage has to follow.
  if (!text.empty()) std::cout << text << std::endl;
  if (withUsage) ShowUsagePrediction();
  // This value is also the process status, so an error path can end with a single "return
  // fail(...)".
  return 1;
}

}  // namespace

// The text is a table of lines, each with its indentation as a number, so wording and alignment
// can be changed without touching the printing loop. An entry {0, ""} comes out as a blank line.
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

// Works in a fixed order: parse the options, check their presence and ranges, set up the random
// generator, collect the training levels, size the matrices, load the new data, draw and write.
// Cheap checks come first, so a wrong option is reported before a file is opened. Later steps rely
// on earlier ones: the levels decide the width of the design matrix, and that width must be known
// before the new data can be read.
int predictionFromCommandLine(int argc, char **argv) {
  std::string betaF, newF, outfile, F, FoI;
  // The trend degree starts at -1, the value for files without coordinates, while the counts start
  // at 0. The defaults of extra rows and columns stand when their options are absent.
  int newN = 0, newER = 0, newEC = 0, K = 0, trendDegree = -1, nbQuantVar = 0, nbQualVar = 0;
  int N = 0, A = 0, L = 0, ER = 0, EC = 0;
  bool admixture = false, bplot = true, specialFormat = false, hasReferenceCol = false, isRecAllele = false;
  // Presence is recorded apart from the value because 0 is a legitimate count: -X0 must pass as
  // given, though nbQuantVar then equals its default.
  bool bBeta = false, bNewF = false, bNewN = false, bK = false, bT = false, bX = false, bXL = false, bAdm = false;
  bool bF = false, bN = false, bA = false, bL = false;

  // Values are attached to their option, so one argument is one option. When an option is
  // repeated, the last occurrence wins.
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const std::string unknown = std::string("Unknown Option - ") + arg;
    // The first character is not examined; the second selects the option.
    const char option = arg[0] != '\0' ? arg[1] : '\0';
    // An empty argument and a single character both give '\0' here, which matches no case and ends
    // as an unknown option. Inside the cases arg[1] is therefore a real character, and arg + 2
    // points at the terminator at worst.
    switch (option) {
      case 'B':
        if (!startsWith(arg + 2, "ETA")) return fail(std::string("Unknown Option : ") + arg, true);
        betaF = arg + 5;
        bBeta = true;
        break;
      case 'n':
        if (!startsWith(arg + 2, "ew")) return fail(unknown, true);
        // The prefix test has matched up to arg[3], so arg[4] can be read; for a bare "-new" it is
        // the terminator and falls to the default.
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
        // The L has to be tested first, since both counts share the letter X: -XL2 means two
        // qualitative covariates, -X3 three quantitative ones.
        if (arg[2] == 'L') {
          nbQualVar = leadingInt(arg + 3);
          bXL = true;
        } else {
          nbQuantVar = leadingInt(arg + 2);
          bX = true;
        }
        break;
      case 'a':
        // Just the first letter of the answer is examined, so -admyes counts as -admy.
        if (!startsWith(arg + 2, "dm") || (arg[4] != 'y' && arg[4] != 'n')) return fail(unknown, true);
        admixture = arg[4] == 'y';
        bAdm = true;
        break;
      case 'o':
      case 'O': outfile = arg + 2; break;
      case 'p':
        // The mode switch itself arrives among the options and must be let through before the
        // -plot test, which would reject it as unknown.
        if (std::strcmp(arg + 2, "redict") == 0) break;
        if (!startsWith(arg + 2, "lot") || (arg[5] != 'y' && arg[5] != 'n')) return fail(unknown, true);
        bplot = arg[5] == 'y';
        break;
      case 'F': F = arg + 2; bF = true; break;
      case 'N': N = leadingInt(arg + 2); bN = true; break;
      case 'A': A = leadingInt(arg + 2); bA = true; break;
      case 'L': L = leadingInt(arg + 2); bL = true; break;
      case 'r':
        // Three options share the letter r: -ref marks a reference column, -rcy or -rcn tells
        // whether there is a row of recessive alleles, and anything else is read as the number of
        // extra rows, as in -r1.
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

  // These eight options have no usable default. The training file's options are demanded further
  // down, and only when there are qualitative covariates.
  if (argc < 2 || !(bBeta && bNewF && bNewN && bK && bT && bX && bXL && bAdm))
    return fail("Some options are missing", true);
  if (trendDegree < -1 || trendDegree > 3)
    return fail(
        "The trend degree must be in {-1,0,1,2,3}.\n"
        "(value -1 if the datafile do NOT contained spatial coordinates)",
        true);
  // A run without admixture keeps no coefficients for its reference cluster.
  const int minK = admixture ? 1 : 2;
  // Example: without admixture K = 3 needs coefficients for two clusters, so K = 1 would need none
  // and leave nothing to predict from.
  if (K < minK) {
    std::ostringstream out;
    out << "Error: the number of clusters must be at least " << minK
        << (admixture ? " with admixture" : " without admixture (the last cluster has no coefficients)");
    return fail(out.str(), true);
  }
  if (nbQuantVar < 0 || nbQualVar < 0 || newER < 0 || newEC < 0)
    return fail("Error: the numbers of covariates, extra rows and extra columns cannot be negative", true);
  // Degree 0 differs from -1: the file then does hold two coordinates per individual, which must
  // be read past even though no trend term is used.
  const bool hasSpatialCoord = trendDegree != -1;

  const gsl_rng_type *type = nullptr;
  std::string rngMessage;
  // A failure here does not come from the prediction's options, hence the message without the
  // usage.
  if (!SetupRNGType(type, rngMessage)) return fail(rngMessage, false);
  RngGuard generator;
  AllocRNG(generator.rng, type);

  // Stays empty without qualitative covariates; the width and the loading below then treat the
  // design as having no qualitative blocks.
  LEVEL_SETS levelS;
  if (nbQualVar > 0) {
    // The levels must come from the training data, because they fix the number and meaning of the
    // coefficients in the beta file. The new data may show fewer levels and would give a narrower
    // matrix.
    if (!(bF && bN && bA && bL))
      return fail("Error: With qualitative covariates, more parameters are required to compute prediction", true);
    std::string msg;
    bool openFailed = false;
    const bool loaded = LoadQualLevels(N, nbQualVar, nbQuantVar, L, A, ER, EC, specialFormat, hasReferenceCol,
                                       isRecAllele, hasSpatialCoord, levelS, F, msg, openFailed);
    // An unopenable file gets its message alone. Unreadable content more likely means counts that
    // do not match the file, so it also gets the hint and the usage.
    if (!loaded && openFailed) return fail(msg, false);
    if (!loaded || levelS.size() != static_cast<size_t>(nbQualVar)) {
      if (!msg.empty()) std::cout << msg << '\n';
      printLines({"Error while loading info. Please verify command line options.",
                  "Have you changed the main datafile since the project creation ? If yes, the project parameters "
                  "may be obsolete. Please try to create a new project or use the same data as before."});
      return fail("", true);
    }
  }

  // Kept as long long until the range is checked, because the matrix is sized with an int below.
  const long long width = NewDesignWidth(levelS, nbQuantVar, hasSpatialCoord);
  if (width < 1 || width > INT_MAX) return fail("Error: the design matrix of the new data cannot be built", true);
  // A file of S bytes holds at most S / t rows of t tokens: sizing for more
  // would let a small file with a huge -newN allocate without bound, while one
  // row beyond that limit still makes the reader report where the file ends.
  int rowsToSize = newN;
  // Counts values in the file, not matrix columns: a qualitative covariate is one code however
  // many levels it has. One extra column, two qualitative and three quantitative covariates and
  // the coordinates make 1 + 2 + 3 + 2 = 8.
  const long long tokensPerRow =
      static_cast<long long>(newEC) + static_cast<long long>(levelS.size()) + nbQuantVar + (hasSpatialCoord ? 2 : 0);
  // With an error code the size query reports a missing file without throwing, which leaves the
  // message to the reader.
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
    // Example: 400 bytes at 8 values per row give 51 rows, so -newN1000000 is cut to 51 while
    // -newN40 stays 40.
    const std::uintmax_t fileRows = fileBytes / static_cast<std::uintmax_t>(tokensPerRow) + 1;
    // The cast cannot overflow, since fileRows is below newN here.
    if (newN > 0 && static_cast<std::uintmax_t>(newN) > fileRows) rowsToSize = static_cast<int>(fileRows);
  } else if (sizeError && newN > 1 && !fenkio::IsRegularFile(newF)) {
    rowsToSize = 1;  // the reader only reports that the file cannot be opened
  }
  DBL_VCTR_2D newDataXtild, newDataC;
  InitVctr2D(newDataXtild, rowsToSize, static_cast<int>(width), 0.0);
  // Two columns are needed even without coordinates, because LoadNewDesign checks for them in
  // either case.
  InitVctr2D(newDataC, rowsToSize, 2, 0.0);
  {
    std::string msg;
    bool toStandardError = false;
    // The number of individuals is not passed: LoadNewDesign takes it from the rows of
    // newDataXtild, so rowsToSize decides how many are read.
    if (!LoadNewDesign(newDataC, newDataXtild, newER, newEC, nbQuantVar, hasSpatialCoord, levelS, newF, msg,
                       toStandardError)) {
      (toStandardError ? std::cerr : std::cout) << msg << std::endl;
      return fail("Problem while loading data. Please verify command line options", true);
    }
  }

  std::string msg;
  std::vector<MessagePart> chartLines;
  const PredictionFailure failure =
      RunPrediction(admixture, betaF, newDataXtild, K, trendDegree, outfile, bplot, generator.rng, msg, chartLines);
  if (failure == PredictionFailure::File) {
    // A chart's own lines explain the message that follows, so they go out first.
    PrintParts(chartLines, std::cout, std::cerr);
    return fail(msg, false);
  }
  if (failure == PredictionFailure::Parameters) {
    std::cout << msg << '\n';
    return fail("Problem while prediction computation. Please verify command line options", true);
  }
  return 0;
}

}  // namespace fenk
