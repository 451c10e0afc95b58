// Each sweep's log-likelihood: the sum, individual after individual and term
// after term, of the log-frequency of each allele copy in its individual's
// cluster. The sums are taken from copies of the sweep's memberships and
// log-frequencies, several sweeps at once (one pass over the genotypes for
// all of them, their additions independent), each sum term for term as one
// sweep's alone: the same bits on any number of threads.
// Where the run has threads and a batch is more than a few microseconds of
// work, its sum runs on the pool's threads in slices while the sampler goes
// on; otherwise on the caller's thread as the batch fills.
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
  ~LikelihoodSums() { Finish(); }
  LikelihoodSums(const LikelihoodSums &) = delete;
  LikelihoodSums &operator=(const LikelihoodSums &) = delete;

  // Sweep s's sum, from copies of z (one per individual) and logpT.
  void Add(int s, const int *z, const double *logpT);

  // Waits for every sum added so far (the caller's thread helps).
  void Finish();

  // The bytes of the copies held for sums being taken, for a run of N
  // individuals with a logpT of logpSize values.
  static size_t BytesFor(WorkPool &pool, size_t N, size_t terms, size_t logpSize);

 private:
  struct Batch {
    int count = 0;
    int s[kMaxSweepsAtOnce] = {};
    std::vector<int> z[kMaxSweepsAtOnce];
    std::vector<double> logs[kMaxSweepsAtOnce];  // [cluster][allele]
    double lh[kMaxSweepsAtOnce] = {};
    int next = 0;  // the next row to sum
  };
  struct Shape {
    int sweeps;   // sweeps a batch
    int batches;  // batches in flight
    bool background;
  };
  static Shape ShapeFor(const WorkPool &pool, size_t N, size_t terms, size_t logpSize);

  void Submit(int b);
  // Sums rows of batch b up to rowsPerSlice_ of them; true when it is done.
  bool Slice(int b);
  void Release(int b);

  WorkPool &pool_;
  const GenotypeCodes &codes_;
  const int *offs_;
  const int K_, N_;
  const size_t logpSize_;
  double *out_;
  Shape shape_;
  int rowsPerSlice_ = 1;
  std::vector<Batch> batches_;
  int current_ = -1;  // the batch being filled
  std::mutex mu_;
  std::vector<int> free_;  // under mu_
};

}  // namespace fenk

#endif
