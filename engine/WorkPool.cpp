#include "WorkPool.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace fenk {

WorkPool::WorkPool(ThreadBudget threads, double minSplit) : budget_(threads.Extra()), minSplit_(minSplit) {}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  workCv_.notify_all();
  for (std::thread &t : threads_) t.join();
}

void WorkPool::Start(int want) {
  want = std::min(want, budget_);
  while (!failed_ && static_cast<int>(threads_.size()) < want) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::exception &) {
      // A thread that cannot be made (std::system_error) or kept
      // (std::bad_alloc): fewer threads, the others and the caller do the work.
      failed_ = true;
    }
  }
}

void WorkPool::RunChunks(size_t n, double work, ChunkFn call, void *ctx) {
  Start(budget_);
  const size_t workers = threads_.size() + 1;
  // Several chunks a thread even out their lengths; each still worth a wake-up.
  const double least = minSplit_ / 8 > 1 ? minSplit_ / 8 : 1;
  const size_t byWork = static_cast<size_t>(std::min(work / least, 1e9));
  const size_t chunks = std::min(n, std::max<size_t>(2, std::min(byWork, 4 * workers)));
  if (threads_.empty() || chunks < 2) {
    call(ctx, 0, n);
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  call_ = call;
  ctx_ = ctx;
  n_ = n;
  chunks_ = chunks;
  nextChunk_ = 0;
  chunksLeft_ = chunks;
  workCv_.notify_all();
  while (RunOneChunk(lock)) {
  }
  doneCv_.wait(lock, [this] { return chunksLeft_ == 0; });
  call_ = nullptr;
  RethrowKept();
}

bool WorkPool::RunOneChunk(std::unique_lock<std::mutex> &lock) {
  if (call_ == nullptr || nextChunk_ == chunks_) return false;
  const size_t k = nextChunk_++;
  const size_t begin = k * n_ / chunks_, end = (k + 1) * n_ / chunks_;
  const ChunkFn call = call_;
  void *ctx = ctx_;
  lock.unlock();
  std::exception_ptr e;
  try {
    call(ctx, begin, end);
  } catch (...) {
    e = std::current_exception();
  }
  lock.lock();
  if (e) {
    Keep(e);
    // The split has failed: the chunks no one has taken are not run.
    chunksLeft_ -= chunks_ - nextChunk_;
    nextChunk_ = chunks_;
  }
  if (--chunksLeft_ == 0) doneCv_.notify_all();
  return true;
}

bool WorkPool::RunOneSlice(std::unique_lock<std::mutex> &lock) {
  if (jobs_.empty()) return false;
  std::function<bool()> job = std::move(jobs_.front());
  jobs_.pop_front();
  ++running_;
  lock.unlock();
  bool done = true;
  std::exception_ptr e;
  try {
    done = job();
  } catch (...) {
    e = std::current_exception();
  }
  lock.lock();
  --running_;
  if (e) {
    Keep(e);
  } else if (!done) {
    try {
      jobs_.push_back(std::move(job));
    } catch (...) {
      Keep(std::current_exception());  // the job is dropped: its caller hears why
    }
  }
  // A finished job may be what the caller waits for; a slice put back is
  // work for whoever is free.
  doneCv_.notify_all();
  return true;
}

void WorkPool::Post(std::function<bool()> slice) {
  // Jobs alone (a small run's sums, the fonts) keep two threads busy at most;
  // starting the others would cost more than they save.
  Start(2);
  std::lock_guard<std::mutex> lock(mu_);
  jobs_.push_back(std::move(slice));
  if (!threads_.empty()) workCv_.notify_one();
}

void WorkPool::HelpUntil(const std::function<bool()> &done) {
  std::unique_lock<std::mutex> lock(mu_);
  while (!done()) {
    if (RunOneSlice(lock)) continue;
    if (running_ == 0) break;  // nothing posted is left to wait for
    // Every posted slice is being run by a thread: wait for one to end.
    doneCv_.wait(lock);
  }
  RethrowKept();
}

void WorkPool::Keep(std::exception_ptr e) {
  if (!error_) error_ = std::move(e);
}

void WorkPool::RethrowKept() {
  if (!error_) return;
  std::exception_ptr e;
  e.swap(error_);
  std::rethrow_exception(e);
}

void WorkPool::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (RunOneChunk(lock)) continue;
    if (RunOneSlice(lock)) continue;
    if (stop_) return;
    workCv_.wait(lock);
  }
}

}  // namespace fenk
