// LoadTraining on fuzzed training configuration files for small N and L.
// Accepted configurations are increasing, in range, and with their
// complements cover 1..M exactly.
#include <cstdlib>

#include "FuzzSupport.h"
#include "TrainingConfig.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<2> in(data, size);
  const int N = in.pick(0, 0, 40), L = in.pick(1, 0, 40);
  static const std::string path = fuzz::TempPath("training.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;
  std::vector<CTrainingConfig> training, complements;
  bool onIndiv = false;
  std::string error;
  if (!LoadTraining(training, complements, onIndiv, N, L, path, error)) {
    if (error.empty()) std::abort();
    fuzz::Report(error);
    return 0;
  }
  // A configuration numbers either individuals or loci, and the loader's flag tells which count
  // bounds its values.
  const int M = onIndiv ? N : L;
  if (training.empty() || training.size() != complements.size()) std::abort();
  for (size_t c = 0; c < training.size(); ++c) {
    if (training[c].index.empty() || complements[c].index.empty()) std::abort();
    // One extra slot lets the 1-based values index directly; slot 0 stays unused.
    std::vector<int> seen(static_cast<size_t>(M) + 1, 0);
    for (const CTrainingConfig *cfg : {&training[c], &complements[c]}) {
      // Starting from 0 makes the first value at least 1. The range test must precede the
      // increment of seen, or a bad value would write outside it.
      int last = 0;
      for (int v : cfg->index) {
        if (v <= last || v > M) std::abort();
        last = v;
        ++seen[static_cast<size_t>(v)];
      }
    }
    // For M = 5, training 1 3 with complement 2 4 5 passes; complement 2 5 leaves seen[4] at 0 and
    // aborts.
    for (int v = 1; v <= M; ++v)
      if (seen[static_cast<size_t>(v)] != 1) std::abort();
  }
  return 0;
}
