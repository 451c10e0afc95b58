// The data of one run, prepared for its sweeps: the data file read (and split
// into training and validation parts for a validation run), the alleles of
// every locus numbered, and an estimate of the memory the run will need.
#ifndef FENK_RUNDATA_H
#define FENK_RUNDATA_H

#include <vector>

#include "ResultFiles.h"
#include "RunOptions.h"
#include "TrainingConfig.h"
#include "VectorUtilities.h"

namespace fenk {

// The data of a run in the forms its sweeps read: training and validation
// individuals split, alleles numbered.
struct RunInput {
  bool bValidation = false;

  // data that only the sweeps read
  INT_VCTR_1D isBase, isBase_valid;
  INT_VCTR_2D XQual, XQual_valid;
  INT_VCTR_3D XsameLoci, XnewLoci;
  DBL_VCTR_2D Xtild_valid;

  // flat forms for the sweeps: alleles of all training loci numbered in one
  // range (offs[l] + allele index)
  int Jtot = 0;
  std::vector<int> offs;
  std::vector<int> aidx;       // N x A x L, global allele numbers
  std::vector<int> aidxSame;   // NV x A x L, validation individuals
  std::vector<int> aidxNew;    // N x A x LV, allele index at validation locus L + l
  std::vector<int> offsNew;    // offsets of the validation loci in nValid
  int JnewTot = 0;
  int maxJ = 1;                // the most alleles of a training locus
};

// Reads the data file into d (counts, genotypes, design, levels) and in; a
// validation run (bFIT) is split by the configuration's 1-based indices
// (training, in the configuration's order) and their complement
// (validation, in ascending order). Prints the split. Errors print their
// message and throw EngineExit{1}.
void LoadAndSplit(const RunOptions &o, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc, CRunData &d,
                  RunInput &in);

// The ascending alleles of every locus (d.alleleV, d.J) and the flat allele
// numbers of in.
void BuildAlleles(CRunData &d, RunInput &in);

// Refuses (message, EngineExit{1}) a run that needs more memory than the
// machine has.
void CheckMemory(const RunOptions &o, const CRunData &d, const RunInput &in);

}  // namespace fenk

#endif
