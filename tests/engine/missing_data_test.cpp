// fenk -M as the built program: on data without the value every result file
// (text and chart bytes) is the run's without -M, in each layout and mode;
// on data where a group of individuals misses many calls, the value counted
// as an allele makes a cluster of that group, and -M leaves none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"

namespace fs = std::filesystem;

namespace {

class MissingData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("fenk_missing_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static void Sim(const std::string &args) {
    const program_test::Result r = program_test::runCommand("cd " + program_test::shellQuote(dir.string()) +
                                                            " && " FENK_BIN_DIR "/fenksim --quiet " + args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.out;
  }

  // Every result file's bytes, by name, of one seeded run.
  static std::map<std::string, std::string> Run(const std::string &options) {
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {"-oout"};
    std::istringstream words(options);
    for (std::string w; words >> w;) args.push_back(w);
    const program_test::Result r = program_test::runCommand(
        "{ " + program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", args, "GSL_RNG_SEED=9") +
        " 2>/dev/null; }");
    EXPECT_EQ(r.status, 0) << options << "\n" << r.out;
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(out)) files[e.path().filename().string()] = program_test::readFile(e.path());
    return files;
  }

  // The cluster of highest assignment probability of each individual.
  static std::vector<int> Assigned(const std::string &apFile) {
    std::vector<int> z;
    std::ifstream in(dir / "out" / apFile);
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::istringstream values(line.substr(tab + 1));
      std::vector<double> p;
      for (double v; values >> v;) p.push_back(v);
      p.pop_back();  // the line ends with its cluster number
      z.push_back(static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin()));
    }
    return z;
  }

  static std::vector<int> Column(const std::string &file) {
    std::vector<int> v;
    std::ifstream in(dir / file);
    for (int x; in >> x;) v.push_back(x);
    return v;
  }

  static fs::path dir;
};

fs::path MissingData::dir;

// Adjusted Rand index of two labellings of the same individuals.
double AdjustedRand(const std::vector<int> &a, const std::vector<int> &b) {
  std::map<std::pair<int, int>, double> both;
  std::map<int, double> ra, rb;
  for (size_t i = 0; i < a.size(); ++i) {
    ++both[{a[i], b[i]}];
    ++ra[a[i]];
    ++rb[b[i]];
  }
  auto pairs = [](double n) { return n * (n - 1) / 2; };
  double s = 0, sa = 0, sb = 0;
  for (const auto &e : both) s += pairs(e.second);
  for (const auto &e : ra) sa += pairs(e.second);
  for (const auto &e : rb) sb += pairs(e.second);
  const double expected = sa * sb / pairs(static_cast<double>(a.size())), top = (sa + sb) / 2;
  return top == expected ? 1.0 : (s - expected) / (top - expected);
}

TEST_F(MissingData, WithoutTheValueInTheDataEveryResultFileIsTheRunsWithoutM) {
  Sim("--seed=51 --N=60 --L=10 --K=3 --alleles=2,3,5,2,3,5,2,3,5,2 --out=plain.txt");
  Sim("--seed=52 --N=60 --L=10 --K=3 --alleles=3 --spy --out=spy.txt");
  Sim("--seed=53 --N=60 --L=10 --K=3 --alleles=3 --qual=1 --quant=1 --coords --trend=1 --out=cov.txt");
  Sim("--seed=54 --N=60 --L=10 --K=3 --alleles=3 --recessive --out=rec.txt");
  std::string ind = "Validation on Individuals\nset1:";
  for (int i = 1; i <= 40; ++i) ind += " " + std::to_string(i);
  std::ofstream(dir / "ind.txt") << ind << "\n";
  std::ofstream(dir / "loci.txt") << "Loci\nset1: 1 2 4 6 7 9\n";
  const struct {
    const char *name, *options;
  } modes[] = {
      {"plain", "-Fplain.txt -N60 -A2 -L10 -K3 -D1 -S40 -B10 -T-1 -X0 -XL0"},
      {"one row per individual", "-Fspy.txt -N60 -A2 -L10 -K3 -D1 -S40 -B10 -T-1 -X0 -XL0 -spy"},
      {"split-sample validation", "-Fcov.txt -N60 -A2 -L10 -K3 -D1 -S40 -B10 -BS5 -T1 -X1 -XL1 -vind.txt"},
      {"2-fold validation on loci", "-Fplain.txt -N60 -A2 -L10 -K2 -D1 -S30 -B10 -T-1 -X0 -XL0 -vloci.txt -2fold"},
      {"recessive row, a series", "-Frec.txt -N60 -A2 -L10 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0 -rcy -g1 -h2"},
  };
  for (const auto &m : modes) {
    const auto without = Run(m.options);
    ASSERT_GT(without.size(), 3u) << m.name << ": no results written";
    // The usual code, and one that sorts below every allele.
    for (const char *value : {"-M-9", "-M0"}) {
      const auto with = Run(std::string(m.options) + " " + value);
      EXPECT_EQ(with.size(), without.size()) << m.name << " " << value;
      for (const auto &[name, bytes] : without) {
        const auto it = with.find(name);
        EXPECT_TRUE(it != with.end() && it->second == bytes) << m.name << " " << value << ": " << name << " differs";
      }
    }
  }
}

// Three populations; a fifth of the individuals miss half their calls, the
// rest 2%. Counted as an allele, the missing code makes a cluster of that
// group (two true populations merged beside it); left out, the clusters are
// the true ones.
TEST_F(MissingData, AGroupMissingManyCallsMakesAClusterOnlyWithoutM) {
  for (const int seed : {21, 23}) {
    SCOPED_TRACE("fenksim seed " + std::to_string(seed));
    Sim("--seed=" + std::to_string(seed) +
        " --N=150 --L=30 --alleles=4 --K=3 --missing=0.02 --missing-group=0.2 --missing-group-rate=0.5"
        " --missing-group-out=group.txt --out=group_data.txt");
    const std::vector<int> truth = Column("group_data_truth.txt"), group = Column("group.txt");
    ASSERT_EQ(truth.size(), 150u);
    // The share of the group among the members of the most group-made cluster of 10 or more.
    auto groupShare = [&](const std::vector<int> &z) {
      double best = 0;
      for (int k = 0; k < 3; ++k) {
        int n = 0, g = 0;
        for (size_t i = 0; i < z.size(); ++i)
          if (z[i] == k) {
            ++n;
            g += group[i];
          }
        if (n >= 10) best = std::max(best, static_cast<double>(g) / n);
      }
      return best;
    };
    for (const bool leaveOut : {false, true}) {
      SCOPED_TRACE(leaveOut ? "-M-9" : "without -M");
      Run(std::string("-Fgroup_data.txt -N150 -A2 -L30 -K3 -D1 -S400 -B100 -T-1 -X0 -XL0") +
          (leaveOut ? " -M-9" : ""));
      const std::vector<int> z = Assigned("group_data.txtAP.txt");
      ASSERT_EQ(z.size(), truth.size());
      if (leaveOut) {
        EXPECT_LT(groupShare(z), 0.5);
        EXPECT_GT(AdjustedRand(z, truth), 0.9);
      } else {
        EXPECT_GT(groupShare(z), 0.9);
        EXPECT_LT(AdjustedRand(z, truth), 0.8);
      }
    }
  }
}

}  // namespace
