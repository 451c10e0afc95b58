// Prediction mode: design matrix of new individuals, draws of both models,
// membership output, and the command line's refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineExit.h"
#include "engine_exit_support.h"
#include "PredictCommand.h"
#include "PredictUtilities.h"
#include "RNGUtilities.h"
#include "program_support.h"
#include "result_check.h"

using namespace fenk;

namespace fs = std::filesystem;

namespace {

// Fixed seed so a failing draw can be replayed; the generator reads it from
// the environment.
const char *const kSeed = "20240611";

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome runInProcess(const std::vector<std::string> &args) {
  std::vector<std::string> all{"fenk"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  testing::internal::CaptureStdout();
  try {
    o.status = predictionFromCommandLine(static_cast<int>(all.size()), argv.data());
  } catch (const EngineExit &e) {
    o.status = e.status;
  }
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

void writeFile(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }

// Rows of a membership file: the numbers after "nnnnnn:" on each sample line.
std::vector<std::vector<double>> readMemberships(const fs::path &p, std::string *title = nullptr,
                                                 std::string *header = nullptr) {
  std::ifstream in(p);
  std::string line;
  std::vector<std::vector<double>> rows;
  std::getline(in, line);
  if (title) *title = line;
  std::getline(in, line);
  if (header) *header = line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream fields(line.substr(colon + 1));
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    if (!row.empty()) row.pop_back();  // the trailing 1 of every row
    rows.push_back(row);
  }
  return rows;
}

class PredictTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("GSL_RNG_SEED", kSeed, 1);
    std::printf("GSL_RNG_SEED=%s\n", kSeed);
  }

  void SetUp() override {
    char pattern[] = "/tmp/fenk_predict_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Training data: 3 diploid individuals, 2 loci, one extra row, one extra
    // column, reference column, recessive-allele row, one qualitative and one
    // quantitative covariate, coordinates. Codes 9 5 2 over the rows.
    writeFile(dir / "train.txt",
              "header line\n"
              "1 1\n"
              "a 0 9 0.5 1 2 11 12\n"
              "a 0 5 0.5 1 2 11 12\n"
              "b 1 2 0.1 3 4 11 12\n"
              "b 1 2 0.1 3 4 11 12\n"
              "c 0 5 0.2 5 6 11 12\n"
              "c 0 9 0.2 5 6 11 12\n");
    // New individuals: id, code, quantitative value, x, y (two extra rows).
    writeFile(dir / "new.txt",
              "first extra row\nsecond extra row\n"
              "n1 2 0 0 0\n"
              "n2 5 0 0 0\n"
              "n3 9 0 0 0\n"
              "n4 5 1 0 0\n"
              "n5 2 0 0 1\n"
              "n6 5 0 1 0\n");
    // Per cluster: intercept, the two columns of the covariate (levels 2, 5, 9
    // coded (-1,-1), (1,0), (0,1)), quantitative, x, y. Each cluster's value is
    // +3000 at its own level and -3000 at the others; the quantitative value
    // sends n4 to the reference cluster; y sends n5 to cluster 2, x n6 to 3.
    writeFile(dir / "beta.txt",
              "-1000\t-2000\t-2000\t-10000\t-20000\t-20000\t\n"
              "-1000\t4000\t-2000\t-10000\t-20000\t20000\t\n"
              "-1000\t-2000\t4000\t-10000\t20000\t-20000\t\n");
  }

  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> certainArgs(const std::string &out) const {
    return {"-predict", "-BETA" + (dir / "beta.txt").string(), "-newF" + (dir / "new.txt").string(),
            "-newN6", "-newR2", "-newC1", "-K4", "-T1", "-X1", "-XL1", "-admn", "-o" + (dir / out).string(),
            "-plotn", "-F" + (dir / "train.txt").string(), "-N3", "-A2", "-L2", "-r1", "-c1", "-ref", "-rcy",
            "-new", "-newX5", "-i/nowhere"};
  }

  fs::path dir;
};

const std::vector<int> kCertainClusters = {0, 1, 2, 3, 1, 2};

void expectOneHot(const std::vector<std::vector<double>> &rows, const std::vector<int> &clusters) {
  ASSERT_EQ(rows.size(), clusters.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << "row " << i + 1;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[i][k], k == clusters[i] ? 1.0 : 0.0) << "row " << i + 1;
  }
}

