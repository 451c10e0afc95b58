// LoadNewData (covariates of new individuals) on fuzzed new-data files, with
// fuzzed level sets, covariate counts, coordinates, extra rows and columns.
#include <cstdlib>

#include "FuzzSupport.h"
#include "PredictUtilities.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<16> in(data, size);
  const int N = in.pick(0, 1, 4), Q = in.pick(1, 0, 2), nbQuantVar = in.pick(2, 0, 2);
  const int newER = in.pick(3, 0, 2), newEC = in.pick(4, 0, 2);
  const bool spatial = in.opt[5] & 1, wrongWidth = (in.opt[5] & 0x30) == 0x30;
  LEVEL_SETS levelS(static_cast<size_t>(Q));
  // Expected columns: one constant, the quantitative covariates, nine spatial terms, then one less
  // than the number of levels for each qualitative covariate. Two quantitative covariates, spatial
  // terms and one set of three levels give 1 + 2 + 9 + 2 = 14.
  long long width = 1 + nbQuantVar + (spatial ? 9 : 0);
  for (int q = 0; q < Q; ++q) {
    const int count = in.pick(6 + 5 * q, 0, 4);
    // Set q takes its count from byte 6 + 5q and its levels from the four after it; q = 1, c = 3
    // reads byte 15, the last.
    for (int c = 0; c < count; ++c) levelS[q].insert(static_cast<int8_t>(in.opt[7 + 5 * q + c]));
    width += static_cast<long long>(levelS[q].size()) - 1;
  }
  if (wrongWidth) width += 1;
  // An empty level set subtracts one, so two of them alone give -1, which the cast to size_t would
  // turn into a huge row.
  if (width < 1) width = 1;
  static const std::string path = fuzz::TempPath("new.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;

  DBL_VCTR_2D C(N, DBL_VCTR_1D(2, 0.0)), Xtild(N, DBL_VCTR_1D(static_cast<size_t>(width), 0.0));
  std::string message;
  if (!LoadNewData(C, Xtild, newER, newEC, nbQuantVar, spatial, levelS, path, &message)) {
    if (message.empty()) std::abort();
    fuzz::Report(message);
    return 0;
  }
  for (const DBL_VCTR_1D &row : Xtild)
    if (row[0] != 1.0) std::abort();
  return 0;
}
