// Every instruction-set path of the sweeps' sums gives the scalar kernel's
// bits: the sums directly, on seeded data of 2, 3, 5, 300 and 65,536 alleles
// (one- and two-byte codes) for K from 1 to 12 and row counts that fill and
// do not fill the vector lanes, with and without missing copies (a number
// one past the alleles that reads a log of 0); and whole runs of fenk forced
// onto each path
// with FENK_KERNELS, whose every output (text and chart bytes, standard
// output) must be the scalar run's, in each mode of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "GenotypeCodes.h"
#include "KernelPath.h"
#include "SamplerKernels.h"
#include "program_support.h"

namespace fs = std::filesystem;
using namespace fenk;

namespace {

const unsigned kSeed = 20240701;  // printed with every failure
const KernelPath kPaths[] = {KernelPath::kScalar, KernelPath::kAvx2, KernelPath::kAvx512};

// Seeded genotypes whose locus l has alleles[l % alleles.size()] alleles,
// every code drawn (the largest included, so two-byte codes reach 65535),
// and log-frequencies of varied magnitudes with some zeros of both signs.
// With `missing`, every other locus also numbers missing copies (about one
// in six of its copies, whole rows of them in places) one past its alleles,
// laid out as the sampler does: an entry of log 0 after the alleles.
struct Data {
  int N, A, L, K, Jtot = 0;
  std::vector<int> offs, J;
  std::vector<bool> miss;  // the loci that number missing copies
  GenotypeCodes codes;
  std::vector<double> logpT;

