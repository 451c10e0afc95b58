// The threads of one run beside its own. Two kinds of work:
// - For(): a piece of a sweep that draws nothing, split into chunks that any
//   thread takes, the caller included; it returns when every chunk is done.
//   Chunks write disjoint outputs, so the results do not depend on the split
//   nor on the number of threads.
// - Post(): a long job cut into slices (the charts' fonts opened), run one
//   slice at a time by whichever thread is free of chunks, so that a chunk of
//   the next sweep never waits behind a whole job.
// Contract: the caller's thread is the only one that calls For, Post and
// HelpUntil. Work that is too small to pay for waking threads (less than
// MinSplit() terms) runs on the caller's thread at once. An exception thrown
// by a chunk or a slice, on any thread, reaches the caller: For rethrows it
// once every chunk it started has ended (the chunks not yet taken are
// dropped), HelpUntil (or the next split For) a slice's. The first one wins;
// a job whose slice threw is dropped. The pool stays usable.
// Notes: threads are started when work first needs them (all of them for a
// split, two for jobs alone); a thread that cannot be started leaves the work
// to the others (with none, everything runs on the caller's thread).
#ifndef FENK_WORKPOOL_H
#define FENK_WORKPOOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "ThreadBudget.h"

namespace fenk {

// Below this many terms (an allele copy read and summed, about a
// nanosecond), splitting costs more in waking threads (tens of microseconds
// each) than it saves.
constexpr double kMinSplitTerms = 1 << 19;

class WorkPool {
 public:
  // threads: those that may be started beside the caller's; minSplit: the
  // least work, in terms, worth splitting (tests lower it to split small data).
  explicit WorkPool(ThreadBudget threads, double minSplit = kMinSplitTerms);
  ~WorkPool();
  WorkPool(const WorkPool &) = delete;
  WorkPool &operator=(const WorkPool &) = delete;

  // Threads that may work beside the caller's.
  int Threads() const { return budget_; }
  double MinSplit() const { return minSplit_; }
  // Whether work of this size is split.
  bool Splits(double work) const { return budget_ > 0 && work >= minSplit_; }

  // fn(begin, end) over [0, n) in chunks; work: the terms of the whole range.
  template <class F>
  void For(size_t n, double work, F &&fn) {
    if (n == 0) return;
    if (n == 1 || !Splits(work)) {
      fn(size_t{0}, n);
      return;
    }
    using Fn = std::remove_reference_t<F>;
    RunChunks(n, work, [](void *f, size_t b, size_t e) { (*static_cast<Fn *>(f))(b, e); },
              const_cast<void *>(static_cast<const void *>(&fn)));
  }

  // A job of slices: each call of slice() does a part and returns true once
  // the job is done. Without threads it waits for HelpUntil.
  void Post(std::function<bool()> slice);

  // Runs posted slices on the caller's thread, or waits for the threads to
  // run them, until done() is true or no slice is posted nor running. done()
  // is called with the pool's lock held and must only read state that a
  // finishing slice sets under a lock of its own. Rethrows a slice's
  // exception once it stops waiting.
  void HelpUntil(const std::function<bool()> &done);

  // Runs or waits for every posted slice.
  void Drain() {
    HelpUntil([] { return false; });
  }

 private:
  using ChunkFn = void (*)(void *, size_t, size_t);
  void RunChunks(size_t n, double work, ChunkFn call, void *ctx);
  // Starts threads until `want` run (at most the budget).
  void Start(int want);
  void Work();
  // Takes and runs one chunk of the current split; false when none is left.
  bool RunOneChunk(std::unique_lock<std::mutex> &lock);
  // Runs the first posted slice; false when none is posted.
  bool RunOneSlice(std::unique_lock<std::mutex> &lock);
  // Keeps the first exception of a chunk or a slice (under the lock).
  void Keep(std::exception_ptr e);
  // Rethrows the kept exception, if any, and forgets it (under the lock).
  void RethrowKept();

  const int budget_;
  const double minSplit_;
  bool failed_ = false;  // a thread could not be started: no more are tried
  std::vector<std::thread> threads_;

  std::mutex mu_;
  std::condition_variable workCv_;  // threads wait here for chunks or slices
  std::condition_variable doneCv_;  // the caller waits here
  bool stop_ = false;

  // The current split: chunk k covers [k * n / chunks, (k + 1) * n / chunks).
  ChunkFn call_ = nullptr;
  void *ctx_ = nullptr;
  size_t n_ = 0, chunks_ = 0, nextChunk_ = 0, chunksLeft_ = 0;

  std::deque<std::function<bool()>> jobs_;
  size_t running_ = 0;  // slices being run

  std::exception_ptr error_;  // the first exception not yet rethrown
};

}  // namespace fenk

#endif
