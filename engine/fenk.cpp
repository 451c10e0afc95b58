// The engine's command line: main's work and the option stage of a run.
//
// main echoes its command line, hands "-predict" to the prediction mode, reads
// the few options it needs itself, checks the whole command line (the run
// function's checks included) before it creates the criteria file, then drives
// a single run, a run series or a validation. The run function parses the
// whole command line again for every run and then samples.
#include "fenk.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gsl/gsl_errno.h>

#include "EngineExit.h"
#include "EngineOutput.h"
#include "OptionValues.h"
#include "TrainingConfig.h"
#include "PredictCommand.h"
#include "RNGUtilities.h"
#include "RunCriteria.h"
#include "Sampler.h"

namespace fenk {

namespace {

// Text without a leading number gives 0, so -Dabc becomes 0 and is refused later by the check that
// lambda is above 0.
double leadingDouble(const char *text) { return std::strtod(text, nullptr); }

// The whole text as an int, sign allowed: unlike the other options' leading
// numbers, -M alone, -Mx or -M1.5 must not become a code no file holds.
bool wholeInt(const char *text, int &value) {
  // strtol would skip leading white space, so the first character is tested here. This also
  // refuses an empty text, which is what a bare -M leaves.
  if (!(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+')) return false;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // A lone sign leaves end at text, and 1.5 leaves it at the point, so both are refused. The
  // INT_MIN and INT_MAX tests matter where long is wider than int. On refusal value keeps what it
  // held.
  if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Ends the command by an exception rather than by exit(), so the stack unwinds and open streams
// are closed on the way. fenkMain prints the text and returns the status 1.
[[noreturn]] void usageExit() { throw EngineExit(1, {MessagePart{UsageText()}}); }

// With usage, the message line and the usage text travel as two parts of one EngineExit, the
// message first. Callers rely on this never returning: the checks that use it have no else branch.
[[noreturn]] void messageExit(const std::string &message, bool withUsage = false) {
  if (!withUsage) Fail(message);
  throw EngineExit(1, {OutLine(message), MessagePart{UsageText()}});
}

// A mistyped output folder must end the command at once, not after hours of
// sampling when the first result file cannot be made. Writability is tried
// with a real file: permission bits say nothing for root or a read-only mount.
void checkOutputFolder(const std::string &folder) {
  // Without -o the results go to the current folder, so that is the one to test.
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    messageExit("The output folder " + dir + " (-o) cannot be used: " + std::strerror(errno) + ".");
  if (!S_ISDIR(st.st_mode)) messageExit("The output folder " + dir + " (-o) is not a folder.");
  // mkstemp replaces the six X in place with a name not yet in use, so no existing file is
  // touched. It needs a writable buffer, and probe then holds the real name that unlink needs.
  std::string probe = dir + "/.fenk-write-test-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0)
    messageExit("The output folder " + dir + " (-o) is not writable: " + std::strerror(errno) + ".");
  // Only the creation matters: the empty file is removed at once and the folder is left as it was
  // found.
  close(fd);
  unlink(probe.c_str());
}

// The criteria and score files grow row by row; a row that could not be
// written (a full disk) ends the command instead of a status 0 with rows lost.
void checkWritten(std::ofstream &out, const std::string &path) {
  // The stream buffers its rows, so a full disk may show only when they are pushed out. The
  // failure state stays set, so an earlier write that failed is caught here too.
  out.flush();
  if (!out) messageExit("Cannot write file " + path + " - main");
}

// Folder out, file data.txt and run 3 give out/data.txt_RUN3_, while an empty run gives
// out/data.txt. Both the names made by runMain and those of each run start from this prefix, so a
// change here renames all of them.
std::string resultPrefix(const std::string &folder, const std::string &file, const std::string &run) {
  std::string prefix = folder.empty() ? file : folder + "/" + file;
  if (!run.empty()) prefix += "_RUN" + run + "_";
  return prefix;
}

}  // namespace

std::string UsageText() {
  // One entry is one printed line: the loop below adds the line feed, and an empty entry prints as
  // a blank line.
  static const char *const lines[] = {
      "To use PREDICTION UTILITIES for NEW values of covariates, please run fenk -predict",
      "Here, we explain command-line usage for classical FENK utilities.",
      "Options can be specified in any order.",
      "",
      "Typical Usages:",
      "     * No Validation and No Covariates:",
      "     fenk -FF -NN -AA -LL -KK -DD -SS -BB -T-1 -X0 -XL0",
      "",
      "     * No Validation and Covariates:",
      "     fenk -FF -NN -AA -LL -KK -DD -SS -BB -TT -XX -XLXL",
      "",
      "     * Split-Sample Validation:",
      "     fenk -FF -vv -NN -AA -LL -KK -DD -SS -BB -TT -XX -XLXL",
      "",
      "     * 2-fold Cross-Validation:",
      "     fenk -FF -vv -2fold -NN -AA -LL -KK -DD -SS -BB -TT -XX -XLXL",
      "",
      "",
      "Required Parameters:",
      "-FF: F = File Name of Input Data File",
      "         If file name contains spaces, input it as \"F\".",
      "-NN: N = Number of Individuals",
      "-AA: A = Ploidy (1 = Haploid, 2 = Diploid, ...)",
      "-LL: L = Number of Loci",
      "-KK: K = Number of Clusters",
      "-XLXL: XL = Number of Qualitative Covariates",
      "-XX: X = Number of Quantitative Covariates (other than spatial coordinates)",
      "-TT :    T = Degree of Trend",
      "             -1: NO Spatial Coord. in datafile F",
      "              0: Spatial Coord. NOT used",
      "             {1,2,3}: Degree 1, 2 or 3",
      "-DD: D = Parameter of Dirichlet Allele Frequency Model",
      "-SS: S = Total Number of Sweeps of MCMC",
      "-BB: B = Burn In Number of Sweeps of MCMC",
      "",
      "Optional Parameters:",
      "-rr:     r = Number of Extra Rows in Data File, Default: 0",
      "-cc:     c = Number of Extra Columns in Data File, Default: 0",
      "-ii:     i = Folder Name of Input Data File, Default: Current Folder",
      "             If folder name contains spaces, input it as \"i\".",
      "-oo:     o = Folder Name of Output Result Files, Default: Current Folder",
      "             If folder name contains spaces, input it as \"o\".",
      "-orunorun: orun = String to Append to Output Result Files Names, e.g. a Run Number",
      "-spsp: sp = SPecial data format: one individual = one row",
      "       sp = y, Yes",
      "       sp = n, No (Default)",
      "-gg -hh: Launch multiple runs for file F. Outfiles will be indexed from _RUNg to _RUNh",
      "-vv:     v = Partition File Name for Split-Sample Validation (no option -2fold) or Cross-Validation (option -2fold).",
      "             Should contained the Loci Index (or the Individuals Index) for the Training Data",
      "             Not compatible with sp format.",
      "-MM:     M = Value of a Missing Allele Copy in Data File F, an integer (e.g. -9): left out of the model.",
      "             Without -M, every value of the data file counts as an allele.",
      "",
      "Options:",
      "-2fold : Run with 2-fold cross-validation. A Partition File must be specified with the option -v.",
      "         Not compatible with sp format.",
      "-ref :   The 1st non-extra column of datafile F indicates Individuals to assigned to the Reference Cluster",
      "         (value 1 for ref. indiv., 0 for others)",
  };
  std::ostringstream out;
  for (const char *line : lines) out << line << '\n';
  return out.str();
}

void ShowUsage() { std::cout << UsageText() << std::flush; }

// Fills o from the command line or throws EngineExit at the first mistake found. runMain calls it
// once with announce false as a check before any file is made, then fenk calls it with announce
// true for each run. Both calls go through the same tests, so a command line that passes the first
// passes the later ones. The run argument is the label used unless -orun gives another.
void ParseRunOptions(int argc, const char *const *argv, const std::string &run, RunOptions &o,
                     bool announce) {
  // Nine options are required below, so a line with seven arguments or fewer cannot be complete
  // and gets the usage text without being scanned.
  if (argc <= 8) usageExit();

  // Starts from the initial values, so nothing stays from an earlier use of the same object.
  o = RunOptions();
  o.run = run;
  // These record that an option was given, whatever its value: -T0 counts as given, a missing -T
  // does not. -X and -XL have no flag, so without them the initial values of RunOptions stand.
  bool bF = false, bN = false, bA = false, bL = false, bK = false, bD = false, bS = false,
       bB = false, bT = false;

  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const size_t len = std::strlen(arg);
    // Throws through messageExit, so a case that calls it does not run on into the statements
    // after it.
    auto unknown = [&]() { messageExit(std::string("Unknown Option - ") + arg, true); };
    // An empty argument or a lone dash has no option letter. Without this test, arg[1] of an empty
    // argument would be read past its terminator.
    if (len < 2) unknown();
    // The letter's case matters: -N and -n, or -D and -d, are different options. When a value
    // option is given twice, the last one wins. Looking at arg[2] in the cases is within bounds,
    // as it is at worst the terminator.
    switch (arg[1]) {
      case 'F': o.F = arg + 2; bF = true; break;
      case 'N': o.N = leadingInt(arg + 2); bN = true; break;
      case 'A': o.A = leadingInt(arg + 2); bA = true; break;
      case 'L': o.L = leadingInt(arg + 2); bL = true; break;
      case 'K': o.K = leadingInt(arg + 2); bK = true; break;
      case 'D': o.lambda = leadingDouble(arg + 2); bD = true; break;
      case 'S': o.TotalSweep = leadingInt(arg + 2); bS = true; break;
      case 'B':
        // -B500 sets the burn-in to 500, and -BS200 sets the structure burn-in to 200. The second
        // form leaves bB unset, so -B is still required beside it.
        if (arg[2] == 'S') {
          o.BurnInStructure = leadingInt(arg + 3);
          o.bBS = true;
        } else {
          o.BurnIn = leadingInt(arg + 2);
          bB = true;
        }
        break;
      case 'T': o.trendDegree = leadingInt(arg + 2); bT = true; break;
      case 'X':
        if (arg[2] == 'L') o.nbQualVar = leadingInt(arg + 3);
        else o.nbQuantVar = leadingInt(arg + 2);
        break;
      case 'c': o.EC = leadingInt(arg + 2); break;
      case 'd': o.nd = leadingInt(arg + 2); break;
      case 'n': o.nb_var_regr = leadingInt(arg + 2); break;
      case 'i': o.FoI = arg + 2; break;
      case 'o':
        // -orun3 sets the label to 3, and -oout sets the folder to out. The label replaces the run
        // argument, which is why runMain refuses -orun together with -g and -h: all runs of the
        // series would share one label. The option scan of runMain splits -o the same way and must
        // stay in step.
        if (std::strncmp(arg + 2, "run", 3) == 0) o.run = arg + 5;
        else o.FoO = arg + 2;
        break;
      case 'r':
        // Three options share this letter: -ref, then -rcy or -rcn, and otherwise a number of
        // extra rows such as -r2. The letters have to be tested before the rest is read as a
        // number.
        if (arg[2] == 'e') {
          if (arg[3] != 'f') unknown();
          if (announce) std::cout << "Individuals chosen by user will be assigned to the reference cluster" << std::endl;
          o.bbase = true;
        } else if (arg[2] == 'c') {
          if (arg[3] == 'y') o.isRecAllele = true;
          else if (arg[3] == 'n') o.isRecAllele = false;
          else unknown();
        } else {
          o.ER = leadingInt(arg + 2);
        }
        break;
      case 's':
        // arg[3] is read only after arg[2] proved to be p, so a bare -s stops here and never reads
        // past its end.
        if (arg[2] != 'p') unknown();
        if (arg[3] == 'y') o.specialFormat = true;
        else if (arg[3] == 'n') o.specialFormat = false;
        else unknown();
        break;
      case 'M':
        if (!wholeInt(arg + 2, o.missingValue))
          messageExit(std::string("The missing-data value (-M) must be an integer - ") + arg, true);
        // Set only after the value was accepted. The flag is separate because any integer, 0
        // included, can be the missing-data code.
        o.bMissing = true;
        break;
      case '2': case 'g': case 'h': case 'v':
        break;  // main's own options
      default:
        unknown();
    }
  }

  // Tested after the whole scan because the options may come in any order. The checks below that
  // compare options with each other rest on this too.
  if (!(bF && bN && bA && bL && bK && bD && bS && bB && bT)) usageExit();
  if (o.isRecAllele && o.A != 2) messageExit("Dominant markers allowed for diploid individuals only ...");
  if (o.trendDegree < -1 || o.trendDegree > 3)
    messageExit("The trend degree must be in {-1,0,1,2,3}.\n"
                "(value -1 if the datafile do NOT contained spatial coordinates)",
                true);

  // Values that cannot make a run: refused here rather than crashing later.
  if (o.N < 1) messageExit("The number of individuals (-N) must be at least 1.");
  if (o.A < 1) messageExit("The ploidy (-A) must be at least 1.");
  if (o.L < 1) messageExit("The number of loci (-L) must be at least 1.");
  if (o.K < 1) messageExit("The number of clusters (-K) must be at least 1.");
  // Written as a negation so that NaN, which strtod can read and which fails every comparison, is
  // refused along with 0 and negative values.
  if (!(o.lambda > 0)) messageExit("The parameter of the Dirichlet allele frequency model (-D) must be positive.");
  // strtod reads "inf" and overflows like "1e400" to infinity: no prior can use it.
  if (!std::isfinite(o.lambda))
    messageExit("The parameter of the Dirichlet allele frequency model (-D) must be a finite number.");
  if (o.TotalSweep < 1) messageExit("The total number of sweeps (-S) must be at least 1.");
  if (o.BurnIn < 0) messageExit("The number of burn-in sweeps (-B) must not be negative.");
  if (o.bBS && o.BurnInStructure < 0)
    messageExit("The number of structure burn-in sweeps (-BS) must not be negative.");
  // Without -BS the structure burn-in is taken out of -B, so -B alone decides.
  {
    // The sum is made in long long because two large int values could overflow. With -S1000, -B400
    // and -BS500 the burn-in is 900 and the run is accepted; with -BS600 it is 1000 and the run is
    // refused.
    long long burn = static_cast<long long>(o.BurnIn) + (o.bBS ? o.BurnInStructure : 0);
    if (burn >= o.TotalSweep)
      messageExit("The burn-in sweeps must leave at least one kept sweep (-S greater than -B and -BS together).");
  }
  if (o.nb_var_regr < 0 || o.nb_var_regr > 2)
    messageExit("The spatial dimension of the trend (-n) must be 0, 1 or 2.");
  if (o.nbQuantVar < 0 || o.nbQualVar < 0 || o.ER < 0 || o.EC < 0 || o.nd < 0)
    messageExit("The numbers of covariates (-X, -XL), extra rows (-r), extra columns (-c) and dummy individuals (-d) must not be negative.");

  // The input folder goes into the path of the data file only. The result names are built from F
  // and the output folder, so -i does not change them.
  o.FIFN = o.FoI.empty() ? o.F : o.FoI + "/" + o.F;
  o.FOFN = resultPrefix(o.FoO, o.F, o.run);
  if (announce && !o.run.empty()) std::cout << "RUN= " << o.run << std::endl;
}

// Makes one run: returns true when it completed, and false when the sampler abandoned it, after
// printing the reason. Whether an abandoned run is tried again is left to the caller. A bad
// command line does not come back as false but leaves as an EngineExit.
bool fenk(int argc, const char *const *argv, std::string run, std::ofstream &ofsCriteria,
          CRunCriteria &runCriteria, bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig,
          ThreadBudget threads) {
  // The default handler of GSL aborts the whole process on an error; with it off, the GSL
  // functions report through their return values instead.
  gsl_set_error_handler_off();
  RunOptions opts;
  ParseRunOptions(argc, argv, run, opts, true);
  std::string whyAbandoned;
  if (RunSampler(opts, ofsCriteria, runCriteria, bFIT, bValOnIndiv, trainingConfig, threads, whyAbandoned))
    return true;
  std::cout << whyAbandoned << std::flush;
  return false;
}

namespace {

void writeCriteriaHeader(std::ostream &out, int K) {
  out << "RUN \t  KEst \t LHtraining \t LHvalidation \t DIC \t DIC2 \t COR \t AIC \t DICregr \t DICregr2 \t "
         "DIC2_tot \t pseudoBF \t LHmax";
  // With K = 3 this adds DICregr_1, DICregr_2, AIC_1 and AIC_2, in that order. With K = 1 there
  // are no such columns.
  if (K > 1) {
    for (int k = 1; k < K; ++k) out << "\t DICregr_" << k;
    for (int k = 1; k < K; ++k) out << "\t AIC_" << k;
  }
  out << "\t TrainingConfiguration" << '\n';
}

// Returns 0 at the end of a training command, or the prediction mode's own status. Every refusal
// leaves as an exception that fenkMain turns into a status. The order of the steps matters:
// whatever can be refused is tested before the criteria file is truncated.
int runMain(int argc, char **argv, ThreadBudget threads) {
  // 1. Echo.
  if (argc > 0) {
    std::ostringstream echo;
    for (int i = 0; i < argc; ++i) echo << argv[i] << ' ';
    std::cout << echo.str() << '\n' << std::string(62, '*') << std::endl;
  }
  // 2. Prediction mode.
  if (argc > 1 && std::strcmp(argv[1], "-predict") == 0) return predictionFromCommandLine(argc, argv);
  // 3.
  if (argc <= 8) usageExit();

  // These are the few values main needs itself: N and L to load the partition, K for the header,
  // and the names for the output files. The runs do not get them from here, as fenk reads argv
  // again.
  std::string F, FoO, run, FindexTraining;
  int N = 0, L = 0, K = 0, test_inf = 1, test_sup = 1;
  bool bF = false, bN = false, bL = false, bg = false, bh = false, bFIT = false, b2fold = false;

  // 4. Option scan.
  for (int i = 1; i < argc; ++i) {
    std::cout << " hey" << std::endl;
    const char *arg = argv[i];
    if (std::strlen(arg) < 2) continue;  // refused by the run options check below
    switch (arg[1]) {
      case 'F': F = arg + 2; bF = true; break;
      case 'N': N = leadingInt(arg + 2); bN = true; break;
      case 'L': L = leadingInt(arg + 2); bL = true; break;
      // K has no flag here: the ParseRunOptions check below refuses a missing or non-positive K
      // before the header uses it.
      case 'K': K = leadingInt(arg + 2); break;
      case 'g': test_inf = leadingInt(arg + 2); bg = true; break;
      case 'h': test_sup = leadingInt(arg + 2); bh = true; break;
      case 'v': FindexTraining = arg + 2; bFIT = true; break;
      case 'o':
        if (std::strncmp(arg + 2, "run", 3) == 0) run = arg + 5;
        else FoO = arg + 2;
        break;
      case '2':
        // ParseRunOptions lets through anything with 2 as its option letter, so the full spelling
        // is tested here.
        if (std::strcmp(arg + 2, "fold") != 0) messageExit(std::string("Unknown Option - ") + arg, true);
        b2fold = true;
        break;
      default:
        break;
    }
  }

  // 5.
  if (!bF || !bN || !bL || bg != bh) usageExit();
  // 6.
  const std::string FOFN = resultPrefix(FoO, F, run);
  // 7.
  if (bg && !run.empty()) messageExit("You can not use -orun parameter at the same time as -g -h parameters");

  // Every check of the run function runs before any file is made, so a
  // mistyped command line never truncates the rows of an earlier run.
  {
    // Apart from specialFormat, the parsed values are thrown away: the call is made for its
    // refusals. With announce false, its notices are not printed here and then again by the run.
    RunOptions probe;
    ParseRunOptions(argc, argv, run, probe, false);
    if (bFIT && probe.specialFormat)
      messageExit("Validation (-v) is not compatible with the one-row-per-individual format (-spy).");
    std::string rngError;
    const gsl_rng_type *type = nullptr;
    // The type found is not used further here; the call is made so that a failed choice of
    // generator ends the command before any file is touched.
    if (!SetupRNGType(type, rngError)) messageExit(rngError);
  }
  // Comes after the option checks, so a refused command line does not even create the probe file,
  // and before the first result file is opened.
  checkOutputFolder(FoO);

  // The two lists run in parallel: for a 2-fold run, entry j of the second is the other half of
  // entry j of the first.
  std::vector<CTrainingConfig> vTrainingConfig, vCompTrainingConfig;
  bool bValOnIndiv = false;
  if (bFIT) {
    std::string error;
    // The partition is loaded before the output files are opened, so a partition that cannot be
    // loaded leaves the rows of an earlier command in place.
    if (!LoadTraining(vTrainingConfig, vCompTrainingConfig, bValOnIndiv, N, L, FindexTraining, error))
      messageExit(error);
  }

  // 8, 9.
  const std::string series = bg ? "_g" + std::to_string(test_inf) + "h" + std::to_string(test_sup) : "";
  // With -Fdata.txt, -oout, -g1 and -h5 the name is out/data.txt_g1h5_allCriteria.txt. The range
  // is part of the name, so series over different ranges do not overwrite each other's rows.
  const std::string criteriaName = FOFN + series + "_allCriteria.txt";
  const std::string scoreName = FOFN + series + "_cvScore.txt";
  // Opening erases the rows of an earlier command with the same names, so any new check of the
  // input belongs above this line.
  std::ofstream ofsCriteria(criteriaName, std::ios::out | std::ios::trunc);
  if (!ofsCriteria.is_open()) messageExit("Cannot open file " + criteriaName + " - main");
  writeCriteriaHeader(ofsCriteria, K);
  checkWritten(ofsCriteria, criteriaName);
  // Made in every mode, which finds a name that cannot be opened before the sampling starts. Step
  // 13 removes it again when there was no 2-fold run.
  std::ofstream ofsCVScore(scoreName, std::ios::out | std::ios::trunc);
  if (!ofsCVScore.is_open()) messageExit("Cannot open file " + scoreName + " - main");
  ofsCVScore << "RUN \t CVscore \t 2FoldPartition" << '\n';
  checkWritten(ofsCVScore, scoreName);

  // 10.
  if (bFIT)
    std::cout << "Validation on " << (bValOnIndiv ? "individuals" : "loci") << ": " << vTrainingConfig.size()
              << " training configuration(s) loaded." << std::endl;

  const CTrainingConfig emptyTrainingConfig;
  // One object serves all runs, so a value needed from one run must be taken out before the next
  // one starts, as the 2-fold branches do with a.
  CRunCriteria runCriteria;

  // A half of a 2-fold cross-validation must complete before it is scored:
  // an abandoned half is started again, as in a series.
  auto runUntilDone = [&](const std::string &label, bool fit, const CTrainingConfig &config) {
    // Goes on until a run completes or an exception leaves. The caller writes the row's first
    // column once, before this call, so a retry does not write it again.
    while (!fenk(argc, argv, label, ofsCriteria, runCriteria, fit, bValOnIndiv, config, threads)) {
    }
    // Checked after each run, so a disk that is full is noticed before hours go into the next one.
    checkWritten(ofsCriteria, criteriaName);
  };

  if (!bg) {
    if (!bFIT) {
      // 12. Single run: not repeated when abandoned.
      ofsCriteria << F << "\t";
      fenk(argc, argv, "", ofsCriteria, runCriteria, false, false, emptyTrainingConfig, threads);
      checkWritten(ofsCriteria, criteriaName);
    } else if (!b2fold) {
      ofsCriteria << F << "\t";
      // Outside a series only the first training configuration is used; the others are reached
      // through -g and -h.
      fenk(argc, argv, "", ofsCriteria, runCriteria, true, bValOnIndiv, vTrainingConfig[0], threads);
      checkWritten(ofsCriteria, criteriaName);
    } else {
      const CTrainingConfig &config = vTrainingConfig[0];
      const CTrainingConfig &comp = vCompTrainingConfig[0];
      ofsCriteria << F << "a" << "\t";
      runUntilDone("RUNa", true, config);
      // The first half trains on config, so its validation value is divided by the size of the
      // other half, comp. It is saved now because the second run uses the same runCriteria.
      const double a = runCriteria.dAL_valid / comp.size();
      ofsCriteria << F << "b" << "\t";
      runUntilDone("RUNb", true, comp);
      // The halves have swapped roles, so this value is divided by config.size(). With sizes 60
      // for config and 40 for comp, and validation values 80 and then 180, the parts are 80 / 40 =
      // 2 and 180 / 60 = 3, and the score is 2.5. Each half weighs the same, whatever its size.
      const double cvScore = (runCriteria.dAL_valid / config.size() + a) * 0.5;
      ofsCVScore << F << "\t" << cvScore << "\t" << config.name << '\n';
      checkWritten(ofsCVScore, scoreName);
    }
  } else {
    // Without -v this is 0; the remainders by n below are taken only in the validation branches.
    const int n = static_cast<int>(vTrainingConfig.size());
    // Both ends are included: -g1 -h5 makes five runs. When -h is below -g no run is made and the
    // criteria file holds its header only.
    for (int i = test_inf; i <= test_sup; ++i) {
      // Counted from the start of the series, so the first run takes the first configuration
      // whatever -g is, and the list is reused in turn. With three configurations and -g5 -h9,
      // runs 5 to 9 take entries 0, 1, 2, 0 and 1.
      const int j = i - test_inf;
      const std::string label = std::to_string(i);
      if (!bFIT) {
        ofsCriteria << i << "\t";
        runUntilDone(label, false, emptyTrainingConfig);
      } else if (!b2fold) {
        const CTrainingConfig currentTConfig = vTrainingConfig[j % n];
        ofsCriteria << i << "\t";
        runUntilDone(label, true, currentTConfig);
      } else {
        const CTrainingConfig currentTConfig = vTrainingConfig[j % n];
        const CTrainingConfig currentCompTConfig = vCompTrainingConfig[j % n];
        // The halves of run 5 get the rows 5a and 5b, and the same labels go into their result
        // names, so neither overwrites the other.
        ofsCriteria << i << "a" << "\t";
        runUntilDone(label + "a", true, currentTConfig);
        // Same rule as in the single 2-fold run: each half is divided by the size of the part it
        // did not train on, and a is saved before the second half runs.
        const double a = runCriteria.dAL_valid / currentCompTConfig.size();
        ofsCriteria << i << "b" << "\t";
        runUntilDone(label + "b", true, currentCompTConfig);
        const double cvScore = (runCriteria.dAL_valid / currentTConfig.size() + a) * 0.5;
        ofsCVScore << i << "\t" << cvScore << "\t" << currentTConfig.name << '\n';
        checkWritten(ofsCVScore, scoreName);
      }
    }
  }

  // 13.
  ofsCriteria.close();
  // close() writes out what is still buffered, so a last failure can show only now and has to be
  // tested after it.
  if (ofsCriteria.fail()) messageExit("Cannot write file " + criteriaName + " - main");
  ofsCVScore.close();
  // Tested only for a 2-fold run: otherwise the file holds nothing but its header and is removed
  // just below.
  if (ofsCVScore.fail() && b2fold) messageExit("Cannot write file " + scoreName + " - main");
  if (!b2fold) std::remove(scoreName.c_str());
  return 0;
}

}  // namespace

// Sets up what the whole process shares, then runs the command and turns its exceptions into an
// exit status. The signal setting and the output streams must be in place before runMain, which
// may write files and print from its first steps.
int fenkMain(int argc, char **argv) {
  // Past a file-size limit a write then fails (EFBIG) and is reported as any
  // failed write, temporary files removed, instead of killing the engine
  // without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // The engine's progress lines and notices go where this program prints.
  SetEngineOutput(&std::cout, &std::cerr);
  // The one decision on threads: as many as the cores the process may run on.
  const ThreadBudget threads = ThreadBudget::FromAffinity();
  // Oversized counts can fail in two ways: bad_alloc when the memory cannot be had, and
  // length_error when a vector is asked for more elements than it can ever hold. Both handlers
  // therefore give the same message and the status 1.
  try {
    return runMain(argc, argv, threads);
  } catch (const EngineExit &e) {
    PrintMessage(e, std::cout, std::cerr);
    std::cout.flush();
    // The status chosen where the exception was thrown becomes the program's result; usageExit and
    // messageExit with usage choose 1.
    return e.status;
  } catch (const std::bad_alloc &) {
    // Counts far beyond the data (a mistyped -N or -L) cannot be sized.
    std::cout << "Not enough memory for the sizes given on the command line (-N, -A, -L, -K, -X, -XL, -d)."
              << std::endl;
    return 1;
  } catch (const std::length_error &) {
    std::cout << "Not enough memory for the sizes given on the command line (-N, -A, -L, -K, -X, -XL, -d)."
              << std::endl;
    return 1;
  }
}

}  // namespace fenk