  Data(int N_, int A_, int L_, int K_, const std::vector<int> &alleles, unsigned seed, bool missing = false)
      : N(N_), A(A_), L(L_), K(K_) {
    std::mt19937 g(seed);
    J.resize(L);
    miss.resize(L);
    std::vector<bool> wide(L);
    for (int l = 0; l < L; ++l) {
      J[l] = alleles[l % alleles.size()];
      miss[l] = missing && l % 2 == 1 && J[l] < 65536;
      wide[l] = J[l] + (miss[l] ? 1 : 0) > 256;
      offs.push_back(Jtot);
      Jtot += J[l] + (miss[l] ? 1 : 0);
    }
    codes.Reset(N, A, wide);
    for (int l = 0; l < L; ++l)
      if (miss[l]) codes.SetMissing(l);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < L; ++l) {
          int code = (i + c) % 5 == 0 ? J[l] - 1 : static_cast<int>(g() % J[l]);
          if (miss[l] && (g() % 6 == 0 || i % 7 == 3)) code = J[l];
          codes.Set(i, c, l, code);
        }
    std::uniform_real_distribution<double> mag(-12.0, 0.0);
    logpT.resize(static_cast<size_t>(Jtot) * K);
    for (double &v : logpT) {
      const unsigned r = g() % 16;
      v = r == 0 ? 0.0 : r == 1 ? -0.0 : mag(g) * std::pow(10.0, mag(g) / 4);
    }
    for (int l = 0; l < L; ++l)
      if (miss[l])
        for (int k = 0; k < K; ++k) logpT[static_cast<size_t>(offs[l] + J[l]) * K + k] = 0.0;
  }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Label(KernelPath p, const std::vector<int> &alleles, int K, int n) {
  std::string s = std::string(KernelPathName(p)) + " alleles=";
  for (int a : alleles) s += std::to_string(a) + ",";
  return s + " K=" + std::to_string(K) + " rows=" + std::to_string(n) + " seed=" + std::to_string(kSeed);
}

// Restores the process's own path after a test that forces others.
struct PathGuard {
  KernelPath saved = ActiveKernelPath();
  ~PathGuard() { SetKernelPathForTest(saved); }
};

// Each row of the table is one locus pattern; every path, every K from 1 to
// 12 and row counts of 4 (one partial tile), 8, 13 and 19 (two tiles and a
// partial one) against the scalar kernel; and 1,100 moves, rows repeated, a
// few pairs of clusters among them, so that tiles of 8, 16 and 32 moves of
// one pair, the tiles of a pair's last few, the mixed tiles of the rest and a
// second window of moves run.
TEST(KernelPaths, SumsAreTheScalarKernelsBits) {
  const std::vector<std::vector<int>> patterns = {{2}, {3}, {5}, {300}, {2, 3, 5, 300, 2}, {2, 65536, 3}, {256}};
  PathGuard guard;
  for (const bool missing : {false, true})
  for (const auto &alleles : patterns)
    for (int K = 1; K <= 12; ++K) {
      // 256 alleles and a missing copy's number need two bytes.
      if (alleles.size() == 1 && alleles[0] == 256 && !missing) continue;
      SCOPED_TRACE(missing ? "missing copies" : "every copy present");
      const int N = 23, L = alleles.back() == 3 ? 4 : 70;  // the 65,536-allele table stays small in K x L
      const Data d(N, 2, L, K, alleles, kSeed + 97 * K + static_cast<unsigned>(alleles.size()), missing);
      for (const int n : {4, 8, 13, 19, 1100}) {
        // Rows skipped and reordered as the sampler's lists of moves are.
        std::vector<int> rows, kNew, kOld;
        for (int j = 0; j < n; ++j) {
          rows.push_back(((N - 1 - 3 * j) % N + N) % N);
          kOld.push_back(j % K);
          kNew.push_back((j * 5 + 1) % K);
        }
        std::vector<double> sumsRef(static_cast<size_t>(N) * K, -1.0), ratiosRef(n, -1.0);
        SumIndividualsScalar(d.codes, d.offs.data(), rows.data(), rows.size(), d.logpT.data(), K, sumsRef.data());
        LogRatiosScalar(d.codes, d.offs.data(), rows.data(), kNew.data(), kOld.data(), rows.size(), K,
                        d.logpT.data(), ratiosRef.data());
        for (const KernelPath p : kPaths) {
          if (!SetKernelPathForTest(p)) continue;  // not on this processor
          std::vector<double> sums(sumsRef.size(), -1.0), ratios(n, -1.0);
          SumIndividuals(d.codes, d.offs.data(), rows.data(), rows.size(), d.logpT.data(), K, sums.data());
          LogRatios(d.codes, d.offs.data(), rows.data(), kNew.data(), kOld.data(), rows.size(), K,
                    d.logpT.data(), ratios.data());
          for (size_t q = 0; q < sums.size(); ++q)
            ASSERT_TRUE(SameBits(sums[q], sumsRef[q]))
                << Label(p, alleles, K, n) << " sum " << q << ": " << sums[q] << " vs " << sumsRef[q];
          for (int j = 0; j < n; ++j)
            ASSERT_TRUE(SameBits(ratios[j], ratiosRef[j]))
                << Label(p, alleles, K, n) << " move " << j << ": " << ratios[j] << " vs " << ratiosRef[j];
        }
        // The reference itself: a plain loop over the present copies alone.
        if (!missing) continue;
        for (const int i : rows)
          for (int k = 0; k < K; ++k) {
            double plain = 0;
            for (int c = 0; c < 2; ++c)
              for (int l = 0; l < L; ++l) {
                const int code = d.codes.Code(i, c, l);
                if (d.miss[l] && code == d.J[l]) continue;
                plain += d.logpT[static_cast<size_t>(d.offs[l] + code) * K + k];
              }
            ASSERT_TRUE(SameBits(sumsRef[static_cast<size_t>(i) * K + k], plain))
                << Label(KernelPath::kScalar, alleles, K, n) << " row " << i << " cluster " << k;
          }
      }
    }
}

// A path the processor lacks is refused, and the names are the ones
// FENK_KERNELS takes.
TEST(KernelPaths, PathsAndTheirNames) {
  EXPECT_TRUE(KernelPathSupported(KernelPath::kScalar));
  EXPECT_STREQ(KernelPathName(KernelPath::kScalar), "scalar");
  EXPECT_STREQ(KernelPathName(KernelPath::kAvx2), "avx2");
  EXPECT_STREQ(KernelPathName(KernelPath::kAvx512), "avx512");
  PathGuard guard;
  for (const KernelPath p : kPaths) EXPECT_EQ(SetKernelPathForTest(p), KernelPathSupported(p)) << KernelPathName(p);
}

// Whole runs: the data sets are big enough for several tiles of rows, and
// one has loci wide enough (over 256 alleles seen) for two-byte codes.
class KernelPathRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("fenk_kernel_paths_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string in = "cd " + program_test::shellQuote(dir.string()) + " && " FENK_BIN_DIR "/fenksim --quiet ";
    for (const char *cmd :
         {"--seed=41 --N=70 --L=12 --K=3 --alleles=2,3,5,2,3,5,2,3,5,2,3,5 --out=plain.txt",
          "--seed=42 --N=70 --L=12 --K=3 --alleles=2 --qual=1 --quant=1 --coords --trend=1 --out=cov.txt",
          "--seed=43 --N=160 --L=5 --K=2 --alleles=2,300,3,400,5 --out=wide.txt",
          "--seed=44 --N=70 --L=12 --K=3 --alleles=2 --recessive --out=rec.txt",
          "--seed=45 --N=70 --L=12 --K=3 --alleles=3 --spy --out=spy.txt",
          "--seed=46 --N=70 --L=12 --K=3 --alleles=2,3,5,2,3,5,2,3,5,2,3,5 --missing=0.1 --missing-group=0.2"
          " --missing-group-rate=0.6 --out=miss.txt",
          "--seed=47 --N=70 --L=12 --K=3 --alleles=3 --spy --missing=0.1 --missing-unit=genotype --out=missspy.txt",
          "--seed=48 --N=160 --L=5 --K=2 --alleles=2,300,3,400,256 --missing=0.15 --out=misswide.txt",
          "--seed=49 --N=70 --L=12 --K=3 --alleles=2 --recessive --missing=0.1 --out=missrec.txt"}) {
      const program_test::Result r = program_test::runCommand(in + cmd);
      ASSERT_EQ(r.status, 0) << cmd << "\n" << r.out;
    }
    std::string ind = "Validation on Individuals\nset1:";
    for (int i = 1; i <= 50; ++i) ind += " " + std::to_string(i);
    std::ofstream(dir / "ind.txt") << ind << "\n";
    std::ofstream(dir / "loci.txt") << "Loci\nset1: 1 2 4 6 7 9 11\n";
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // Every output file's bytes and standard output (without its timing
  // line), by name, of one run on `path`.
  static std::map<std::string, std::string> Run(const std::string &options, const char *path) {
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {"-oout"};
    std::istringstream words(options);
    for (std::string w; words >> w;) args.push_back(w);
    const program_test::Result r = program_test::runCommand(
        "{ " +
        program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", args,
                                  std::string("GSL_RNG_SEED=9 FENK_KERNELS=") + path) +
        " 2>/dev/null; }");
    EXPECT_EQ(r.status, 0) << options << " on " << path << "\n" << r.out;
    std::map<std::string, std::string> files;
    std::string stdoutText;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("This run takes ", 0) != 0) stdoutText += line + "\n";
    files["stdout"] = stdoutText;
    for (const auto &e : fs::directory_iterator(out)) files[e.path().filename().string()] = program_test::readFile(e.path());
    return files;
  }

  static fs::path dir;
};

