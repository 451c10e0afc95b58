#include "ThreadBudget.h"

#include <sched.h>

#include <thread>

namespace fenk {

ThreadBudget ThreadBudget::FromAffinity() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (cores == 0 || allowed < cores) cores = allowed;
  }
  return ThreadBudget(cores - 1);
}

}  // namespace fenk