// Levels come from every row of the training file; the design rows follow
// intercept, effect-coded blocks, quantitative values, the nine trend terms.
TEST_F(PredictTest, DesignMatrixFromTrainingLevels) {
  for (bool specialFormat : {false, true}) {
    SCOPED_TRACE(specialFormat ? "one row per individual" : "one row per copy");
    if (specialFormat)
      writeFile(dir / "train.txt",
                "header line\n1 1\n"
                "a 0 9 0.5 1 2 11 12 13 14\n"
                "b 1 5 0.1 3 4 11 12 13 14\n"
                "c 0 2 0.2 5 6 11 12 13 14\n");
    LEVEL_SETS levels;
    std::string message;
    ASSERT_TRUE(LoadQualInfoFromData(3, 1, 1, 2, 2, 1, 1, specialFormat, true, true, true, levels,
                                     (dir / "train.txt").string(), &message))
        << message;
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], (std::set<int>{2, 5, 9}));
  }

  writeFile(dir / "new3.txt", "x 9 1.5 2 3\nx 2 -1 0 0\nx 5 0 0 0\n");
  LEVEL_SETS levels{{2, 5, 9}};
  DBL_VCTR_2D X, C;
  InitVctr2D(X, 3, 1 + 2 + 1 + 9, 0.0);
  InitVctr2D(C, 3, 2, 0.0);
  std::string message;
  ASSERT_TRUE(LoadNewData(C, X, 0, 1, 1, true, levels, (dir / "new3.txt").string(), &message)) << message;
  const DBL_VCTR_2D expected = {{1, 0, 1, 1.5, 2, 3, 4, 9, 6, 8, 27, 12, 18},
                                {1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(X, expected);
  EXPECT_EQ(C, (DBL_VCTR_2D{{2, 3}, {0, 0}, {0, 0}}));
}

// Coefficients so large that every probit draw is certain: the memberships
// are exact and only right when the coding and the column order are.
TEST_F(PredictTest, CertainDrawsGiveKnownMemberships) {
  const Outcome o = runInProcess(certainArgs("pred"));
  ASSERT_EQ(o.status, 0) << o.out;
  std::string title, header;
  expectOneHot(readMemberships(dir / "pred.txt", &title, &header), kCertainClusters);
  EXPECT_EQ(title, "Predicted Clustering Probabilities for Samples");
  EXPECT_EQ(header.rfind("Sample\t***Cluster  01***\t", 0), 0u) << header;
  EXPECT_FALSE(fs::exists(dir / "pred.png"));  // -plotn
}

// The shell's road: the library calls with their messages returned.
TEST_F(PredictTest, LibraryRoadMatchesCommandLine) {
  LEVEL_SETS levels;
  std::string message;
  ASSERT_TRUE(LoadQualInfoFromData(3, 1, 1, 2, 2, 1, 1, false, true, true, true, levels,
                                   (dir / "train.txt").string(), &message));
  DBL_VCTR_2D X, C;
  InitVctr2D(X, 6, 13, 0.0);
  InitVctr2D(C, 6, 2, 0.0);
  ASSERT_TRUE(LoadNewData(C, X, 2, 1, 1, true, levels, (dir / "new.txt").string(), &message)) << message;

  gsl_rng *rng = nullptr;
  AllocRNG(rng, gsl_rng_mt19937);
  const std::string beta = (dir / "beta.txt").string();
  EXPECT_TRUE(predict(false, beta, X, 4, 1, (dir / "lib").string(), true, rng, &message)) << message;
  expectOneHot(readMemberships(dir / "lib.txt"), kCertainClusters);
  EXPECT_TRUE(result_check::IsComplete((dir / "lib.png").string()));

  // Refusals write nothing and say why.
  struct Refusal {
    bool adm;
    std::string beta;
    int K;
    int T;
    const char *says;
  } refusals[] = {
      {false, beta, 1, 1, "at least 2"},
      {true, beta, 0, 1, "at least 1"},
      {false, (dir / "missing.txt").string(), 4, 1, "Cannot open file"},
      {false, beta, 4, 4, "trend degree"},
  };
  for (const Refusal &r : refusals) {
    message.clear();
    EXPECT_FALSE(predict(r.adm, r.beta, X, r.K, r.T, (dir / "refused").string(), false, rng, &message));
    EXPECT_NE(message.find(r.says), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir / "refused.txt"));
  }
  FreeRNG(rng);
}