fs::path KernelPathRuns::dir;

TEST_F(KernelPathRuns, EveryModeWritesTheScalarRunsBytesOnEveryPath) {
  const struct {
    const char *name, *options;
  } modes[] = {
      {"no covariates", "-Fplain.txt -N70 -A2 -L12 -K3 -D1 -S40 -B10 -T-1 -X0 -XL0"},
      {"covariates", "-Fcov.txt -N70 -A2 -L12 -K4 -D1 -S40 -B20 -BS6 -T1 -X1 -XL1"},
      {"K 12", "-Fplain.txt -N70 -A2 -L12 -K12 -D1 -S30 -B10 -T-1 -X0 -XL0"},
      {"two-byte codes", "-Fwide.txt -N160 -A2 -L5 -K2 -D1 -S30 -B10 -T-1 -X0 -XL0"},
      {"split-sample validation", "-Fcov.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -BS5 -T1 -X1 -XL1 -vind.txt"},
      {"2-fold validation", "-Fplain.txt -N70 -A2 -L12 -K2 -D1 -S30 -B10 -T-1 -X0 -XL0 -vloci.txt -2fold"},
      {"series", "-Fplain.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -g1 -h2"},
      {"recessive row", "-Frec.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -rcy"},
      {"one row per individual", "-Fspy.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -spy"},
      {"missing calls", "-Fmiss.txt -N70 -A2 -L12 -K3 -D1 -S40 -B10 -T-1 -X0 -XL0 -M-9"},
      {"missing calls, validation", "-Fmiss.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -vind.txt -M-9"},
      {"missing calls, 2-fold", "-Fmiss.txt -N70 -A2 -L12 -K2 -D1 -S30 -B10 -T-1 -X0 -XL0 -vloci.txt -2fold -M-9"},
      {"missing genotypes, one row per individual",
       "-Fmissspy.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -spy -M-9"},
      {"missing calls, two-byte codes", "-Fmisswide.txt -N160 -A2 -L5 -K2 -D1 -S30 -B10 -T-1 -X0 -XL0 -M-9"},
      {"missing calls, recessive row, series",
       "-Fmissrec.txt -N70 -A2 -L12 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -rcy -g1 -h2 -M-9"},
  };
  for (const auto &m : modes) {
    const auto scalar = Run(m.options, "scalar");
    ASSERT_GT(scalar.size(), 2u) << m.name << ": no results written";
    for (const char *path : {"avx2", "avx512"}) {
      const auto got = Run(m.options, path);
      EXPECT_EQ(got.size(), scalar.size()) << m.name << " on " << path;
      for (const auto &[name, bytes] : scalar) {
        const auto it = got.find(name);
        EXPECT_TRUE(it != got.end() && it->second == bytes) << m.name << " on " << path << ": " << name << " differs";
      }
    }
  }
}

}  // namespace
