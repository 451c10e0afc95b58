// Each sweep's log-likelihood, summed from the clusters' allele counts,
// against an independent sum over every allele copy of the training rows in
// long double with compensation, in every mode of fenk: a series, split-sample
// and 2-fold validation on individuals and on loci, the recessive row, one
// row per individual, missing copies (-M), ploidy 1 and 3, covariates and K up
// to 12. All the terms have one sign, so the products' roundings bound the
// difference: a few units of the last place of the sum.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "in_process_support.h"
#include "program_support.h"

namespace fs = std::filesystem;
using namespace fenk;

namespace {

struct Seen {
  std::mutex mu;
  int sweeps = 0, wrong = 0;
  double worst = 0;  // the largest relative difference
  std::string first;  // the first sweep out of bounds
} seen;

// The copies' sum, in long double with Neumaier's compensation, over the
// genotypes themselves: no count, no table of the engine's but the logs.
void Check(const SweepLikelihoodView &v) {
  long double sum = 0, comp = 0;
  const GenotypeCodes &codes = *v.codes;
  for (int i = 0; i < codes.Rows(); ++i)
    for (int c = 0; c < codes.Copies(); ++c)
      for (int l = 0; l < codes.Loci(); ++l) {
        const size_t g = static_cast<size_t>(v.offs[l] + codes.Code(i, c, l));
        const long double x = v.logpT[g * static_cast<size_t>(v.K) + static_cast<size_t>(v.z[i])], t = sum + x;
        comp += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
      }
  const double want = static_cast<double>(sum + comp);
  const double rel = want == 0 ? std::fabs(v.lh) : std::fabs(v.lh - want) / std::fabs(want);
  std::lock_guard<std::mutex> lock(seen.mu);
  ++seen.sweeps;
  if (rel > seen.worst) seen.worst = rel;
  if (!(rel <= 4 * DBL_EPSILON) || !(v.lh < 0)) {
    if (seen.wrong++ == 0) {
      std::ostringstream m;
      m.precision(17);
      m << "sweep " << v.sweep << ": " << v.lh << " from the counts, " << want << " over the copies";
      seen.first = m.str();
    }
  }
}

struct Case {
  const char *name;
  const char *sim;   // fenksim's options
  const char *args;  // fenk's, after -F and -o
  int runs;          // runs that the options make
};

const Case kCases[] = {
    {"plain", "--N=30 --L=10 --alleles=4 --K=3", "-N30 -A2 -L10 -D1 -K3 -S30 -B10 -T-1 -X0 -XL0", 1},
    {"K12", "--N=30 --L=10 --alleles=4 --K=3", "-N30 -A2 -L10 -D1 -K12 -S20 -B5 -T-1 -X0 -XL0", 1},
    {"covariates", "--N=30 --L=10 --alleles=4 --K=3 --qual=1 --quant=1 --coords --trend=1",
     "-N30 -A2 -L10 -D1 -K3 -S30 -B10 -BS5 -T1 -X1 -XL1", 1},
    {"series", "--N=30 --L=10 --alleles=4 --K=3", "-N30 -A2 -L10 -D1 -K2 -S20 -B5 -T-1 -X0 -XL0 -g1 -h3", 3},
    {"validation on individuals", "--N=30 --L=10 --alleles=4 --K=3",
     "-N30 -A2 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0 -vind.txt", 1},
    {"2-fold on individuals", "--N=30 --L=10 --alleles=4 --K=3",
     "-N30 -A2 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0 -vind.txt -2fold", 2},
    {"validation on loci", "--N=30 --L=10 --alleles=4 --K=3",
     "-N30 -A2 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0 -vloci.txt", 1},
    {"2-fold on loci with missing copies", "--N=30 --L=10 --alleles=4 --K=3 --missing=0.2",
     "-N30 -A2 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0 -vloci.txt -2fold -M-9", 2},
    {"recessive row", "--N=30 --L=10 --alleles=4 --K=3 --recessive",
     "-N30 -A2 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0 -rcy", 1},
    {"one row per individual, genotypes missing", "--N=30 --L=10 --alleles=4 --K=3 --spy --missing=0.2 "
     "--missing-unit=genotype", "-N30 -A2 -L10 -D1 -K4 -S20 -B5 -T-1 -X0 -XL0 -spy -M-9", 1},
    {"missing copies, K12", "--N=30 --L=10 --alleles=4 --K=3 --missing=0.3",
     "-N30 -A2 -L10 -D1 -K12 -S20 -B5 -T-1 -X0 -XL0 -M-9", 1},
    {"haploid", "--N=30 --A=1 --L=10 --alleles=4 --K=3", "-N30 -A1 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0", 1},
    {"triploid, many alleles", "--N=30 --A=3 --L=10 --alleles=300 --K=3",
     "-N30 -A3 -L10 -D1 -K3 -S20 -B5 -T-1 -X0 -XL0", 1},
};

class CountedLikelihood : public ::testing::TestWithParam<Case> {};

TEST_P(CountedLikelihood, EverySweepIsTheCopiesSum) {
  const Case &c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("fenk_counted_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const program_test::Result sim = program_test::runCommand(
      "cd " + program_test::shellQuote(dir.string()) + " && " FENK_BIN_DIR "/fenksim --quiet --seed=41 --out=data.txt " +
      c.sim);
  ASSERT_EQ(sim.status, 0) << sim.out;
  std::ofstream(dir / "ind.txt") << "Validation on Individuals\nset1: 1 2 3 5 8 13 21 22 23 24 25 26 27 28 29 30\n";
  std::ofstream(dir / "loci.txt") << "Loci\nset1: 1 2 4 6 7 9\n";

  std::vector<std::string> args = {"-Fdata.txt", "-oout/"};
  std::istringstream in(c.args);
  for (std::string w; in >> w;) args.push_back(w);
  {
    std::lock_guard<std::mutex> lock(seen.mu);
    seen.sweeps = seen.wrong = 0;
    seen.worst = 0;
  }
  const in_process::Result r = in_process::RunFenk(dir, args, "11", Check);
  fs::remove_all(dir);

  ASSERT_EQ(r.status, 0) << r.out;
  int sweeps = 0;
  for (std::istringstream a(c.args); a;) {
    std::string w;
    a >> w;
    if (w.rfind("-S", 0) == 0) sweeps = std::atoi(w.c_str() + 2);
  }
  EXPECT_EQ(seen.sweeps, sweeps * c.runs);
  EXPECT_EQ(seen.wrong, 0) << seen.first;
  std::ostringstream m;
  m << c.name << ": largest relative difference " << std::scientific << seen.worst << "\n";
  std::cout << m.str();
}

INSTANTIATE_TEST_SUITE_P(Modes, CountedLikelihood, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           std::string n;
                           for (const char ch : std::string(info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
