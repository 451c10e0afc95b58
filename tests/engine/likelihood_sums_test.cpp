// The run's threads and the sweeps' log-likelihood sums taken on them: every
// piece of a split must be done exactly once, and every sweep's sum must be
// the plain loop's to the last bit on any number of threads, whether its
// batch is summed on the caller's thread or in slices beside it, while the
// caller reuses its buffers after each sweep (sums that kept pointers
// instead of copies would read the next sweep's values). Failures: an
// exception in a chunk or a slice comes back to the caller, a copy that
// cannot be made leaves every batch whole, and memory that runs out during a
// run's sweeps ends it with the memory message.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LikelihoodSums.h"
#include "WorkPool.h"
#include "fenk.h"
#include "in_process_support.h"
#include "sampler_test_support.h"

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
    // Tables too big to interleave (about 4 MB a sweep): each sweep's apart.
    {"LargeTablesApart", 0, kMinSplitTerms, 3, 1, 90000, 2, 10},
    {"LargeTablesApartInSlices", 3, 1, 3, 1, 90000, 2, 10},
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

// A chunk or a slice that threw used to end the process in std::terminate on
// a worker, or to leave the pool pointing at the caller's dead lambda. Now
// the first exception reaches the caller once every chunk has ended, and the
// pool goes on working.
TEST(WorkPool, AChunksOrASlicesExceptionIsRethrownOnTheCallerAndThePoolGoesOn) {
  for (const int threads : {0, 1, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkPool pool(ThreadBudget(threads), 1);
    for (const size_t bad : {size_t{0}, size_t{37}, size_t{999}}) {
      std::atomic<int> started{0}, ended{0};
      try {
        pool.For(1000, 1e9, [&](size_t b, size_t e) {
          ++started;
          const bool throws = b <= bad && bad < e;
          ++ended;
          if (throws) throw std::runtime_error("chunk " + std::to_string(bad));
        });
        ADD_FAILURE() << "nothing thrown";
      } catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), "chunk " + std::to_string(bad));
        EXPECT_EQ(started.load(), ended.load());  // no chunk still runs
      }
    }
    // A job whose second slice runs out of memory; another one beside it.
    int calls = 0;
    std::atomic<int> other{0};
    pool.Post([&calls] {
      if (++calls == 2) throw std::bad_alloc();
      return false;
    });
    pool.Post([&other] { return ++other == 3; });
    EXPECT_THROW(pool.Drain(), std::bad_alloc);
    EXPECT_EQ(calls, 2);  // the job that threw is dropped
    pool.Drain();
    EXPECT_EQ(other.load(), 3);
    // Usable afterwards, and nothing is thrown twice.
    std::vector<std::atomic<int>> seen(500);
    for (auto &v : seen) v = 0;
    pool.For(seen.size(), 1e9, [&](size_t b, size_t e) {
      for (size_t i = b; i < e; ++i) ++seen[i];
    });
    for (const auto &v : seen) EXPECT_EQ(v.load(), 1);
    bool done = false;
    pool.Post([&done] { return done = true; });
    pool.HelpUntil([&done] { return done; });
  }
}

// A sweep used to be counted in its batch before its copies were made: when
// a copy ran out of memory, the batch kept an empty copy that the destructor
// then summed (a segmentation fault instead of the memory message). Each of
// the first copies fails in turn, on the caller's thread and beside it.
TEST(LikelihoodSums, ACopyThatCannotBeMadeLeavesEveryBatchWhole) {
  const int N = 23, A = 2, L = 5, K = 3;
  GenotypeCodes codes;
  codes.Reset(N, A, L);
  std::vector<int> offs, z(N, 1);
  for (int l = 0; l < L; ++l) offs.push_back(2 * l);
  std::vector<double> logpT(static_cast<size_t>(2 * L) * K, -1.0), out(40, 0.0);
  for (const int threads : {0, 3})
    for (const int failAt : {1, 2, 3, 4, 17, 18}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, copy " + std::to_string(failAt));
      WorkPool pool(ThreadBudget(threads), 1);
      {
        LikelihoodSums sums(pool, codes, offs.data(), K, logpT.size(), out.data());
        LikelihoodSums::FailCopyForTest(failAt);
        int s = 0;
        EXPECT_THROW(
            for (; s < 40; ++s) sums.Add(s, z.data(), logpT.data()), std::bad_alloc);
        EXPECT_EQ(s, (failAt - 1) / 2);
      }
      LikelihoodSums::FailCopyForTest(0);
      // The sweeps handed out before the failure were summed whole.
      for (int s = 0; s < 8 * ((failAt - 1) / 16); ++s) EXPECT_EQ(out[s], -1.0 * N * A * L) << "sweep " << s;
    }
}

// The whole program: memory that runs out during the sweeps (here where a
// sweep's log-likelihood is shown to an observer) ends fenk with the memory
// message on standard output and status 1.
void RunOutOfMemoryAtSweep21(const SweepLikelihoodView &v) {
  if (v.sweep == 21) throw std::bad_alloc();
}

TEST(RunMemory, MemoryThatRunsOutDuringTheSweepsEndsFenkWithTheMemoryMessage) {
  const std::string dir = sampler_test::MakeTempDir();
  sampler_test::SimSetup sim;
  sampler_test::WriteSim(dir + "/data.txt", sim);
  const in_process::Result r =
      in_process::RunFenk("", {"-F" + dir + "/data.txt", "-N60", "-A2", "-L20", "-K3", "-D1", "-S60", "-B10", "-T-1",
                               "-X0", "-XL0"},
                          nullptr, RunOutOfMemoryAtSweep21);
  sampler_test::RemoveDir(dir);
  EXPECT_EQ(r.status, 1);
  const std::string message =
      "\nNot enough memory for the sizes given on the command line (-N, -A, -L, -K, -X, -XL, -d).\n";
  ASSERT_GE(r.out.size(), message.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message) << r.out;
}

}  // namespace
