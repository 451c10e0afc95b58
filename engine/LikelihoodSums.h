// Each sweep's log-likelihood, summed from copies of the sweep's memberships
// and log-frequencies (one LikelihoodCursor walk, whatever the path): with a
// core to spare, there while the sampler goes on; without, carried along the
// next sweep. The sums are the same either way.
#ifndef FENK_LIKELIHOODSUMS_H
#define FENK_LIKELIHOODSUMS_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "SamplerKernels.h"

class LikelihoodSums {
 public:
  LikelihoodSums(bool concurrent, int N, int AL, int K, const int *aidx, size_t logpSize,
                 double *out);
  ~LikelihoodSums() { Finish(); }
  LikelihoodSums(const LikelihoodSums &) = delete;
  LikelihoodSums &operator=(const LikelihoodSums &) = delete;

  // Sweep s's sum. Without a worker it waits, as the Pending() cursor, for
  // the next sweep to carry it along as far as it can; what is left is summed
  // at the next Add or at Finish.
  void Add(int s, const int *z, const double *logpT);

  // The sum waiting to be carried along, or null.
  LikelihoodCursor *Pending() { return pending_ ? &cursor_ : nullptr; }

  // Completes the sum waiting to be carried, whatever is left of it.
  void SettlePending();

  // Waits for every sum added so far; the worker ends.
  void Finish();

 private:
  struct Slot {
    std::vector<int> z;
    std::vector<double> logpT;
    int s = 0;
  };

  // The sum of a sweep's copies, from its first term.
  LikelihoodCursor Cursor(const Slot &slot) const;

  void Work();

  const int N_, AL_, K_;
  const int *aidx_;
  const size_t logpSize_;
  double *out_;
  // Without a worker: the copies of the sweep whose sum the next sweep
  // carries along, and how far it has got.
  Slot waiting_;
  bool pending_ = false;
  LikelihoodCursor cursor_;
  std::vector<Slot> slots_;
  size_t wakeEvery_ = 1;
  std::mutex mu_;
  std::condition_variable postedCv_, freedCv_;
  size_t posted_ = 0, done_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

#endif
