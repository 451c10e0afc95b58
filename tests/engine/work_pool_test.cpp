// The run's threads: every piece of a split must be done exactly once and a
// job's slices run in their order; an exception in a chunk or a slice comes
// back to the caller and the pool goes on. And memory that runs out during a
// run's sweeps ends it with the memory message.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "WorkPool.h"
#include "fenk.h"
#include "in_process_support.h"
#include "sampler_test_support.h"

using namespace fenk;

namespace {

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
