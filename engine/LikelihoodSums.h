// Each sweep's log-likelihood: the sum, individual after individual and term
// after term, of the log-frequency of each allele copy in its individual's
// cluster. The sums are taken from copies of the sweep's memberships and
// log-frequencies, several sweeps at once (one pass over the genotypes for
// all of them, their additions independent), each sum term for term as one
// sweep's alone: the same bits on any number of threads.
// Where the run has threads and a batch is more than a few microseconds of
// work, its sum runs on the pool's threads in slices while the sampler goes
// on; otherwise on the caller's thread as the batch fills.
// Failures: a sweep counts in its batch only once its copies are made, so a
// copy that cannot be made (std::bad_alloc, thrown to the caller) leaves
// every batch whole; a slice's exception comes back through the pool.
// Destroyed without Finish (a run abandoned or failing), the sums not yet
// handed out are dropped and those in flight waited for; nothing is thrown.
// The sampler now sums each sweep's log-likelihood from the clusters' allele
// counts (CountedLogLikelihood); the run's memory estimate still counts these
// sums' copies (BytesFor).
#ifndef FENK_LIKELIHOODSUMS_H
#define FENK_LIKELIHOODSUMS_H

#include <cstddef>
#include <mutex>
#include <vector>

#include "GenotypeCodes.h"
#include "SamplerKernels.h"
#include "WorkPool.h"

namespace fenk {

class LikelihoodSums {
 public:
  // offs: the first global allele number of each locus; logpSize: the length
  // of a sweep's logpT; out[s] receives sweep s's sum. The pool, the codes
  // and offs must outlive the sums.
  LikelihoodSums(WorkPool &pool, const GenotypeCodes &codes, const int *offs, int K, size_t logpSize,
                 double *out);
  ~LikelihoodSums();
  LikelihoodSums(const LikelihoodSums &) = delete;
  LikelihoodSums &operator=(const LikelihoodSums &) = delete;

  // Sweep s's sum, from copies of z (one per individual) and logpT.
  void Add(int s, const int *z, const double *logpT);

  // Waits for every sum added so far (the caller's thread helps).
  void Finish();

  // The most bytes of copies that sums in flight hold, for a run of N
  // individuals of `terms` allele copies each with a logpT of logpSize
  // values, on any number of threads.
  static size_t BytesFor(size_t N, size_t terms, size_t logpSize);

  // Tests: the n-th copy made from now on (1: the next; each sweep makes two)
  // throws std::bad_alloc, as if memory ran out there; 0: none.
  static void FailCopyForTest(int n);

 private:
  struct Batch {
    int count = 0;
    int s[kMaxSweepsAtOnce] = {};
    std::vector<int> z[kMaxSweepsAtOnce];
    // The sweeps' log-frequencies, [sweep][cluster][allele] or, interleaved,
    // [cluster][allele][sweep], from the first 64-byte boundary of the store.
    std::vector<double> store;
    double *logs = nullptr;
    double lh[kMaxSweepsAtOnce] = {};
    int next = 0;  // the next row to sum
  };
  struct Shape {
    int sweeps;   // sweeps a batch
    int batches;  // batches in flight
    // Summed on the pool's threads; else on the caller's, in one batch.
    bool background() const { return batches > 1; }
  };
  // The shape of the sums on `threads` threads beside the caller's.
  static Shape ShapeFor(int threads, double minSplit, size_t N, size_t terms, size_t logpSize);

  void Submit(int b);
  // Sums rows of batch b up to rowsPerSlice_ of them; true when it is done.
  bool Slice(int b);
  void Release(int b);
  // Waits, helping, until every batch is free again.
  void WaitAllFree();

  WorkPool &pool_;
  const GenotypeCodes &codes_;
  const int *offs_;
  const int K_, N_;
  const size_t logpSize_;
  double *out_;
  Shape shape_;
  int rowsPerSlice_ = 1;
  bool interleaved_ = false;  // the batches' tables, for the vector paths' lanes
  std::vector<Batch> batches_;
  int current_ = -1;  // the batch being filled
  std::mutex mu_;
  std::vector<int> free_;  // under mu_
};

}  // namespace fenk

#endif
