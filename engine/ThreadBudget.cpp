#include "ThreadBudget.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace fenk {

ThreadBudget ThreadBudget::FromAffinity() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (cores == 0 || allowed < cores) cores = allowed;
  }
  // Under SLURM, a task may run on more cores than it was given (a node
  // without CPU binding): it keeps to the CPUs it asked for.
  if (const char *given = std::getenv("SLURM_CPUS_PER_TASK")) {
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(given, &end, 10);
    if (errno == 0 && end != given && *end == '\0' && n > 0 && n < cores) cores = static_cast<int>(n);
  }
  return ThreadBudget(cores - 1);
}

}  // namespace fenk
