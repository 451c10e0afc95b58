// Training configurations of a validation and their file.
#ifndef FENK_TRAININGCONFIG_H
#define FENK_TRAININGCONFIG_H

#include <string>
#include <vector>
#include "VectorUtilities.h"

namespace fenk {

// One training configuration: a name and the 1-based indices of its training
// individuals or loci (increasing).
struct CTrainingConfig {
  std::string name;
  INT_VCTR_1D index;
  int size() const { return static_cast<int>(index.size()); }
  void Print() const;  // name, "size: n", then the indices
};

// Reads a training configuration file. Line 1 names the method (individuals or
// loci); every later line holding ":" is one configuration "name: i1 i2 ...".
// Appends each configuration and its complement ("comp." + name, the indices
// 1..M not listed) to the two vectors. M is N for individuals, L for loci.
// Unlike the historic reader it refuses, with a message in `error`, a file
// without configuration, an index of 0 or beyond M, a token that is not a
// number, and a list that is not strictly increasing.
bool LoadTraining(std::vector<CTrainingConfig> &training, std::vector<CTrainingConfig> &complements,
                  bool &bValOnIndiv, int N, int L, const std::string &fileName, std::string &error);

}  // namespace fenk

#endif
