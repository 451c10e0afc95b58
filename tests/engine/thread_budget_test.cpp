// The threads a program may start: its cores, and no more than a SLURM task
// was given where the node does not bind the task to them.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <string>

#include "ThreadBudget.h"

namespace {

int AffinityCores() {
  cpu_set_t set;
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return CPU_COUNT(&set);
}

TEST(ThreadBudget, SlurmCpusPerTaskCapsTheCores) {
  const int cores = AffinityCores();
  struct Case {
    const char *value;  // nullptr: unset
    int extra;
  } cases[] = {
      {nullptr, cores - 1},
      {"1", 0},
      {"2", cores >= 2 ? 1 : cores - 1},
      {"100000", cores - 1},  // more than the process may run on
      {"0", cores - 1},       // not a count of CPUs: ignored
      {"-3", cores - 1},
      {"2x", cores - 1},
      {"", cores - 1},
  };
  for (const Case &c : cases) {
    if (c.value)
      setenv("SLURM_CPUS_PER_TASK", c.value, 1);
    else
      unsetenv("SLURM_CPUS_PER_TASK");
    EXPECT_EQ(fenk::ThreadBudget::FromAffinity().Extra(), c.extra) << (c.value ? c.value : "(unset)");
  }
  unsetenv("SLURM_CPUS_PER_TASK");
}

}  // namespace
