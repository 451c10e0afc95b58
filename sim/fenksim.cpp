// fenksim: seeded simulator of FENK data files.
//
// Draws K populations with Dirichlet allele frequencies, individuals whose
// cluster follows the multinomial probit model on their covariates and the
// trend terms of their coordinates (reference cluster K-1 with latent 0), and
// writes the data file in the engine's layout (default: A rows per individual;
// --layout=spy: one row) with the true memberships in a second file. The same
// seed and options give the same files; the layout options (layout, extra
// rows and columns, recessive row) change only how the values are written,
// never which values are drawn. Missing calls (--missing...) are drawn from
// a generator of their own, so the values left are those of the same run
// without them.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LongOptions.h"

namespace {

// The choices of one run, with their defaults. After parseOptions, alleles holds exactly L
// entries, qualCodes holds at least one distinct code and truth has been filled in if it was not
// given, so main can index and open them without further tests.
struct Options {
  unsigned long seed = 1;
  long long N = 40;
  int A = 2;
  int L = 8;
  std::vector<int> alleles{5};  // one value for every locus, or one per locus
  int K = 2;
  double dirichlet = 1.0;
  int qual = 0;
  int qualLevels = 3;
  std::vector<int> qualCodes;  // codes of the levels; default 1..qualLevels
  int quant = 0;
  bool coords = false;
  int trend = 1;
  int nbVarRegr = 2;
  double coordMin = 0.0;
  double coordMax = 1.0;
  double betaScale = 1.0;
  long long dummies = 0;
  long long ref = -1;  // -1: no reference column
  int extraRows = 0;
  int extraCols = 0;
  int extraRowWidth = 0;
  bool spy = false;
  bool recessive = false;
  std::string out = "sim.txt";
  std::string truth;
  std::string betaOut;
  std::string etaOut;
  bool quiet = false;
  double missing = 0;          // probability that a unit is missing
  bool missingGenotype = false;  // the unit: a genotype (all its copies) rather than a copy
  int missingCode = -9;
  double missingGroup = 0;     // share of the individuals that miss at missingGroupRate
  double missingGroupRate = -1;  // -1: not given
  std::string missingGroupOut;
};

const char *const kHelp =
    "Usage: fenksim [options]\n"
    "Writes a simulated FENK data file and the true memberships of its individuals.\n"
    "Options take their value as --name=VALUE or --name VALUE.\n"
    "\n"
    "  --seed=S            seed of the generator (default 1); same seed, same files\n"
    "  --N=N               individuals (default 40)\n"
    "  --A=A               ploidy: allele copies per individual and locus (default 2)\n"
    "  --L=L               loci (default 8)\n"
    "  --alleles=M[,M...]  alleles per locus: one number for all loci or one per locus\n"
    "                      (default 5); allele codes are 1..M\n"
    "  --K=K               populations (default 2); population K is the reference cluster\n"
    "  --dirichlet=ALPHA   Dirichlet parameter of the allele frequencies (default 1)\n"
    "  --qual=Q            qualitative covariates (default 0)\n"
    "  --qual-levels=M     levels of each qualitative covariate, codes 1..M (default 3)\n"
    "  --qual-codes=C,...  the level codes of each qualitative covariate (overrides\n"
    "                      --qual-levels), e.g. 5,2,9\n"
    "  --quant=X           quantitative covariates, N(0,1) with 4 decimals (default 0)\n"
    "  --coords            write two coordinates x y per individual\n"
    "  --trend=T           trend degree of the membership model, 0..3 (default 1; with\n"
    "                      --coords only; 0: coordinates written but not in the model)\n"
    "  --nb-var-regr=V     trend terms of 2 coordinates (2, default), of y only (1), none (0)\n"
    "  --coord-min=A       coordinates are uniform on [A,B]^2 with 4 decimals\n"
    "  --coord-max=B       (default 0 and 1)\n"
    "  --beta-scale=S      coefficients are N(0, S^2) (default 1)\n"
    "  --dummies=D         dummy individuals after the N individuals (default 0)\n"
    "  --ref=R             add a reference column; the first R individuals of the\n"
    "                      reference cluster are flagged 1\n"
    "  --extra-rows=R      header rows at the top of the file (default 0)\n"
    "  --extra-row-width=W pad every header row to at least W characters\n"
    "  --extra-cols=C      extra columns at the start of every row (default 0)\n"
    "  --layout=rows|spy   rows: A rows per individual (default); spy: one row per\n"
    "                      individual, alleles grouped by locus (fenk -spy)\n"
    "  --spy               the same as --layout=spy\n"
    "  --recessive         write a row of recessive alleles (one code per locus)\n"
    "  --out=PATH          data file (default sim.txt)\n"
    "  --truth=PATH        true memberships, one line per individual holding its\n"
    "                      population 1..K (default: the data file's name with\n"
    "                      \"_truth\" before its extension)\n"
    "  --beta-out=PATH     true coefficients in the beta-file layout: K-1 lines of\n"
    "                      tab-terminated values in design-matrix column order\n"
    "  --eta-out=PATH      linear predictors: one line per individual, K-1 values\n"
    "  --missing=P         each allele copy is missing with probability P (default 0),\n"
    "                      written as --missing-code; drawn apart from the other values,\n"
    "                      which stay those of the run without missing calls\n"
    "  --missing-unit=U    copy (default) or genotype: an individual's whole genotype\n"
    "                      at a locus is missing with the probability\n"
    "  --missing-code=C    the value written for a missing copy (default -9; fenk -MC)\n"
    "  --missing-group=F   a share F of the individuals, drawn at random, misses with\n"
    "                      --missing-group-rate instead of --missing\n"
    "  --missing-group-rate=P  their probability\n"
    "  --missing-group-out=PATH  one line per individual: 1 in that group, else 0\n"
    "  --quiet             no summary line\n"
    "  --help              this text\n"
    "\n"
    "Model: row i of the design matrix is 1, the effect-coded qualitative covariates\n"
    "(levels in ascending code order; the smallest code gives -1 in all its columns),\n"
    "the quantitative covariates and the trend terms x, y, x^2, y^2, xy, x^3, y^3,\n"
    "x^2y, xy^2 up to the trend degree. For k < K-1, w_ik = x_i.beta_k + N(0,1); the\n"
    "reference cluster K-1 has latent 0; the cluster is the argmax. Without any\n"
    "covariate the cluster is uniform. Genotypes are drawn from the cluster's\n"
    "frequencies; dummy individuals draw theirs from a uniform cluster.\n";

// Marked noreturn so that callers, such as the constructor of OutFile, need no path for going on
// after a failure.
[[noreturn]] void die(const std::string &message) { fenkcmd::Die("fenksim", message); }

std::vector<int> toInts(const std::vector<long long> &values) { return std::vector<int>(values.begin(), values.end()); }

// Turns the command line into Options. The loop checks single values; the rules that join several
// options come after it, because options may stand in any order and --alleles, for one, can be
// judged only once L is final.
Options parseOptions(int argc, char **argv) {
  Options o;
  bool truthGiven = false;
  // The names in the braces are the switches, whose branches below set a flag without reading a
  // value.
  fenkcmd::LongOptions args("fenksim", argc, argv, {"coords", "spy", "recessive", "quiet"}, kHelp);
  while (args.Next()) {
    const std::string &name = args.Name(), &value = args.Value();
    // A bound for --ref alone. It may exceed the number of individuals, as the flagging in main
    // simply stops when they run out.
    const long long big = 1LL << 40;
    if (name == "coords") o.coords = true;
    else if (name == "spy") o.spy = true;
    else if (name == "recessive") o.recessive = true;
    else if (name == "quiet") o.quiet = true;
    else if (name == "seed") o.seed = static_cast<unsigned long>(args.Int(0, 4294967295LL));
    else if (name == "N") o.N = args.Int(1, 100000000);
    else if (name == "A") o.A = static_cast<int>(args.Int(1, 64));
    else if (name == "L") o.L = static_cast<int>(args.Int(1, 10000000));
    else if (name == "alleles") o.alleles = toInts(args.Ints(1, 100000));
    else if (name == "K") o.K = static_cast<int>(args.Int(1, 1000));
    else if (name == "dirichlet") o.dirichlet = args.Real();
    else if (name == "qual") o.qual = static_cast<int>(args.Int(0, 1000));
    else if (name == "qual-levels") o.qualLevels = static_cast<int>(args.Int(1, 100000));
    else if (name == "qual-codes") o.qualCodes = toInts(args.Ints(-2147483647LL, 2147483647LL));
    else if (name == "quant") o.quant = static_cast<int>(args.Int(0, 1000));
    else if (name == "trend") o.trend = static_cast<int>(args.Int(0, 3));
    else if (name == "nb-var-regr") o.nbVarRegr = static_cast<int>(args.Int(0, 2));
    else if (name == "coord-min") o.coordMin = args.Real();
    else if (name == "coord-max") o.coordMax = args.Real();
    else if (name == "beta-scale") o.betaScale = args.Real();
    else if (name == "dummies") o.dummies = args.Int(0, 100000000);
    else if (name == "ref") o.ref = args.Int(0, big);
    else if (name == "extra-rows") o.extraRows = static_cast<int>(args.Int(0, 1000000));
    else if (name == "extra-row-width") o.extraRowWidth = static_cast<int>(args.Int(0, 100000000));
    else if (name == "extra-cols") o.extraCols = static_cast<int>(args.Int(0, 1000000));
    else if (name == "layout") {
      if (value == "rows") o.spy = false;
      else if (value == "spy") o.spy = true;
      else die("--layout is rows or spy, not \"" + value + "\"");
    } else if (name == "out") o.out = value;
    else if (name == "truth") {
      o.truth = value;
      truthGiven = true;
    } else if (name == "beta-out") o.betaOut = value;
    else if (name == "eta-out") o.etaOut = value;
    else if (name == "missing") o.missing = args.Real();
    else if (name == "missing-unit") {
      if (value == "copy") o.missingGenotype = false;
      else if (value == "genotype") o.missingGenotype = true;
      else die("--missing-unit is copy or genotype, not \"" + value + "\"");
    } else if (name == "missing-code") o.missingCode = static_cast<int>(args.Int(-2147483647LL, 2147483647LL));
    else if (name == "missing-group") o.missingGroup = args.Real();
    else if (name == "missing-group-rate") o.missingGroupRate = args.Real();
    else if (name == "missing-group-out") o.missingGroupOut = value;
    else args.Unknown();
  }
  if (o.alleles.size() != 1 && o.alleles.size() != static_cast<size_t>(o.L))
    die("--alleles needs one number or one per locus (" + std::to_string(o.L) + ")");
  // A single number is spread over the loci: with L = 8, "5" becomes eight entries of 5. Later
  // code can then index alleles by locus in both cases.
  if (o.alleles.size() == 1) o.alleles.assign(static_cast<size_t>(o.L), o.alleles[0]);
  // Written as a negated comparison so that a NaN, which fails every comparison, is refused as
  // well; the range tests below use the same form.
  if (!(o.dirichlet > 0)) die("--dirichlet must be positive");
  if (!(o.coordMax >= o.coordMin)) die("--coord-max must not be below --coord-min");
  if (o.qualCodes.empty())
    for (int c = 1; c <= o.qualLevels; ++c) o.qualCodes.push_back(c);
  {
    // Sorted in a copy, because the order given is the order in which main numbers the levels. Two
    // equal codes would be two levels that the file cannot tell apart and that share a rank in the
    // design matrix.
    std::vector<int> sorted = o.qualCodes;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) die("--qual-codes must be distinct");
  }
  if (!(o.missing >= 0 && o.missing <= 1)) die("--missing must be a probability (0 to 1)");
  if (!(o.missingGroup >= 0 && o.missingGroup <= 1)) die("--missing-group must be a share (0 to 1)");
  if (o.missingGroup > 0 && o.missingGroupRate < 0) die("--missing-group needs --missing-group-rate");
  if (o.missingGroupRate != -1 && !(o.missingGroupRate >= 0 && o.missingGroupRate <= 1))
    die("--missing-group-rate must be a probability (0 to 1)");
  // A missing copy must not look like an allele. With 5 alleles per locus, the codes 1 to 5 are
  // refused while 0, 6 and -9 pass. Every locus is tested, so the one with the most alleles
  // decides. The count of missing copies in main relies on this too.
  if (o.missing > 0 || o.missingGroup > 0)
    for (int m : o.alleles)
      if (o.missingCode >= 1 && o.missingCode <= m)
        die("--missing-code " + std::to_string(o.missingCode) + " is an allele's code (1.." + std::to_string(m) + ")");
  if (o.out.empty()) die("--out needs a path");
  if (!truthGiven) {
    size_t slash = o.out.find_last_of('/');
    size_t dot = o.out.find_last_of('.');
    // A dot counts as the start of an extension only behind the last slash: "out/sim.txt" gives
    // "out/sim_truth.txt", but "runs.v1/sim" gives "runs.v1/sim_truth", not a path in another
    // folder.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) o.truth = o.out + "_truth";
    else o.truth = o.out.substr(0, dot) + "_truth" + o.out.substr(dot);
  }
  return o;
}

