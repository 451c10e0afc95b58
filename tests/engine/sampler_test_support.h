// Shared helpers of the sampler tests: a small seeded data-file generator with
// well-separated populations, run options, a runner that calls the sampler
// in-process with a fixed generator seed, and file readers.
#ifndef FENK_TESTS_SAMPLER_TEST_SUPPORT_H
#define FENK_TESTS_SAMPLER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineExit.h"
#include "RNGUtilities.h"
#include "RunCriteria.h"
#include "RunOptions.h"
#include "Sampler.h"
#include "TrainingConfig.h"
#include "result_check.h"

namespace sampler_test {

using namespace fenk;

using result_check::IsComplete;

struct SimSetup {
  int N = 60;
  int A = 2;
  int L = 20;
  int alleles = 9;       // allele codes alleleBase + 1 .. alleleBase + alleles
  int alleleBase = 100;  // non-consecutive codes are fine for the engine
  int K = 3;             // true populations
  double purity = 0.9;   // probability that a copy comes from the population's own alleles
  int nQual = 0;
  int qualLevels = 3;
  bool qualFromPop = false;  // qualitative code = population + 1
  int nQuant = 0;
  double quantEffect = 0;  // K = 2: population 0 when effect * x + N(0,1) > 0
  bool coords = false;     // write x y (uniform on [0, 1])
  bool ref = false;        // reference column: the first individual of population K-1 flagged
  unsigned seed = 7;
  // Missing copies (fenk -M with missingCode): each copy with this
  // probability, drawn from a generator of their own so that the other
  // values stay those of the same setup without them; with wholeLociMissing,
  // every copy of the first and the last locus too.
  double missing = 0;
  int missingCode = -9;
  bool wholeLociMissing = false;
};

struct SimData {
  std::vector<int> pop;                 // true population of each individual
  std::vector<std::vector<int>> qual;   // codes
  std::vector<std::vector<double>> quant;
};

inline SimData WriteSim(const std::string &path, const SimSetup &s) {
  std::mt19937 gen(s.seed);
  std::uniform_real_distribution<double> unif(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  SimData d;
  d.pop.resize(s.N);
  d.qual.assign(s.N, std::vector<int>(s.nQual, 1));
  d.quant.assign(s.N, std::vector<double>(s.nQuant, 0.0));
  for (int i = 0; i < s.N; ++i) {
    for (int q = 0; q < s.nQuant; ++q) d.quant[i][q] = std::round((2 * unif(gen) - 1) * 1e4) / 1e4;
    if (s.nQuant > 0 && s.quantEffect != 0 && s.K == 2)
      d.pop[i] = s.quantEffect * d.quant[i][0] + gauss(gen) > 0 ? 0 : 1;
    else
      d.pop[i] = i % s.K;
    for (int q = 0; q < s.nQual; ++q)
      d.qual[i][q] = s.qualFromPop ? d.pop[i] + 1 : 1 + static_cast<int>(unif(gen) * s.qualLevels);
  }
  const int own = std::max(1, s.alleles / s.K);
  std::mt19937 missGen(s.seed ^ 0x5a5a5a5au);
  std::ofstream f(path);
  bool flagged = false;
  for (int i = 0; i < s.N; ++i) {
    std::vector<std::vector<int>> g(s.A, std::vector<int>(s.L));
    for (int c = 0; c < s.A; ++c)
      for (int l = 0; l < s.L; ++l) {
        int a;
        if (unif(gen) < s.purity)
          a = (d.pop[i] * own + static_cast<int>(unif(gen) * own)) % s.alleles;
        else
          a = static_cast<int>(unif(gen) * s.alleles);
        g[c][l] = s.alleleBase + 1 + a;
      }
    if (s.missing > 0 || s.wholeLociMissing)
      for (int c = 0; c < s.A; ++c)
        for (int l = 0; l < s.L; ++l)
          if ((s.wholeLociMissing && (l == 0 || l == s.L - 1)) || unif(missGen) < s.missing) g[c][l] = s.missingCode;
    const double x = std::round(unif(gen) * 1e4) / 1e4, y = std::round(unif(gen) * 1e4) / 1e4;
    int isRef = 0;
    if (s.ref && !flagged && d.pop[i] == s.K - 1) {
      isRef = 1;
      flagged = true;
    }
    for (int c = 0; c < s.A; ++c) {
      if (s.ref) f << isRef << ' ';
      for (int q = 0; q < s.nQual; ++q) f << d.qual[i][q] << ' ';
      for (int q = 0; q < s.nQuant; ++q) f << d.quant[i][q] << ' ';
      if (s.coords) f << x << ' ' << y << ' ';
      for (int l = 0; l < s.L; ++l) f << g[c][l] << (l + 1 < s.L ? ' ' : '\n');
    }
  }
  return d;
}

inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/fenk_sampler_XXXXXX";
  const char *p = mkdtemp(tmpl);
  if (!p) throw std::runtime_error("mkdtemp failed");
  return p;
}

inline void RemoveDir(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") std::remove((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

inline std::vector<std::string> ListDir(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Width and height of a PNG file from its header, {0, 0} when it is no PNG.
inline std::pair<uint32_t, uint32_t> PngSize(const std::string &path) {
  const std::string b = ReadFile(path);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t o) {
    return (uint32_t(uint8_t(b[o])) << 24) | (uint32_t(uint8_t(b[o + 1])) << 16) |
           (uint32_t(uint8_t(b[o + 2])) << 8) | uint32_t(uint8_t(b[o + 3]));
  };
  return {be(16), be(20)};
}

// Membership rows "000001:\t v v ... \t1" of a membership file or block.
inline std::vector<std::vector<double>> MembershipRows(const std::vector<std::string> &lines, size_t from,
                                                       size_t count) {
  std::vector<std::vector<double>> rows;
  for (size_t r = from; r < from + count && r < lines.size(); ++r) {
    const std::string &line = lines[r];
    const size_t colon = line.find(":\t");
    std::vector<double> v;
    if (colon == std::string::npos) {
      rows.push_back(v);
      continue;
    }
    std::string body = line.substr(colon + 2);
    const size_t lastTab = body.rfind('\t');
    std::istringstream in(body.substr(0, lastTab));
    double x;
    while (in >> x) v.push_back(x);
    rows.push_back(v);
  }
  return rows;
}

inline std::vector<double> ReadNumbers(const std::string &path) {
  std::vector<double> v;
  std::ifstream f(path);
  double x;
  while (f >> x) v.push_back(x);
  return v;
}

struct SamplerRun {
  std::string dir;
  std::string data;    // data file name inside dir
  RunOptions opts;
  CRunCriteria rc;
  std::string row;     // the criteria row written by the run (after the RUN cell)
  bool completed = false;
  std::string out;     // what the run printed on standard output
  ThreadBudget threads = ThreadBudget::FromAffinity();  // as fenk makes it
  double minSplit = kMinSplitTerms;                      // as fenk splits
  std::string prefix() const { return opts.FOFN; }
  std::string file(const std::string &suffix) const { return opts.FOFN + suffix; }
};

inline RunOptions BaseOptions(const std::string &dir, const std::string &data, const SimSetup &s, int K,
                              int sweeps, int burnIn) {
  RunOptions o;
  o.F = data;
  o.N = s.N;
  o.A = s.A;
  o.L = s.L;
  o.K = K;
  o.lambda = 1.0;
  o.TotalSweep = sweeps;
  o.BurnIn = burnIn;
  o.trendDegree = s.coords ? 1 : -1;
  o.nbQuantVar = s.nQuant;
  o.nbQualVar = s.nQual;
  o.bbase = s.ref;
  o.FoI = dir;
  o.FoO = dir;
  o.FIFN = dir + "/" + data;
  o.FOFN = dir + "/" + data;
  if (s.missing > 0 || s.wholeLociMissing) {
    o.bMissing = true;
    o.missingValue = s.missingCode;
  }
  return o;
}

// Runs the sampler with a fixed seed (the first run of a fresh counter), its
// standard output captured, the criteria row read back.
inline void Execute(SamplerRun &r, bool bFIT = false, bool bValOnIndiv = false,
                    const CTrainingConfig &config = CTrainingConfig(), unsigned long seed = 12345) {
  setenv("GSL_RNG_SEED", std::to_string(seed).c_str(), 1);
  ResetRNGRunCounter();
  const std::string critPath = r.dir + "/criteria.txt";
  {
    std::ofstream crit(critPath, std::ios::out | std::ios::trunc);
    std::streambuf *old = std::cout.rdbuf();
    std::ostringstream captured;
    std::cout.rdbuf(captured.rdbuf());
    try {
      std::string whyAbandoned;
      r.completed = RunSampler(r.opts, crit, r.rc, bFIT, bValOnIndiv, config, r.threads, whyAbandoned, r.minSplit);
      std::cout << whyAbandoned;  // printed there by the command line
    } catch (const EngineExit &e) {
      // What the command line prints where it catches the failure.
      PrintMessage(e, std::cout, std::cerr);
      std::cout.rdbuf(old);
      r.out = captured.str();
      throw;
    } catch (...) {
      std::cout.rdbuf(old);
      r.out = captured.str();
      throw;
    }
    std::cout.rdbuf(old);
    r.out = captured.str();
    std::cout.flags(std::ios_base::fmtflags(std::ios_base::dec | std::ios_base::skipws));
    std::cout.precision(6);
  }
  r.row = ReadFile(critPath);
  unsetenv("GSL_RNG_SEED");
}

}  // namespace sampler_test

#endif
