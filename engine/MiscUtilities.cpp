/*
 * Turns one uniform draw into an index: weights 0.2, 0.5, 0.3 and u = 0.6 give 1.
 */
#include "MiscUtilities.h"

namespace fenk {

int SelectANum(const gsl_rng *rng, const DBL_VCTR_1D &dW) {
  const double u = gsl_rng_uniform_pos(rng);
  double sum = 0.0;
  for (std::size_t i = 0; i < dW.size(); ++i) {
    const double before = sum;
    sum += dW[i];
    // A weight of 0 cannot satisfy both tests.
    if (before < u && sum >= u) return static_cast<int>(i);
  }
  return static_cast<int>(dW.size());
}

}  // namespace fenk
