// The run's threads and the sweeps' log-likelihood sums taken on them: every
// piece of a split must be done exactly once, and every sweep's sum must be
// the plain loop's to the last bit on any number of threads, whether its
// batch is summed on the caller's thread or in slices beside it, while the
// caller reuses its buffers after each sweep (sums that kept pointers
// instead of copies would read the next sweep's values).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "LikelihoodSums.h"
#include "WorkPool.h"

using namespace fenk;

namespace {

const unsigned kSeed = 20240612;  // printed with every failure

TEST(WorkPool, EveryIndexOfASplitOnceAndSlicesInTheirOrder) {
  for (const int threads : {0, 1, 5})
    for (const double minSplit : {1.0, kMinSplitTerms}) {
      WorkPool pool(ThreadBudget(threads), minSplit);
      for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1000}}) {
        std::vector<std::atomic<int>> seen(n);
        for (auto &v : seen) v = 0;
        pool.For(n, 1e9, [&](size_t b, size_t e) {
          EXPECT_LE(b, e);
          for (size_t i = b; i < e; ++i) ++seen[i];
        });
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << threads << " threads, n=" << n << " i=" << i;
      }
      // Three jobs of five slices each, beside splits: a job's slices run one
      // after the other, in order.
      std::mutex mu;
      std::vector<std::vector<int>> order(3);
      for (int j = 0; j < 3; ++j) {
        auto step = std::make_shared<int>(0);
        pool.Post([&, j, step] {
          std::lock_guard<std::mutex> lock(mu);
          order[j].push_back((*step)++);
          return *step == 5;
        });
      }
      pool.For(64, 1e9, [](size_t, size_t) {});
      pool.Drain();
      for (int j = 0; j < 3; ++j) EXPECT_EQ(order[j], (std::vector<int>{0, 1, 2, 3, 4})) << threads << " threads";
    }
}

struct Case {
  const char *name;
  int threads;
  double minSplit;  // 1: every batch in slices beside the caller
  int N, A, L, K, sweeps;
};

// 60 sweeps outrun the batches in flight; one individual and many clusters
// take the other kernels' shapes.
const Case kCases[] = {
    {"CallersThread", 0, kMinSplitTerms, 23, 2, 5, 3, 60},
    {"CallersThreadSplitEverything", 0, 1, 23, 2, 5, 3, 20},
    {"ThreadsBelowTheThreshold", 3, kMinSplitTerms, 23, 2, 5, 3, 20},
    {"ThreadsInSlices", 3, 1, 23, 2, 5, 3, 60},
    {"OneIndividualInSlices", 2, 1, 1, 2, 3, 2, 40},
    {"ManyClustersInSlices", 7, 1, 9, 1, 5, 12, 30},
};

TEST(LikelihoodSums, EverySweepsSumIsThePlainLoop) {
  for (const Case &c : kCases) {
    std::mt19937 g(kSeed);
    std::vector<int> offs;
    int Jtot = 0;
    for (int l = 0; l < c.L; ++l) {
      offs.push_back(Jtot);
      Jtot += 2 + l % 3;
    }
    GenotypeCodes codes;
    codes.Reset(c.N, c.A, c.L);
    std::vector<int> aidx;
    for (int i = 0; i < c.N; ++i)
      for (int a = 0; a < c.A; ++a)
        for (int l = 0; l < c.L; ++l) {
          const int code = static_cast<int>(g() % (2 + l % 3));
          codes.Set(i, a, l, code);
          aidx.push_back(offs[l] + code);
        }
    std::uniform_real_distribution<double> value(-9.0, 0.0);
    const int AL = c.A * c.L;
    std::vector<double> out(c.sweeps, 0.0), plain(c.sweeps, 0.0);
    std::vector<int> z(c.N);  // reused every sweep
    std::vector<double> logpT(static_cast<size_t>(Jtot) * c.K);
    {
      WorkPool pool(ThreadBudget(c.threads), c.minSplit);
      LikelihoodSums sums(pool, codes, offs.data(), c.K, logpT.size(), out.data());
      for (int s = 0; s < c.sweeps; ++s) {
        for (int &k : z) k = static_cast<int>(g() % c.K);
        for (double &v : logpT) v = value(g) * (1 + s % 5);
        for (int i = 0; i < c.N; ++i)
          for (int t = 0; t < AL; ++t)
            plain[s] += logpT[static_cast<size_t>(aidx[static_cast<size_t>(i) * AL + t]) * c.K + z[i]];
        sums.Add(s, z.data(), logpT.data());
      }
      sums.Finish();
    }
    for (int s = 0; s < c.sweeps; ++s)
      EXPECT_EQ(out[s], plain[s]) << c.name << " sweep " << s << " seed " << kSeed;
  }
}

}  // namespace
