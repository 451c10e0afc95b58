// Weighted choice of an index.
//
// What: SelectANum draws one uniform u in (0, 1) and returns the first index i at
// which the running sum of the weights dW reaches u (the sum before dW[i] being
// below u); when the weights never reach u it returns dW.size().
// Contract: the weights are used as given (not normalised); one draw of
// gsl_rng_uniform_pos. O(size of dW), no allocation.
#ifndef FENK_MISCUTILITIES_H
#define FENK_MISCUTILITIES_H

#include <gsl/gsl_rng.h>

#include "VectorUtilities.h"

namespace fenk {

int SelectANum(const gsl_rng *rng, const DBL_VCTR_1D &dW);

}  // namespace fenk

#endif
