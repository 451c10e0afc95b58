// Runs fenk's command line in this process, so that a test can watch each
// sweep's log-likelihood (ObserveSweepLikelihoodsForTest) during a whole run.
#ifndef FENK_TESTS_IN_PROCESS_SUPPORT_H
#define FENK_TESTS_IN_PROCESS_SUPPORT_H

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "RNGUtilities.h"
#include "Sampler.h"
#include "fenk.h"

namespace in_process {

struct Result {
  int status = -1;
  std::string out;  // standard output
};

// fenk with `args` (its name not included), run in `folder` (unless empty)
// with GSL_RNG_SEED `seed` (unless null) as a process's first run, and with
// `observer` watching its sweeps.
inline Result RunFenk(const std::filesystem::path &folder, std::vector<std::string> args, const char *seed,
                      fenk::SweepLikelihoodObserver observer) {
  args.insert(args.begin(), "fenk");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  const std::filesystem::path back = std::filesystem::current_path();
  if (!folder.empty()) std::filesystem::current_path(folder);
  if (seed) setenv("GSL_RNG_SEED", seed, 1);
  fenk::ResetRNGRunCounter();
  std::ostringstream sink;
  std::streambuf *out = std::cout.rdbuf(sink.rdbuf());
  fenk::ObserveSweepLikelihoodsForTest(observer);
  Result r;
  r.status = fenk::fenkMain(static_cast<int>(argv.size()), argv.data());
  fenk::ObserveSweepLikelihoodsForTest(nullptr);
  std::cout.rdbuf(out);
  if (seed) unsetenv("GSL_RNG_SEED");
  std::filesystem::current_path(back);
  r.out = sink.str();
  return r;
}

}  // namespace in_process

#endif
