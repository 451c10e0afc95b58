#include "LikelihoodSums.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace fenk {

namespace {
// The copies a run may hold for sums in flight: enough sweeps at once for
// the threads, little beside the genotypes themselves.
const size_t kCopyBudget = size_t{96} << 20;
// Batches in flight at most: one a thread and the one being filled. More
// threads than this share them; the copies do not grow with the machine.
const int kMaxBatches = 16;
// Terms a slice sums (about a millisecond), so that a thread is soon free for
// the next sweep's chunks.
const double kSliceTerms = 1 << 20;
// Terms of a batch (some microseconds) above which handing it to a thread
// costs the sampler less than summing it: a post is a lock and a wake-up.
const double kBackgroundTerms = 1 << 13;

// A batch's tables up to which they are interleaved: beyond, a row's terms
// read them from memory rather than the cache, where the separate tables'
// sequential streams did as well or better on the processor measured.
const size_t kInterleavedBytes = size_t{16} << 20;

std::atomic<int> failCopyAt{0};  // see FailCopyForTest

// Before each copy: the one a test picked fails as an allocation would.
void BeforeCopy() {
  if (failCopyAt.load(std::memory_order_relaxed) > 0 && failCopyAt.fetch_sub(1) == 1) throw std::bad_alloc();
}
}  // namespace

void LikelihoodSums::FailCopyForTest(int n) { failCopyAt.store(n > 0 ? n : 0); }

LikelihoodSums::Shape LikelihoodSums::ShapeFor(int threads, double minSplit, size_t N, size_t terms,
                                               size_t logpSize) {
  const size_t sweepBytes = N * sizeof(int) + logpSize * sizeof(double);
  Shape sh{kMaxSweepsAtOnce, 1};
  const bool background = threads > 0 && static_cast<double>(N) * static_cast<double>(terms) * kMaxSweepsAtOnce >=
                                             std::min(minSplit, kBackgroundTerms);
  // In the background two batches at least (one summed while the next fills),
  // which is how Shape::background() knows it.
  if (background) sh.batches = std::min(threads + 1, kMaxBatches);
  while (sh.sweeps > 1 && static_cast<size_t>(sh.batches) * sh.sweeps * sweepBytes > kCopyBudget) --sh.sweeps;
  while (sh.batches > 2 && static_cast<size_t>(sh.batches) * sh.sweeps * sweepBytes > kCopyBudget) --sh.batches;
  return sh;
}

size_t LikelihoodSums::BytesFor(size_t N, size_t terms, size_t logpSize) {
  // The largest shape of any thread count (fewer batches may take more
  // sweeps each), so that one core and all cores count the same.
  const size_t sweepBytes = N * sizeof(int) + logpSize * sizeof(double);
  size_t most = 0;
  for (int threads = 0; threads < kMaxBatches; ++threads) {
    const Shape sh = ShapeFor(threads, 0, N, terms, logpSize);
    most = std::max(most, static_cast<size_t>(sh.batches) * sh.sweeps * sweepBytes);
  }
  return most;
}

LikelihoodSums::LikelihoodSums(WorkPool &pool, const GenotypeCodes &codes, const int *offs, int K, size_t logpSize,
                               double *out)
    : pool_(pool), codes_(codes), offs_(offs), K_(K), N_(codes.Rows()), logpSize_(logpSize), out_(out) {
  const size_t terms = static_cast<size_t>(codes.Copies()) * static_cast<size_t>(codes.Loci());
  shape_ = ShapeFor(pool.Threads(), pool.MinSplit(), static_cast<size_t>(N_), terms, logpSize);
  const double rowWork = static_cast<double>(terms) * shape_.sweeps;
  rowsPerSlice_ = static_cast<int>(std::max(1.0, std::min(static_cast<double>(N_), kSliceTerms / std::max(1.0, rowWork))));
  interleaved_ = shape_.sweeps == kMaxSweepsAtOnce &&
                 logpSize * kMaxSweepsAtOnce * sizeof(double) <= kInterleavedBytes;
  batches_.resize(static_cast<size_t>(shape_.batches));
  for (int b = shape_.batches - 1; b >= 0; --b) free_.push_back(b);
}

