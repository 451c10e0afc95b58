#include "Concurrency.h"

#include <sched.h>
#include <sys/resource.h>

#include <thread>

int SpareCores() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (cores == 0 || allowed < cores) cores = allowed;
  }
  return cores > 1 ? cores - 1 : 0;
}

bool AddressSpaceLimited() {
  rlimit r;
  return getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY;
}
