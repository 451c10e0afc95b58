// LoadQualInfoFromData (levels of the qualitative covariates in a run's data
// file) on fuzzed data files and layouts.
#include <cstdlib>

#include "FuzzSupport.h"
#include "PredictUtilities.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<10> in(data, size);
  const int N = in.pick(0, 0, 4), A = in.pick(1, 0, 3), L = in.pick(2, 0, 5), Q = in.pick(3, 0, 3);
  const int nbQuantVar = in.pick(4, 0, 2), ER = in.pick(5, 0, 2), EC = in.pick(6, 0, 2);
  const bool sp = in.opt[7] & 1, ref = in.opt[7] & 2, rec = in.opt[7] & 4, spatial = in.opt[7] & 8;
  const bool keepSets = in.opt[7] & 16;
  static const std::string path = fuzz::TempPath("qual.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;

  LEVEL_SETS levelS;
  if (keepSets) levelS.resize(1);  // sets are appended after those already there
  const size_t before = levelS.size();
  std::string message;
  if (!LoadQualInfoFromData(N, Q, nbQuantVar, L, A, ER, EC, sp, ref, rec, spatial, levelS, path, &message)) {
    if (message.empty()) std::abort();
    fuzz::Report(message);
    return 0;
  }
  if (levelS.size() != before + static_cast<size_t>(Q)) std::abort();
  return 0;
}