// A chart that cannot be written (a folder in its place): its own line comes
// before the failure's, carried to whoever prints it; the shell's road gets
// the failure's line alone. Nothing is printed on the way.
TEST_F(PredictTest, UnwritableChartCarriesItsLine) {
  fs::create_directories(dir / "blocked.png");
  std::vector<std::string> args = certainArgs("blocked");
  for (std::string &a : args)
    if (a == "-plotn") a = "-ploty";
  std::vector<char *> argv;
  args.insert(args.begin(), "fenk");
  for (std::string &a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, predictionFromCommandLine(static_cast<int>(argv.size()), argv.data()));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string failure = "Cannot write file " + (dir / "blocked").string() + ".png - PlotAP\n";
  EXPECT_NE(out.find(failure), std::string::npos) << out;
  EXPECT_NE(err.find("Unable to make chart - PlotAP\n"), std::string::npos) << err;

  DBL_VCTR_2D X(6, DBL_VCTR_1D(13, 0.0));
  gsl_rng *rng = nullptr;
  AllocRNG(rng, gsl_rng_mt19937);
  const std::string beta = (dir / "beta.txt").string(), blocked = (dir / "blocked").string();
  const Ending thrown = EndingOf([&] { predict(false, beta, X, 4, 1, blocked, true, rng); });
  EXPECT_EQ(1, thrown.status);
  EXPECT_EQ("", thrown.printed);
  EXPECT_EQ("Unable to make chart - PlotAP\n", thrown.err);
  EXPECT_EQ(failure, thrown.out);
  std::string message;
  EXPECT_FALSE(predict(false, beta, X, 4, 1, blocked, true, rng, &message));
  EXPECT_EQ(failure, message + "\n");
  FreeRNG(rng);
}

// Admixture: one Dirichlet draw per individual, every row a distribution.
TEST_F(PredictTest, AdmixtureRowsSumToOne) {
  writeFile(dir / "newq.txt", "0.5 1 2\n-1 0.2 0.3\n2 -1 1\n0 0 0\n3 3 -2\n");
  writeFile(dir / "betaq.txt", "0.1 0.5 0.2 -0.3 0.1 0.05 0.01 0.02 0.03\n"
                               "-0.2 0.3 0.1 0.2 -0.1 0.02 0.01 0.01 0.01\n"
                               "0.3 -0.4 0.2 0.1 0.2 0.01 0.02 0.03 0.04\n");
  for (int K : {3, 1}) {
    SCOPED_TRACE("K = " + std::to_string(K));
    const std::string out = (dir / ("adm" + std::to_string(K))).string();
    const Outcome o = runInProcess({"-predict", "-BETA" + (dir / "betaq.txt").string(),
                                    "-newF" + (dir / "newq.txt").string(), "-newN5", "-K" + std::to_string(K),
                                    "-T2", "-X1", "-XL0", "-admy", "-o" + out, "-plotn"});
    ASSERT_EQ(o.status, 0) << o.out;
    const auto rows = readMemberships(out + ".txt");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto &row : rows) {
      ASSERT_EQ(row.size(), static_cast<size_t>(K));
      double sum = 0;
      for (double v : row) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        sum += v;
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);  // values are written with 15 decimals
    }
  }
}

// Without admixture and with ordinary coefficients every row holds shares of
// the ten passes that sum to 1.
TEST_F(PredictTest, ProbitSharesAreTenthsSummingToOne) {
  writeFile(dir / "beta2.txt", "0.3\t-0.2\t0.1\t0.05\t0.01\t0.02\t\n");
  const Outcome o = runInProcess({"-predict", "-BETA" + (dir / "beta2.txt").string(),
                                  "-newF" + (dir / "new.txt").string(), "-newN6", "-newR2", "-newC1", "-K2", "-T1",
                                  "-X1", "-XL1", "-admn", "-o" + (dir / "p2").string(), "-plotn",
                                  "-F" + (dir / "train.txt").string(), "-N3", "-A2", "-L2", "-r1", "-c1", "-ref",
                                  "-rcy"});
  ASSERT_EQ(o.status, 0) << o.out;
  for (const auto &row : readMemberships(dir / "p2.txt")) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0] + row[1], 1.0);
    EXPECT_DOUBLE_EQ(row[0] * 10, std::round(row[0] * 10));
  }
}

