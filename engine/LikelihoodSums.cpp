#include "LikelihoodSums.h"

#include <algorithm>
#include <system_error>

namespace fenk {

LikelihoodPath PathFor(ThreadBudget threads) {
  return threads.Extra() > 0 ? LikelihoodPath::Worker : LikelihoodPath::Carried;
}

LikelihoodSums::LikelihoodSums(LikelihoodPath path, int N, int AL, int K, const int *aidx, size_t logpSize,
                               double *out)
    : path_(path), N_(N), AL_(AL), K_(K), aidx_(aidx), logpSize_(logpSize), out_(out) {
  if (path_ != LikelihoodPath::Worker) return;
  // Up to eight sweeps in flight, fewer when a sweep's copies are large.
  const size_t slotBytes = static_cast<size_t>(N) * sizeof(int) + logpSize * sizeof(double);
  slots_.resize(std::max<size_t>(2, std::min<size_t>(8, (16u << 20) / std::max<size_t>(1, slotBytes))));
  wakeEvery_ = slots_.size() / 2;
  for (Slot &slot : slots_) {
    slot.z.resize(static_cast<size_t>(N));
    slot.logpT.resize(logpSize);
  }
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error &) {
    slots_.clear();  // no thread to be had: carried along instead
    path_ = LikelihoodPath::Carried;
  }
}

void LikelihoodSums::Add(int s, const int *z, const double *logpT) {
  if (path_ == LikelihoodPath::InPlace) {
    LikelihoodCursor c = Cursor(z, logpT);
    c.Rest();
    out_[s] = c.lh;
    return;
  }
  if (path_ == LikelihoodPath::Carried) {
    SettlePending();
    waiting_.z.assign(z, z + N_);
    waiting_.logpT.assign(logpT, logpT + logpSize_);
    waiting_.s = s;
    cursor_ = Cursor(waiting_.z.data(), waiting_.logpT.data());
    pending_ = true;
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  if (posted_ - done_ == slots_.size()) {
    postedCv_.notify_one();
    freedCv_.wait(lock, [this] { return posted_ - done_ < slots_.size(); });
  }
  Slot &slot = slots_[posted_ % slots_.size()];
  lock.unlock();  // the worker never reads a slot that is not posted
  std::copy(z, z + N_, slot.z.begin());
  std::copy(logpT, logpT + slot.logpT.size(), slot.logpT.begin());
  slot.s = s;
  lock.lock();
  ++posted_;
  // Waking the worker costs a system call: it is woken for a few sweeps at
  // a time.
  const bool wake = posted_ % wakeEvery_ == 0;
  lock.unlock();
  if (wake) postedCv_.notify_one();
}

void LikelihoodSums::SettlePending() {
  if (!pending_) return;
  cursor_.Rest();
  out_[waiting_.s] = cursor_.lh;
  pending_ = false;
}

void LikelihoodSums::Finish() {
  SettlePending();
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  postedCv_.notify_one();
  worker_.join();
}

LikelihoodCursor LikelihoodSums::Cursor(const int *z, const double *logpT) const {
  LikelihoodCursor c;
  c.aidx = aidx_;
  c.z = z;
  c.logpT = logpT;
  c.K = K_;
  c.AL = AL_;
  c.end = static_cast<size_t>(N_) * static_cast<size_t>(AL_);
  return c;
}

void LikelihoodSums::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    postedCv_.wait(lock, [this] { return done_ < posted_ || stop_; });
    if (done_ == posted_) return;  // stopped, nothing left
    const Slot &slot = slots_[done_ % slots_.size()];
    lock.unlock();
    LikelihoodCursor c = Cursor(slot.z.data(), slot.logpT.data());
    c.Rest();
    out_[slot.s] = c.lh;
    lock.lock();
    ++done_;
    freedCv_.notify_one();
  }
}

}  // namespace fenk