void LikelihoodSums::Add(int s, const int *z, const double *logpT) {
  if (current_ < 0) {
    pool_.HelpUntil([this] {
      std::lock_guard<std::mutex> lock(mu_);
      return !free_.empty();
    });
    std::lock_guard<std::mutex> lock(mu_);
    current_ = free_.back();
    free_.pop_back();
  }
  Batch &bt = batches_[static_cast<size_t>(current_)];
  const int j = bt.count;
  BeforeCopy();
  bt.z[j].assign(z, z + N_);
  BeforeCopy();
  if (!bt.logs) {
    bt.store.resize(logpSize_ * static_cast<size_t>(shape_.sweeps) + 8);
    const uintptr_t at = reinterpret_cast<uintptr_t>(bt.store.data());
    bt.logs = bt.store.data() + (64 - at % 64) % 64 / sizeof(double);
  }
  // [cluster][allele], so that a row reads its cluster's logs contiguously:
  // a third (for K = 3) of the memory the [allele][cluster] order streams.
  // Interleaved, the batch's sweeps lie side by side in each entry.
  const size_t J = logpSize_ / static_cast<size_t>(K_);
  const size_t lane = interleaved_ ? static_cast<size_t>(shape_.sweeps) : 1;
  double *t = bt.logs + (interleaved_ ? static_cast<size_t>(j) : static_cast<size_t>(j) * logpSize_);
  for (size_t g = 0; g < J; ++g)
    for (int k = 0; k < K_; ++k) t[(static_cast<size_t>(k) * J + g) * lane] = logpT[g * K_ + k];
  // Counted only now: a copy that failed above leaves the batch as it was.
  bt.s[j] = s;
  bt.count = j + 1;
  if (bt.count == shape_.sweeps) {
    Submit(current_);
    current_ = -1;
  }
}

void LikelihoodSums::Submit(int b) {
  Batch &bt = batches_[static_cast<size_t>(b)];
  bt.next = 0;
  std::fill(bt.lh, bt.lh + kMaxSweepsAtOnce, 0.0);
  if (!shape_.background()) {
    while (!Slice(b)) {
    }
    return;
  }
  pool_.Post([this, b] { return Slice(b); });
}

bool LikelihoodSums::Slice(int b) {
  Batch &bt = batches_[static_cast<size_t>(b)];
  const int last = shape_.background() ? std::min(N_, bt.next + rowsPerSlice_) : N_;
  const int *z[kMaxSweepsAtOnce];
  for (int j = 0; j < bt.count; ++j) z[j] = bt.z[j].data();
  const size_t J = logpSize_ / static_cast<size_t>(K_);
  if (interleaved_) {
    InterleavedSweepLikelihoods(codes_, offs_, bt.next, last, shape_.sweeps, bt.count, z, bt.logs, J, bt.lh);
  } else {
    const double *lp[kMaxSweepsAtOnce];
    for (int j = 0; j < bt.count; ++j) lp[j] = bt.logs + static_cast<size_t>(j) * logpSize_;
    SweepLikelihoods(codes_, offs_, bt.next, last, bt.count, z, lp, J, 1, bt.lh);
  }
  bt.next = last;
  if (last < N_) return false;
  for (int j = 0; j < bt.count; ++j) out_[bt.s[j]] = bt.lh[j];
  Release(b);
  return true;
}

void LikelihoodSums::Release(int b) {
  batches_[static_cast<size_t>(b)].count = 0;
  std::lock_guard<std::mutex> lock(mu_);
  free_.push_back(b);
}

LikelihoodSums::~LikelihoodSums() {
  if (current_ >= 0) Release(current_);  // a batch not handed out is dropped
  current_ = -1;
  try {
    WaitAllFree();  // the slices in flight read this object
  } catch (...) {
    // A slice failed; none of ours runs any more. A destructor throws nothing.
  }
}

void LikelihoodSums::Finish() {
  if (current_ >= 0) {
    Submit(current_);
    current_ = -1;
  }
  WaitAllFree();
}

void LikelihoodSums::WaitAllFree() {
  const size_t all = batches_.size();
  pool_.HelpUntil([this, all] {
    std::lock_guard<std::mutex> lock(mu_);
    return free_.size() == all;
  });
}

}  // namespace fenk