// Options, missing values, bad files: status 1, the reason, the usage text
// only where the command line itself is at fault, and no output.
TEST_F(PredictTest, RefusalsTable) {
  const std::string beta = (dir / "beta.txt").string(), train = (dir / "train.txt").string();
  writeFile(dir / "short_new.txt", "e1\ne2\nn1 2 0 0 0\nn2 5 0\n");
  writeFile(dir / "bad_new.txt", "e1\ne2\nn1 2 zero 0 0\n");
  writeFile(dir / "alien_new.txt", "e1\ne2\nn1 7 0 0 0\n");
  writeFile(dir / "short_beta.txt", "1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5\n");
  writeFile(dir / "short_train.txt", "header\n1 1\na 0 9 0.5 1 2 11 12\n");

  // Replace (or add) one option of the certain command line.
  auto with = [&](std::vector<std::pair<std::string, std::string>> changes) {
    std::vector<std::string> args = certainArgs("out");
    for (const auto &[prefix, value] : changes) {
      bool replaced = false;
      for (std::string &a : args)
        if (a.rfind(prefix, 0) == 0 && !replaced) {
          a = value;
          replaced = true;
        }
      if (!replaced) args.push_back(value);
    }
    std::vector<std::string> kept;
    for (const std::string &a : args)
      if (!a.empty()) kept.push_back(a);
    return kept;
  };
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *says;
    bool usage;
  } cases[] = {
      {"nothing", {"-predict"}, "Some options are missing", true},
      {"no -adm", with({{"-admn", ""}}), "Some options are missing", true},
      {"-B without ETA", with({{"-zz", "-BETx"}}), "Unknown Option : -BETx", true},
      {"-adm other", with({{"-admn", "-admx"}}), "Unknown Option - -admx", true},
      {"-plot other", with({{"-plotn", "-plotq"}}), "Unknown Option - -plotq", true},
      {"-sp other", with({{"-zz", "-spq"}}), "Unknown Option - -spq", true},
      {"-rc other", with({{"-rcy", "-rcq"}}), "Unknown Option - -rcq", true},
      {"-re other", with({{"-ref", "-rex"}}), "Unknown Option - -rex", true},
      {"-n without ew", with({{"-zz", "-nope"}}), "Unknown Option - -nope", true},
      {"-p other", with({{"-zz", "-pxy"}}), "Unknown Option - -pxy", true},
      {"unknown letter", with({{"-zz", "-Z3"}}), "Unknown Option - -Z3", true},
      {"trend 4", with({{"-T1", "-T4"}}), "The trend degree must be in {-1,0,1,2,3}.", true},
      {"K 1 without admixture", with({{"-K4", "-K1"}}), "at least 2", true},
      {"K 0 with admixture", with({{"-K4", "-K0"}, {"-admn", "-admy"}}), "at least 1", true},
      {"qualitative without -F", with({{"-F", ""}}), "more parameters are required", true},
      {"data file missing", with({{"-F", "-F" + (dir / "none.txt").string()}}),
       "- LoadQualInfoFromData", false},
      {"data file short", with({{"-F", "-F" + (dir / "short_train.txt").string()}}), "ends early", true},
      {"new data missing", with({{"-newF", "-newF" + (dir / "none.txt").string()}}),
       "Problem while loading data", true},
      {"new data short", with({{"-newF", "-newF" + (dir / "short_new.txt").string()}}), "ends early", true},
      // Counts smaller than the file's used to read the first rows and drop the rest.
      {"new data longer than -newN", with({{"-newN", "-newN5"}}), "is left over after the last expected value",
       true},
      {"new data non-number", with({{"-newF", "-newF" + (dir / "bad_new.txt").string()}}), "is not a number",
       true},
      {"code not in training", with({{"-newF", "-newF" + (dir / "alien_new.txt").string()}}),
       "the training data file lacks", true},
      {"beta missing", with({{"-BETA", "-BETA" + (dir / "none.txt").string()}}), "- LoadBeta", false},
      {"beta short", with({{"-BETA", "-BETA" + (dir / "short_beta.txt").string()}}), "ends early", false},
      {"output folder missing", with({{"-o", "-o" + (dir / "no" / "out").string()}}), "Cannot open file", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = runInProcess(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("*** Prediction Utilities ***") != std::string::npos, c.usage) << o.out;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
  // The unopenable new data file is named with its reader.
  const Outcome o = runInProcess(with({{"-newF", "-newF" + (dir / "none.txt").string()}}));
  EXPECT_NE(o.out.find("Cannot open file " + (dir / "none.txt").string() + " - LoadNewData"), std::string::npos);
}

// Huge counts with small files: the level sets were allocated for -XL before
// any code was read, and the design matrix for -newN rows of -X columns before
// any value was read, so a tiny file asked for tens of gigabytes and the
// process died of std::bad_alloc. Now the file ends first, with its message.
TEST_F(PredictTest, HugeCountsWithSmallFilesEndEarlyInsteadOfAllocating) {
  const std::string huge = "2000000000";
  const struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> changes;
    const char *says;
  } cases[] = {
      {"qualitative covariates", {{"-XL1", "-XL" + huge}}, "is not an integer (qualitative covariate code"},
      {"new individuals", {{"-newN6", "-newN" + huge}}, "ends early"},
      {"new individuals, no such file",
       {{"-newN6", "-newN" + huge}, {"-newF" + (dir / "new.txt").string(), "-newF" + (dir / "none.txt").string()}},
       "Cannot open file"},
      {"quantitative covariates", {{"-X1", "-X" + huge}}, "ends early"},
      {"new extra columns", {{"-newC1", "-newC" + huge}}, "ends early"},
      // The width 1 + X overflowed int (undefined behaviour) before it was compared.
      {"quantitative covariates at the int limit", {{"-XL1", "-XL0"}, {"-X1", "-X2147483647"}},
       "the design matrix of the new data cannot be built"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = certainArgs("out");
    for (const auto &[from, to] : c.changes)
      for (std::string &a : args)
        if (a == from) a = to;
    const Outcome o = runInProcess(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
}

// Each cluster's group in the beta file holds 1 + qualitative columns +
// quantitative covariates + the run's trend terms: one value short is refused.
TEST_F(PredictTest, CoefficientCountFollowsTrendDegree) {
  const std::vector<std::pair<int, int>> counts = {{-1, 2}, {0, 2}, {1, 4}, {2, 7}, {3, 11}};
  for (auto [T, B] : counts) {
    SCOPED_TRACE("T = " + std::to_string(T));
    EXPECT_EQ(PredictionCoefficientCount(T == -1 ? 2 : 11, T), B);
    writeFile(dir / "newq.txt", T == -1 ? "0.5\n" : "0.5 1 2\n");
    for (int count : {B, B - 1}) {
      std::string values;
      for (int b = 0; b < count; ++b) values += "0.1 ";
      writeFile(dir / "b.txt", values);
      const Outcome o =
          runInProcess({"-predict", "-BETA" + (dir / "b.txt").string(), "-newF" + (dir / "newq.txt").string(),
                        "-newN1", "-K2", "-T" + std::to_string(T), "-X1", "-XL0", "-admn",
                        "-o" + (dir / "c").string(), "-plotn"});
      EXPECT_EQ(o.status, count == B ? 0 : 1) << o.out;
    }
  }
}

// The usage text is part of the command line's interface, typos included.
TEST_F(PredictTest, UsageText) {
  testing::internal::CaptureStdout();
  ShowUsagePrediction();
  std::istringstream text(testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[2], "*** Prediction Utilities ***");
  EXPECT_EQ(lines[15], std::string(18, ' ') + "If file name contains spaces, input it as \"F\".");
  EXPECT_EQ(lines[17], "-newNnewC: C = Number of Extra Columns in newF");
  EXPECT_EQ(lines[19], "-oo:       o = Name for Outputs ");
  EXPECT_EQ(lines[25], "   !Warning: Following parameters have to correspond to the parameters of the run that "
                       "estimated beta!");
  EXPECT_EQ(lines[34], std::string(14, ' ') + "0: Spatial Coord. NOT used");
  EXPECT_EQ(lines[47], " Optional:");
  EXPECT_EQ(lines[54], "       (value 1 for ref. indiv., 0 for others)");
}

// The built program dispatches "-predict" to the prediction mode.
TEST_F(PredictTest, ProgramEndsWithPredictionStatus) {
  const fs::path fenk = fs::path(FENK_BIN_DIR) / "fenk";
  if (!fs::exists(fenk)) GTEST_SKIP() << "fenk not built";
  auto run = [&](const std::vector<std::string> &args, const std::string &environment = "") {
    const program_test::Result r =
        program_test::runCommand(program_test::commandLine(dir.string(), fenk.string(), args, environment));
    return Outcome{r.status, r.out};
  };
  Outcome o = run(certainArgs("bin"));
  EXPECT_EQ(o.status, 0) << o.out;
  expectOneHot(readMemberships(dir / "bin.txt"), kCertainClusters);
  o = run({"-predict", "-K3"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Some options are missing"), std::string::npos) << o.out;
  // An unknown generator type is refused instead of aborting inside GSL.
  fs::remove(dir / "bin.txt");
  o = run(certainArgs("bin"), "GSL_RNG_TYPE=no_such_generator");
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_FALSE(fs::exists(dir / "bin.txt"));
}

}  // namespace
