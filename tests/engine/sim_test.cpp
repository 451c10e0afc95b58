// fenksim round trips: simulated files read back by LoadData in both layouts,
// the design matrix checked against the simulator's own linear predictors,
// and determinism for a given seed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DataLayout.h"
#include "IOUtilities.h"
#include "load_decoded_support.h"
#include "temp_dir_support.h"

using namespace fenk;

namespace {

const std::string kSim = std::string(FENK_BIN_DIR) + "/fenksim";

// The directory is shared by the suite, so each test picks its own file names (det_, plain, miss_)
// to keep from overwriting another's.
std::string tempDir() { return SuiteTempDir("fenk_sim_"); }

// The paths are quoted, but args is left bare so that the shell splits it into options. Both
// output streams go to outputFile, which is emptied at each call.
int run(const std::string &args, const std::string &outputFile = "/dev/null") {
  const std::string cmd = "'" + kSim + "' " + args + " >'" + outputFile + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code. A program ended by a signal yields -1,
  // which no expected status matches.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Binary mode keeps the bytes as they are, for exact comparison. A missing file reads as an empty
// string.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each line becomes a row, even a blank one, and reading a line stops at the first item that is
// not a number. Row counts are therefore line counts.
DBL_VCTR_2D readTable(const std::string &path) {
  DBL_VCTR_2D rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    DBL_VCTR_1D row;
    double v;
    while (ls >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// The objects are filled by position, so a new or moved field means editing kConfigs and the
// example test too.
struct Config {
  const char *name;
  int N, A, L, alleles, K;
  int qual;
  const char *qualCodes;  // nullptr: 1..3
  int quant;
  int trend;  // -1: no coordinates
  int nbvr;
  int dummies;
  int ref;  // -1: no reference column
  int ER, EC;
  bool rec;
  int extraRowWidth;
};

// The options for both layouts are the same apart from --layout and the file names, so any
// difference between the files must come from the layout.
std::string simArgs(const Config &c, bool spy, const std::string &base, unsigned seed) {
  std::ostringstream a;
  a << "--quiet --seed=" << seed << " --N=" << c.N << " --A=" << c.A << " --L=" << c.L << " --alleles=" << c.alleles
    << " --K=" << c.K << " --qual=" << c.qual << " --quant=" << c.quant << " --dummies=" << c.dummies
    << " --extra-rows=" << c.ER << " --extra-cols=" << c.EC << " --nb-var-regr=" << c.nbvr
    << " --layout=" << (spy ? "spy" : "rows") << " --out=" << base << ".txt --truth=" << base << "_z.txt"
    << " --beta-out=" << base << "_beta.txt --eta-out=" << base << "_eta.txt";
  if (c.qualCodes) a << " --qual-codes=" << c.qualCodes;
  if (c.trend >= 0) a << " --coords --trend=" << c.trend;
  // Zero is passed on as well: it writes the reference column but allows no flagged individual,
  // whereas -1 leaves the column out.
  if (c.ref >= 0) a << " --ref=" << c.ref;
  if (c.rec) a << " --recessive";
  if (c.extraRowWidth > 0) a << " --extra-row-width=" << c.extraRowWidth;
  return a.str();
}

// This describes to the reader the same file that simArgs asks the simulator for, so the two must
// change together. A function returning a value cannot use ASSERT; a failed load is recorded and
// the caller carries on with what was read.
DecodedData load(const Config &c, bool spy, const std::string &path) {
  DataLayout k;
  k.individuals = c.N;
  k.dummies = c.dummies;
  k.ploidy = c.A;
  k.loci = c.L;
  k.qualitative = c.qual;
  k.quantitative = c.quant;
  k.extraRows = c.ER;
  k.extraColumns = c.EC;
  k.oneRowPerIndividual = spy;
  k.referenceColumn = c.ref >= 0;
  k.recessiveRow = c.rec;
  k.coordinates = c.trend != -1;
  DecodedData d;
  std::string msg;
  EXPECT_TRUE(LoadDecoded(k, TrendTerms{c.trend, c.nbvr}, path, d, &msg)) << msg;
  return d;
}

// Each entry combines features that affect where values stand in the file: ploidy 1 to 3, dummies,
// extra rows and columns, level codes out of order, very long extra rows. A trend of 0 means
// coordinates that are present but not used in the design.
const Config kConfigs[] = {
    // name, N, A, L, alleles, K, qual, codes, quant, trend, nbvr, dummies, ref, ER, EC, rec, width
    {"everything", 30, 2, 5, 4, 3, 1, "5,2,9", 2, 3, 2, 3, 2, 2, 3, true, 0},
    {"triploid_y_trend", 20, 3, 4, 6, 2, 0, nullptr, 1, 2, 1, 0, -1, 0, 0, false, 0},
    {"haploid_two_qual", 25, 1, 6, 3, 4, 2, nullptr, 0, -1, 2, 0, -1, 0, 1, false, 0},
    {"no_covariates", 12, 2, 3, 5, 2, 0, nullptr, 0, 0, 2, 2, -1, 1, 0, false, 0},
    {"intercept_only", 15, 2, 3, 2, 3, 0, nullptr, 0, 2, 0, 0, 0, 0, 0, false, 0},
    {"long_header_rows", 10, 2, 2, 3, 2, 0, nullptr, 1, 1, 2, 1, -1, 2, 0, true, 30000},
};

TEST(Fenksim, RoundTripThroughLoadDataInBothLayouts) {
  unsigned seed = 11;
  for (const Config &c : kConfigs) {
    SCOPED_TRACE(c.name);
    const std::string rows = tempDir() + "/" + c.name + "_rows";
    const std::string spy = tempDir() + "/" + c.name + "_spy";
    ASSERT_EQ(run(simArgs(c, false, rows, seed)), 0);
    ASSERT_EQ(run(simArgs(c, true, spy, seed)), 0);
    // The seed moves on after both layouts are written, so the pair shares one seed and the next
    // configuration gets another.
    ++seed;

    const DecodedData a = load(c, false, rows + ".txt");
    const DecodedData b = load(c, true, spy + ".txt");
    // The layout changes how the values are written, never which.
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.C, b.C);
    EXPECT_EQ(a.Xtild, b.Xtild);
    EXPECT_EQ(a.XQual, b.XQual);
    EXPECT_EQ(a.isBase, b.isBase);
    EXPECT_EQ(a.recAllele, b.recAllele);
    EXPECT_EQ(readFile(rows + "_z.txt"), readFile(spy + "_z.txt"));

    for (const INT_VCTR_2D &ind : a.X)
      for (const INT_VCTR_1D &copy : ind)
        for (int g : copy) {
          EXPECT_GE(g, 1);
          EXPECT_LE(g, c.alleles);
        }
    for (int r : a.recAllele) {
      EXPECT_GE(r, 1);
      EXPECT_LE(r, c.alleles);
    }
    if (c.trend >= 0)
      for (const DBL_VCTR_1D &xy : a.C)
        for (double v : xy) {
          EXPECT_GE(v, 0.0);
          EXPECT_LE(v, 1.0);
        }

    const DBL_VCTR_2D truth = readTable(rows + "_z.txt");
    // Only the N real individuals have a true cluster; the dummies are not listed.
    ASSERT_EQ(truth.size(), static_cast<size_t>(c.N));
    for (size_t i = 0; i < truth.size(); ++i) {
      ASSERT_EQ(truth[i].size(), 1u);
      EXPECT_GE(truth[i][0], 1);
      EXPECT_LE(truth[i][0], c.K);
      // Flagged individuals must belong to the last cluster. The test on ref comes first so that
      // isBase is read only when the column exists.
      if (c.ref >= 0 && a.isBase[i] == 1) {
        EXPECT_EQ(truth[i][0], c.K) << "flagged individual " << i;
      }
    }
    if (c.ref > 0) {
      int flagged = 0;
      for (int f : a.isBase) flagged += f;
      EXPECT_GT(flagged, 0);
      EXPECT_LE(flagged, c.ref);
    }
    // Three levels are found whatever their codes, including 5, 2, 9.
    for (int q = 0; q < c.qual; ++q) EXPECT_EQ(a.nQualLevels[q], 3);

    // The reader's design matrix times the true coefficients gives the
    // simulator's linear predictors: same columns in the same order.
    const DBL_VCTR_2D beta = readTable(rows + "_beta.txt");
    const DBL_VCTR_2D eta = readTable(rows + "_eta.txt");
    const bool hasDesign = c.qual > 0 || c.quant > 0 || c.trend >= 1;
    EXPECT_EQ(a.Xtild.empty(), !hasDesign);
    // The coefficient file has K - 1 rows, one cluster being the reference. This holds without a
    // design as well, so it is checked before the loop moves on.
    ASSERT_EQ(beta.size(), static_cast<size_t>(c.K - 1));
    // Without a design Xtild is empty and Xtild[0] below would not exist.
    if (!hasDesign) continue;
    const size_t B = a.Xtild[0].size();
    const int W = TrendTermCount(c.trend, c.nbvr);
    // One intercept, two columns for each three-level covariate, one per quantitative covariate,
    // and the trend terms. The example data gives 1 + 2 + 1 + 2 = 6.
    EXPECT_EQ(B, static_cast<size_t>(1 + 2 * c.qual + c.quant + W));
    ASSERT_EQ(eta.size(), static_cast<size_t>(c.N));
    for (int k = 0; k < c.K - 1; ++k) {
      ASSERT_EQ(beta[k].size(), B);
      for (int i = 0; i < c.N; ++i) {
        double s = 0;
        for (size_t j = 0; j < B; ++j) s += a.Xtild[i][j] * beta[k][j];
        // Coefficients and predictors have passed through text, so the tolerance is absolute near
        // zero and relative for large sums.
        EXPECT_NEAR(s, eta[i][k], 1e-9 * (1 + std::fabs(s))) << "individual " << i << " cluster " << k;
      }
    }
  }
}

TEST(Fenksim, SameSeedSameFilesOtherSeedOtherFiles) {
  // The first configuration has the most features switched on, so the comparison covers many of
  // the random draws.
  const Config &c = kConfigs[0];
  const std::string a = tempDir() + "/det_a", b = tempDir() + "/det_b", d = tempDir() + "/det_d";
  ASSERT_EQ(run(simArgs(c, false, a, 7)), 0);
  ASSERT_EQ(run(simArgs(c, false, b, 7)), 0);
  ASSERT_EQ(run(simArgs(c, false, d, 8)), 0);
  EXPECT_EQ(readFile(a + ".txt"), readFile(b + ".txt"));
  EXPECT_EQ(readFile(a + "_z.txt"), readFile(b + "_z.txt"));
  EXPECT_EQ(readFile(a + "_beta.txt"), readFile(b + "_beta.txt"));
  EXPECT_NE(readFile(a + ".txt"), readFile(d + ".txt"));
}

TEST(Fenksim, DefaultTruthFileNameAndLineCounts) {
  const std::string base = tempDir() + "/plain";
  ASSERT_EQ(run("--quiet --N=7 --A=3 --L=4 --dummies=2 --out=" + base + ".txt"), 0);
  // No --truth is given, so the name is derived from --out. The two dummies are not counted here,
  // but they do have rows in the data file.
  EXPECT_EQ(readTable(base + "_truth.txt").size(), 7u);
  EXPECT_EQ(readTable(base + ".txt").size(), 27u);  // (7 + 2) individuals x 3 rows
  ASSERT_EQ(run("--quiet --N=7 --A=3 --L=4 --spy --out=" + base + "_spy.txt"), 0);
  const DBL_VCTR_2D spyRows = readTable(base + "_spy.txt");
  ASSERT_EQ(spyRows.size(), 7u);
  // In the one-row layout an individual's copies share its line: 4 loci x 3 copies = 12 values.
  EXPECT_EQ(spyRows[0].size(), 12u);
}

TEST(Fenksim, HelpAndBadOptions) {
  const std::string out = tempDir() + "/help.txt";
  EXPECT_EQ(run("--help", out), 0);
  const std::string help = readFile(out);
  for (const char *opt : {"--seed", "--N", "--A", "--L", "--alleles", "--K", "--qual", "--quant", "--coords",
                          "--beta-scale", "--layout", "--out", "--truth", "--dummies", "--ref", "--recessive",
                          "--extra-rows", "--extra-cols"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  struct Case {
    const char *args;
    const char *message;
  } cases[] = {
      {"--bogus=1", "unknown option --bogus"},
      {"--N=0", "--N needs an integer"},
      {"--N=abc", "--N needs an integer"},
      {"--layout=columns", "--layout is rows or spy"},
      {"--L=3 --alleles=2,3", "--alleles needs one number or one per locus"},
      {"--qual-codes=1,1", "--qual-codes must be distinct"},
      {"--out=/nonexistent/dir/x.txt", "cannot open /nonexistent/dir/x.txt"},
      {"--missing=1.5", "--missing must be a probability"},
      {"--missing-unit=locus", "--missing-unit is copy or genotype"},
      {"--missing-group=0.2", "--missing-group needs --missing-group-rate"},
      {"--missing=0.1 --alleles=3 --missing-code=2", "--missing-code 2 is an allele's code"},
  };
  // Every bad option must end with status 1 and name its cause, not just fail. The --N message
  // covers both a number out of range and text that is no number.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(c.args, out), 1);
    EXPECT_NE(readFile(out).find(c.message), std::string::npos) << readFile(out);
  }
}

// Missing calls come from a generator of their own: every other value is the
// run's without them, and each unit (a copy, or a genotype's copies all
// together) is missing at its individual's rate, the group's or the rest's.
TEST(Fenksim, MissingCallsLeaveTheOtherValuesAndFollowTheirRates) {
  // These repeat the sizes in the option string below and must be changed with it.
  const int N = 200, A = 2, L = 60;
  const std::string common = "--quiet --seed=11 --N=200 --A=2 --L=60 --alleles=4 --K=3 --out=";
  const std::string plain = tempDir() + "/miss_plain.txt";
  ASSERT_EQ(run(common + plain), 0);
  const DBL_VCTR_2D base = readTable(plain);
  for (const bool genotype : {false, true}) {
    SCOPED_TRACE(genotype ? "genotype" : "copy");
    const std::string path = tempDir() + "/miss.txt", group = tempDir() + "/miss_group.txt";
    // The code -7 lies outside the simulated alleles 1 to 4, so it cannot be mistaken for a real
    // value.
    ASSERT_EQ(run(common + path + " --missing=0.05 --missing-group=0.25 --missing-group-rate=0.5 --missing-code=-7" +
                  " --missing-group-out=" + group + (genotype ? " --missing-unit=genotype" : "")),
              0);
    const DBL_VCTR_2D rows = readTable(path), inGroup = readTable(group);
    ASSERT_EQ(rows.size(), base.size());
    ASSERT_EQ(inGroup.size(), static_cast<size_t>(N));
    int members = 0;
    double missing[2] = {0, 0}, units[2] = {0, 0};
    for (int i = 0; i < N; ++i) {
      const int g = inGroup[i][0] == 1 ? 1 : 0;
      members += g;
      for (int l = 0; l < L; ++l) {
        int gone = 0;
        for (int a = 0; a < A; ++a) {
          // An individual's copies are on consecutive rows: individual 3, copy 1 is row 3 * 2 + 1
          // = 7.
          const double v = rows[static_cast<size_t>(i) * A + a][l], was = base[static_cast<size_t>(i) * A + a][l];
          ASSERT_TRUE(v == was || v == -7) << "individual " << i << " locus " << l;
          gone += v == -7;
        }
        if (genotype) {
          ASSERT_TRUE(gone == 0 || gone == A) << "individual " << i << " locus " << l;
        }
        // In genotype mode the assertion above leaves gone at 0 or A, so the integer division
        // gives exactly 0 or 1 missing unit.
        missing[g] += genotype ? gone / A : gone;
        units[g] += genotype ? 1 : A;
      }
    }
    // The group's size is exactly 0.25 * 200, not a random count around it.
    EXPECT_EQ(members, 50);
    // With genotypes the group has 50 * 60 = 3000 units, so the rate's standard error is about
    // 0.009 and 0.05 is more than five of them. The rest have 9000 units and a much smaller error,
    // which allows 0.02.
    EXPECT_NEAR(missing[1] / units[1], 0.5, 0.05);
    EXPECT_NEAR(missing[0] / units[0], 0.05, 0.02);
  }
}

// The example data set is what the command in its README writes, and it loads
// with the options of the run-example script.
TEST(Fenksim, ExampleDataSetIsReproducedByItsCommand) {
  const std::string src = std::string(FENK_SOURCE_DIR) + "/examples/";
  std::istringstream readme(readFile(src + "README.md"));
  std::string line, args;
  while (std::getline(readme, line)) {
    // The first line containing the command is used, and everything after the program's name is
    // taken as options, so the README must keep the command on a single line.
    const size_t at = line.find("build/bin/fenksim ");
    if (at != std::string::npos) {
      args = line.substr(at + std::string("build/bin/fenksim ").size());
      break;
    }
  }
  ASSERT_FALSE(args.empty());
  const std::string dir = tempDir() + "/example/";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // Output is redirected to the temporary directory so that the stored example is not overwritten.
  // 9 is the length of "examples/". The loop ends only if the replacement path does not contain
  // that text itself; the directory made here is named "example/".
  for (size_t at; (at = args.find("examples/")) != std::string::npos;) args.replace(at, 9, dir);
  ASSERT_EQ(run(args), 0);
  for (const char *f : {"example.txt", "example_truth.txt", "example_beta.txt"}) {
    SCOPED_TRACE(f);
    // The comparison is byte for byte, so a change to the simulator's random draws or number
    // format means regenerating the stored files.
    EXPECT_EQ(readFile(dir + f), readFile(src + f));
  }

  // fenk -Fexample.txt -iexamples -N40 -A2 -L8 -K3 -T1 -X1 -XL1
  const Config c{"example", 40, 2, 8, 6, 3, 1, nullptr, 1, 1, 2, 0, -1, 0, 0, false, 0};
  const DecodedData d = load(c, false, src + "example.txt");
  ASSERT_EQ(d.Xtild.size(), 40u);
  EXPECT_EQ(d.Xtild[0].size(), 6u);
  EXPECT_EQ(d.nQualLevels, (INT_VCTR_1D{3}));
}

}  // namespace
