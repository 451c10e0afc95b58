// Each sweep's log-likelihood, summed from the sweep's memberships and
// log-frequencies by one LikelihoodCursor walk, whatever the path: the sums
// are the same on every path, only the time they take differs.
#ifndef FENK_LIKELIHOODSUMS_H
#define FENK_LIKELIHOODSUMS_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "SamplerKernels.h"
#include "ThreadBudget.h"

namespace fenk {

// How each sweep's sum is taken.
enum class LikelihoodPath {
  InPlace,  // at once, when the sweep is added
  Carried,  // from copies, carried along the next sweep's cluster sums (one core)
  Worker,   // from copies, on a thread of its own while the sampler goes on
};

// The path for a run with `threads` beside its own: a worker when one is to
// spare, else carried along.
LikelihoodPath PathFor(ThreadBudget threads);

// The sums of one run's sweeps, written to out[s] for sweep s.
class LikelihoodSums {
 public:
  // aidx: N x AL allele numbers; logpSize: the length of a sweep's logpT.
  // A worker that cannot be started leaves the sums carried along instead.
  LikelihoodSums(LikelihoodPath path, int N, int AL, int K, const int *aidx, size_t logpSize,
                 double *out);
  ~LikelihoodSums() { Finish(); }
  LikelihoodSums(const LikelihoodSums &) = delete;
  LikelihoodSums &operator=(const LikelihoodSums &) = delete;

  // Sweep s's sum. Carried, it waits, as the Pending() cursor, for the next
  // sweep to carry it along as far as it can; what is left is summed at the
  // next Add or at Finish.
  void Add(int s, const int *z, const double *logpT);

  // The sum waiting to be carried along, or null.
  LikelihoodCursor *Pending() { return pending_ ? &cursor_ : nullptr; }

  // Completes the sum waiting to be carried, whatever is left of it.
  void SettlePending();

  // Waits for every sum added so far; the worker ends.
  void Finish();

  // The path taken (Carried where a worker could not be started).
  LikelihoodPath Path() const { return path_; }

 private:
  struct Slot {
    std::vector<int> z;
    std::vector<double> logpT;
    int s = 0;
  };

  // The sum of a sweep, from its first term.
  LikelihoodCursor Cursor(const int *z, const double *logpT) const;

  void Work();

  LikelihoodPath path_;
  const int N_, AL_, K_;
  const int *aidx_;
  const size_t logpSize_;
  double *out_;
  // Carried: the copies of the sweep whose sum the next sweep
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

}  // namespace fenk

#endif
