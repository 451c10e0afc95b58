// The sampler's state record: one for the current state of the chain and one
// that sums the states of the kept sweeps.
#ifndef FENK_SWEEPPARAMS_H
#define FENK_SWEEPPARAMS_H

#include "VectorUtilities.h"

namespace fenk {

struct CSweepParams {
  INT_VCTR_1D z;     // N: cluster of each individual, 0..K-1
  DBL_VCTR_3D p;     // K x L x J[l]: allele frequencies
  DBL_VCTR_2D w;     // N x (K-1): latent probit values
  DBL_VCTR_2D beta;  // (K-1) x beta_length: regression coefficients
};

}  // namespace fenk

#endif
