// How many threads a piece of work may start beside the thread that calls
// it. A program makes one where it starts, from the cores the process may run
// on, and hands it down; whoever starts threads takes them from it, so no
// piece of work decides on its own how much of the machine it uses.
// Extra threads only ever do work whose results are the same as on one thread.
#ifndef FENK_THREADBUDGET_H
#define FENK_THREADBUDGET_H

namespace fenk {

class ThreadBudget {
 public:
  // Nothing beside the calling thread.
  ThreadBudget() = default;
  // `extra` threads beside the calling one (a negative count is none).
  explicit ThreadBudget(int extra) : extra_(extra > 0 ? extra : 0) {}

  // The cores this process may run on (its processor affinity, at most the
  // machine's cores, at most SLURM_CPUS_PER_TASK where that is set), less
  // the calling thread's own.
  static ThreadBudget FromAffinity();

  // Threads that may be started beside the calling one.
  int Extra() const { return extra_; }

  // What is left once `taken` threads are started.
  ThreadBudget Less(int taken) const { return ThreadBudget(extra_ - taken); }

 private:
  int extra_ = 0;
};

}  // namespace fenk

#endif
