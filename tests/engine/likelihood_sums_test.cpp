// The sweeps' log-likelihood sums on each of their three paths, chosen
// outright: every sweep's sum must be the plain loop's to the last bit, while
// the caller reuses its buffers after each sweep (a path that kept pointers
// instead of copies would read the next sweep's values) and carries the
// pending sum along its cluster sums as the sampler does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LikelihoodSums.h"

using namespace fenk;

namespace {

const unsigned kSeed = 20240612;  // printed with every failure

struct Case {
  const char *name;
  LikelihoodPath path;
  int N, AL, K, sweeps;
};

// 40 sweeps outrun the worker's slots (at most eight in flight).
const Case kCases[] = {
    {"InPlace", LikelihoodPath::InPlace, 23, 7, 3, 12},
    {"Carried", LikelihoodPath::Carried, 23, 7, 3, 12},
    {"CarriedManyClusters", LikelihoodPath::Carried, 9, 5, 12, 12},
    {"Worker", LikelihoodPath::Worker, 23, 7, 3, 40},
    {"WorkerOneIndividual", LikelihoodPath::Worker, 1, 3, 2, 40},
};

TEST(LikelihoodSums, EveryPathGivesThePlainSums) {
  for (const Case &c : kCases) {
    std::mt19937 g(kSeed);
    std::uniform_int_distribution<int> cluster(0, c.K - 1);
    std::uniform_real_distribution<double> value(-9.0, 0.0);
    const int Jtot = 4 * c.AL;
    std::uniform_int_distribution<int> allele(0, Jtot - 1);
    std::vector<int> aidx(static_cast<size_t>(c.N) * c.AL);
    for (int &a : aidx) a = allele(g);
    std::vector<int> ids(c.N);
    for (int i = 0; i < c.N; ++i) ids[i] = i;

    std::vector<double> out(c.sweeps, 0.0), plain(c.sweeps, 0.0);
    std::vector<int> z(c.N);                                // reused every sweep
    std::vector<double> logpT(static_cast<size_t>(Jtot) * c.K), lp(static_cast<size_t>(c.N) * c.K);
    {
      LikelihoodSums sums(c.path, c.N, c.AL, c.K, aidx.data(), logpT.size(), out.data());
      EXPECT_EQ(sums.Path(), c.path) << c.name;
      for (int s = 0; s < c.sweeps; ++s) {
        for (int &k : z) k = cluster(g);
        for (double &v : logpT) v = value(g) * (1 + s % 5);
        // The sweep's cluster sums, carrying the previous sweep's total.
        SumIndividuals(aidx.data(), c.AL, ids.data(), ids.size(), logpT.data(), c.K, lp.data(), sums.Pending());
        if (c.path != LikelihoodPath::Carried) {
          EXPECT_EQ(sums.Pending(), nullptr) << c.name;
        }
        for (int i = 0; i < c.N; ++i)
          for (int t = 0; t < c.AL; ++t)
            plain[s] += logpT[static_cast<size_t>(aidx[static_cast<size_t>(i) * c.AL + t]) * c.K + z[i]];
        sums.Add(s, z.data(), logpT.data());
      }
      sums.Finish();
    }
    for (int s = 0; s < c.sweeps; ++s)
      EXPECT_EQ(out[s], plain[s]) << c.name << " sweep " << s << " seed " << kSeed;
  }
}

// The rule that fenk follows: a worker when a thread is to spare.
TEST(LikelihoodSums, PathForTheBudget) {
  EXPECT_EQ(PathFor(ThreadBudget()), LikelihoodPath::Carried);
  EXPECT_EQ(PathFor(ThreadBudget(-2)), LikelihoodPath::Carried);
  EXPECT_EQ(PathFor(ThreadBudget(1)), LikelihoodPath::Worker);
  EXPECT_EQ(PathFor(ThreadBudget(7)), LikelihoodPath::Worker);
}

}  // namespace
