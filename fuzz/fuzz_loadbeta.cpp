// LoadBeta on fuzzed beta files for fuzzed B x Kc.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "PredictUtilities.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<4> in(data, size);
  const int B = in.pick(0, 1, 12), Kc = in.pick(1, 1, 4);
  static const std::string path = fuzz::TempPath("beta.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;
  // LoadBeta takes no B or Kc argument, so the shape given to beta here is how both sizes reach
  // it.
  DBL_VCTR_2D beta(B, DBL_VCTR_1D(Kc, 0.0));
  std::string message;
  if (!LoadBeta(beta, path, message)) {
    // Aborting is what makes the fuzzer report an input; returning 0 accepts a refusal that states
    // its reason.
    if (message.empty()) std::abort();
    fuzz::Report(message);
    return 0;
  }
  for (const DBL_VCTR_1D &row : beta)
    for (double v : row)
      if (!std::isfinite(v)) std::abort();
  return 0;
}