// Values written with 4 decimals are drawn as such, so that the file holds
// exactly the values the model used.
double round4(double v) { return std::round(v * 1e4) / 1e4; }

// Owns one output stream. A writer must end with close(), which reports errors; the destructor
// merely releases a stream that was not closed and says nothing about a failed write.
class OutFile {
 public:
  explicit OutFile(const std::string &path) : path_(path), f_(std::fopen(path.c_str(), "w")) {
    if (!f_) die("cannot open " + path + " for writing: " + std::strerror(errno));
  }
  ~OutFile() {
    if (f_) std::fclose(f_);
  }
  FILE *get() { return f_; }
  void close() {
    // The error flag is read first, because the stream no longer exists after fclose. The result
    // of fclose matters as well: it flushes the last buffer, and a full disk may show only then.
    // f_ is cleared so that the destructor does not close the stream a second time.
    const bool bad = std::ferror(f_) != 0;
    const int rc = std::fclose(f_);
    f_ = nullptr;
    if (bad || rc != 0) die("cannot write " + path_);
  }

 private:
  std::string path_;
  FILE *f_;
};

}  // namespace

// Draws everything in memory first and writes the files afterwards. Steps 1 to 7 share one
// generator, so their order is part of what a seed means: a draw added, removed or moved changes
// every value drawn after it. Layout options are therefore consulted only when writing, and
// missing calls have a separate generator.
int main(int argc, char **argv) {
  const Options o = parseOptions(argc, argv);
  const long long N = o.N, D = o.dummies, rows = o.N + o.dummies;
  const int A = o.A, L = o.L, K = o.K;
  const int M = static_cast<int>(o.qualCodes.size());

  gsl_rng *rng = gsl_rng_alloc(gsl_rng_mt19937);
  gsl_rng_set(rng, o.seed);

  // Design-matrix width, as the engine lays it out.
  const int trend = o.coords ? o.trend : -1;
  int W = 0;
  // Both coordinates give all the monomials up to the degree without the constant: degree 1 gives
  // 3 - 1 = 2 terms, degree 2 gives 6 - 1 = 5 and degree 3 gives 10 - 1 = 9. With y alone there is
  // one power per degree. Degree 0, or no coordinates, leaves W at 0.
  if (trend >= 1) W = o.nbVarRegr == 1 ? trend : (o.nbVarRegr == 0 ? 0 : (trend + 1) * (trend + 2) / 2 - 1);
  const bool hasDesign = o.quant > 0 || o.qual > 0 || trend >= 1;
  // One intercept, M - 1 columns per qualitative covariate, one per quantitative covariate and the
  // trend terms. Two qualitative covariates of 3 levels, one quantitative and a trend of degree 1
  // in x and y give 1 + 4 + 1 + 2 = 8.
  const int B = 1 + o.qual * (M - 1) + o.quant + W;

  // 1. Allele frequencies p[k][l][m].
  std::vector<std::vector<std::vector<double>>> p(K, std::vector<std::vector<double>>(L));
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l) {
      // Loci may differ in their number of alleles, so the innermost vectors have different
      // lengths; each one sums to 1.
      const int m = o.alleles[l];
      std::vector<double> alpha(m, o.dirichlet);
      p[k][l].assign(m, 0.0);
      gsl_ran_dirichlet(rng, m, alpha.data(), p[k][l].data());
    }

  // 2. Coefficients beta[k][b], k < K-1.
  std::vector<std::vector<double>> beta(K > 1 ? K - 1 : 0, std::vector<double>(B, 0.0));
  // Without a design nothing is drawn and the coefficients stay 0, though --beta-out still writes
  // them.
  if (hasDesign)
    for (auto &bk : beta)
      for (double &b : bk) b = o.betaScale * gsl_ran_ugaussian(rng);

  // 3. Covariates of individuals and dummies. Qualitative levels: every level
  // appears among the individuals when N >= M.
  std::vector<std::vector<int>> qualLevel(rows, std::vector<int>(o.qual, 0));
  for (int q = 0; q < o.qual; ++q) {
    // The first M entries are the levels 0 to M - 1 once each and the rest are random; the shuffle
    // then spreads them over the individuals. Without it the first M individuals would have the
    // same levels in every covariate. When N is below M, only the levels 0 to N - 1 occur.
    std::vector<int> lv(N);
    for (long long i = 0; i < N; ++i)
      lv[i] = i < M ? static_cast<int>(i) : static_cast<int>(gsl_rng_uniform_int(rng, M));
    gsl_ran_shuffle(rng, lv.data(), lv.size(), sizeof(int));
    for (long long i = 0; i < N; ++i) qualLevel[i][q] = lv[i];
    // Dummies get random levels outside the shuffle, so they do not count towards the promise that
    // every level occurs among the individuals.
    for (long long i = N; i < rows; ++i) qualLevel[i][q] = static_cast<int>(gsl_rng_uniform_int(rng, M));
  }
  std::vector<std::vector<double>> quant(rows, std::vector<double>(o.quant, 0.0));
  for (long long i = 0; i < rows; ++i)
    for (double &v : quant[i]) v = round4(gsl_ran_ugaussian(rng));
  std::vector<std::array<double, 2>> coord(rows, {0.0, 0.0});
  if (o.coords)
    for (long long i = 0; i < rows; ++i)
      for (double &v : coord[i]) v = round4(o.coordMin + (o.coordMax - o.coordMin) * gsl_rng_uniform(rng));

  // 4. Memberships of the individuals.
  std::vector<int> sortedCodes = o.qualCodes;
  std::sort(sortedCodes.begin(), sortedCodes.end());
  std::vector<int> rank(M);  // level index of level m in ascending code order
  // For the codes 5,2,9 the sorted list is 2,5,9 and the ranks are 1,0,2. lower_bound finds the
  // exact place because the codes are distinct.
  for (int m = 0; m < M; ++m)
    rank[m] = static_cast<int>(std::lower_bound(sortedCodes.begin(), sortedCodes.end(), o.qualCodes[m]) -
                               sortedCodes.begin());
  std::vector<int> z(N, K - 1);
  std::vector<std::vector<double>> eta(N, std::vector<double>(K > 1 ? K - 1 : 0, 0.0));
  std::vector<double> row(B);
  for (long long i = 0; i < N; ++i) {
    // One uniform draw replaces the latent values, and the individual's linear predictors stay 0.
    if (!hasDesign) {
      z[i] = static_cast<int>(gsl_rng_uniform_int(rng, K));
      continue;
    }
    std::fill(row.begin(), row.end(), 0.0);
    size_t c = 0;
    row[c++] = 1;
    for (int q = 0; q < o.qual; ++q) {
      // Effect coding over M - 1 columns. With 3 levels, rank 0 gives -1 -1, rank 1 gives 1 0 and
      // rank 2 gives 0 1. Rank 0 has no column of its own, hence the r - 1. With a single level
      // there are no columns and nothing is written.
      const int r = rank[qualLevel[i][q]];
      if (r == 0)
        for (int j = 0; j < M - 1; ++j) row[c + j] = -1;
      else
        row[c + r - 1] = 1;
      // Moves past the whole block in both cases, since the writes above index from c without
      // advancing it.
      c += M - 1;
    }
    for (int q = 0; q < o.quant; ++q) row[c++] = quant[i][q];
    const double x = coord[i][0], y = coord[i][1];
    if (W > 0 && o.nbVarRegr == 1) {
      double pw = 1;
      // pw carries the running power, so the columns are y, y^2 and y^3 as far as W goes.
      for (int e = 1; e <= W; ++e) row[c++] = (pw *= y);
    } else if (W > 0) {
      // Ordered by degree, so that the first 2, 5 or 9 entries, the values W can take here, are
      // exactly the full polynomial of degree 1, 2 or 3. Reordering them would change the model
      // for the lower degrees.
      const double terms[9] = {x, y, x * x, y * y, x * y, x * x * x, y * y * y, x * x * y, x * y * y};
      for (int t = 0; t < W; ++t) row[c++] = terms[t];
    }
    // The search starts from the reference cluster, which wins unless some latent value is above
    // 0. With K = 3, the values -0.4 and 0.7 give cluster 1, while -0.4 and -0.1 leave cluster 2,
    // the reference.
    double best = 0;  // the reference cluster's latent value
    int bestK = K - 1;
    for (int k = 0; k < K - 1; ++k) {
      double s = 0;
      for (int b = 0; b < B; ++b) s += row[b] * beta[k][b];
      // The predictor is stored before the noise is added, so --eta-out gives the mean of the
      // latent value, not the value that decided the cluster.
      eta[i][k] = s;
      const double w = s + gsl_ran_ugaussian(rng);
      if (w > best) {
        best = w;
        bestK = k;
      }
    }
    z[i] = bestK;
  }

  // 5. Reference flags.
  std::vector<int> isRef(rows, 0);
  // Flags individuals in file order until R are marked or none are left; with fewer than R in the
  // reference cluster, all of them are flagged. Dummies keep 0. A value of 0 still writes the
  // column, filled with zeros, whereas -1 writes none.
  if (o.ref > 0) {
    long long left = o.ref;
    for (long long i = 0; i < N && left > 0; ++i)
      if (z[i] == K - 1) {
        isRef[i] = 1;
        --left;
      }
  }

  // 6. Genotypes, allele codes 1..M; dummies from a uniform cluster.
  std::vector<gsl_ran_discrete_t *> table(static_cast<size_t>(K) * L);
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l)
      table[static_cast<size_t>(k) * L + l] = gsl_ran_discrete_preproc(p[k][l].size(), p[k][l].data());
  std::vector<std::vector<int>> geno(rows, std::vector<int>(static_cast<size_t>(A) * L));  // [a*L + l]
  for (long long i = 0; i < rows; ++i) {
    // A dummy's cluster serves only to pick its allele frequencies and is not kept: z and the
    // truth file cover the individuals alone.
    const int k = i < N ? z[i] : static_cast<int>(gsl_rng_uniform_int(rng, K));
    for (int a = 0; a < A; ++a)
      for (int l = 0; l < L; ++l)
        geno[i][static_cast<size_t>(a) * L + l] =
            1 + static_cast<int>(gsl_ran_discrete(rng, table[static_cast<size_t>(k) * L + l]));
  }
  for (gsl_ran_discrete_t *t : table) gsl_ran_discrete_free(t);

  // 7. Recessive alleles.
  std::vector<int> recessive(L, 0);
  // Drawn last from the main generator, so switching --recessive on or off leaves all the earlier
  // values as they were.
  if (o.recessive)
    for (int l = 0; l < L; ++l) recessive[l] = 1 + static_cast<int>(gsl_rng_uniform_int(rng, o.alleles[l]));
  gsl_rng_free(rng);

  // 8. Missing calls, from their own generator (a stream apart from the
  // seed's): the group first (round(share x N) individuals), then each unit
  // of each individual and dummy in file order.
  std::vector<int> inGroup(N, 0);
  long long missingCopies = 0;
  if (o.missing > 0 || o.missingGroup > 0) {
    gsl_rng *mr = gsl_rng_alloc(gsl_rng_mt19937);
    // Derived from the seed alone, so that the same seed repeats the same missing calls. The mask
    // keeps 32 bits, which gives one result whether unsigned long has 32 or 64 bits.
    gsl_rng_set(mr, (o.seed * 2654435761UL + 0x9e3779b9UL) & 0xffffffffUL);
    // Rounded to the nearest whole number, halves upwards: a share of 0.25 of 10 individuals gives
    // 3. As the share is at most 1, the size cannot exceed N.
    const long long groupSize = std::llround(o.missingGroup * static_cast<double>(N));
    std::vector<int> order(N);
    for (long long i = 0; i < N; ++i) order[i] = static_cast<int>(i);
    if (groupSize > 0) gsl_ran_shuffle(mr, order.data(), order.size(), sizeof(int));
    // The first entries of a shuffled list are a random sample without repeats, so exactly
    // groupSize individuals are marked.
    for (long long j = 0; j < groupSize; ++j) inGroup[order[j]] = 1;
    for (long long i = 0; i < rows; ++i) {
      // i < N must be tested first, because inGroup has no entries for the dummies; they always
      // use the general rate.
      const double rate = i < N && inGroup[i] ? o.missingGroupRate : o.missing;
      for (int l = 0; l < L; ++l) {
        // The uniform draw lies in [0, 1), so a rate of 0 never hits and a rate of 1 always does.
        // A genotype takes one draw for all its copies and the other unit one per copy, so
        // changing the unit changes the whole pattern even at an equal rate.
        if (o.missingGenotype) {
          if (gsl_rng_uniform(mr) < rate)
            for (int a = 0; a < A; ++a) geno[i][static_cast<size_t>(a) * L + l] = o.missingCode;
        } else {
          for (int a = 0; a < A; ++a)
            if (gsl_rng_uniform(mr) < rate) geno[i][static_cast<size_t>(a) * L + l] = o.missingCode;
        }
      }
      for (int v : geno[i]) missingCopies += v == o.missingCode;
    }
    gsl_rng_free(mr);
  }

  // Data file.
  {
    OutFile out(o.out);
    FILE *f = out.get();
    for (int r = 0; r < o.extraRows; ++r) {
      // The padding below adds two characters at a time, so a padded line can end one character
      // wider than asked.
      std::string line = "# fenksim header row " + std::to_string(r + 1) + " seed=" + std::to_string(o.seed) +
                         " N=" + std::to_string(N) + " A=" + std::to_string(A) + " L=" + std::to_string(L) +
                         " K=" + std::to_string(K);
      while (static_cast<int>(line.size()) < o.extraRowWidth) line += " .";
      std::fprintf(f, "%s\n", line.c_str());
    }
    if (o.recessive) {
      for (int l = 0; l < L; ++l) std::fprintf(f, l ? " %d" : "%d", recessive[l]);
      std::fputc('\n', f);
    }
    // Writes the columns in front of the genotypes. In the default layout it runs for each of an
    // individual's A rows, which therefore repeat the same values. Each field ends with a blank,
    // so the first allele needs none before it.
    auto lead = [&](long long i) {
      for (int c = 0; c < o.extraCols; ++c) {
        // The first extra column is a label counted from 1, starting again for the dummies: with N
        // = 40, i = 39 gives ind0040 and i = 40 gives dummy0001.
        if (c == 0) std::fprintf(f, i < N ? "ind%04lld " : "dummy%04lld ", (i < N ? i : i - N) + 1);
        else std::fprintf(f, "e%d ", c + 1);
      }
      if (o.ref >= 0) std::fprintf(f, "%d ", isRef[i]);
      for (int q = 0; q < o.qual; ++q) std::fprintf(f, "%d ", o.qualCodes[qualLevel[i][q]]);
      for (int q = 0; q < o.quant; ++q) std::fprintf(f, "%.4f ", quant[i][q]);
      if (o.coords) std::fprintf(f, "%.4f %.4f ", coord[i][0], coord[i][1]);
    };
    for (long long i = 0; i < rows; ++i) {
      if (o.spy) {
        lead(i);
        // Loci are the outer loop here and copies the inner one, the reverse of the order in
        // memory: with A = 2 the row holds both alleles of the first locus, then both of the
        // second.
        for (int l = 0; l < L; ++l)
          for (int a = 0; a < A; ++a)
            std::fprintf(f, (l == 0 && a == 0) ? "%d" : " %d", geno[i][static_cast<size_t>(a) * L + l]);
        std::fputc('\n', f);
      } else {
        for (int a = 0; a < A; ++a) {
          lead(i);
          for (int l = 0; l < L; ++l) std::fprintf(f, l ? " %d" : "%d", geno[i][static_cast<size_t>(a) * L + l]);
          std::fputc('\n', f);
        }
      }
    }
    out.close();
  }
  // True memberships.
  {
    OutFile out(o.truth);
    // Clusters are counted from 0 in memory and from 1 in the file, so the reference cluster
    // appears as K.
    for (long long i = 0; i < N; ++i) std::fprintf(out.get(), "%d\n", z[i] + 1);
    out.close();
  }
  if (!o.betaOut.empty()) {
    OutFile out(o.betaOut);
    for (const auto &bk : beta) {
      // 17 significant digits are enough to read back exactly the same double.
      for (double b : bk) std::fprintf(out.get(), "%.17g\t", b);
      std::fputc('\n', out.get());
    }
    out.close();
  }
  // Written even when no group was asked for; every line is then 0.
  if (!o.missingGroupOut.empty()) {
    OutFile out(o.missingGroupOut);
    for (long long i = 0; i < N; ++i) std::fprintf(out.get(), "%d\n", inGroup[i]);
    out.close();
  }
  if (!o.etaOut.empty()) {
    OutFile out(o.etaOut);
    for (long long i = 0; i < N; ++i) {
      for (int k = 0; k < K - 1; ++k) std::fprintf(out.get(), k ? " %.17g" : "%.17g", eta[i][k]);
      std::fputc('\n', out.get());
    }
    out.close();
  }

  if (!o.quiet) {
    // Counts the individuals only, so the sizes add up to N and leave the dummies out.
    std::vector<long long> count(K, 0);
    for (int k : z) ++count[k];
    std::printf("fenksim: wrote %s (%lld individuals, %lld dummies, ploidy %d, %d loci) and %s; population sizes:",
                o.out.c_str(), N, D, A, L, o.truth.c_str());
    for (int k = 0; k < K; ++k) std::printf(" %lld", count[k]);
    if (o.missing > 0 || o.missingGroup > 0)
      std::printf("; %lld missing allele copies written as %d (fenk -M%d)", missingCopies, o.missingCode,
                  o.missingCode);
    std::printf("\n");
  }
  return 0;
}
