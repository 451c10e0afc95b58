// One training configuration of a validation: a name and the 1-based indices
// of its training individuals or loci.
#ifndef FENK_TRAININGCONFIG_H
#define FENK_TRAININGCONFIG_H

#include <string>
#include "VectorUtilities.h"

struct CTrainingConfig {
  std::string name;
  INT_VCTR_1D indices;  // 1-based, increasing
  int size() const { return static_cast<int>(indices.size()); }
};

#endif
