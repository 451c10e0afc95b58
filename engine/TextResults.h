// The text results file "TR.txt" of a completed run (and, with covariates,
// the coefficient history "BetaStock.txt" written while it is written).
#ifndef FENK_TEXTRESULTS_H
#define FENK_TEXTRESULTS_H

#include <string>

#include "VectorUtilities.h"

namespace fenk {

struct CTextResultsInput {
  int K = 0;
  int beta_length = 0;          // 0: no covariates, the file ends after the proportions
  const DBL_VCTR_2D *AP = nullptr;       // N x K estimated memberships
  const DBL_VCTR_2D *PPM = nullptr;      // N x K predicted memberships (covariates)
  const DBL_VCTR_3D *PPMqual = nullptr;  // per qualitative covariate: levels x K
  const DBL_VCTR_3D *pbar = nullptr;     // K x L x J[l] mean allele frequencies
  const INT_VCTR_2D *alleleV = nullptr;  // ascending allele values of each locus (first L read)
  int L = 0;
  const DBL_VCTR_1D *pi = nullptr;       // K mixing proportions
  const DBL_VCTR_2D *betaBar = nullptr;  // (K-1) x beta_length
  const DBL_VCTR_3D *BH = nullptr;       // (K-1) x beta_length x TotalSweep
  int TotalSweep = 0;
  int firstKept = 0;                     // BurnIn + BurnInStructure
  int KeptSweep = 0;
  const DBL_VCTR_2D *wbar = nullptr;     // N x (K-1) mean latent values
};

// Writes trPath; with covariates also betaStockPath at its place in the file.
void WriteTextResults(const std::string &trPath, const std::string &betaStockPath,
                      const CTextResultsInput &in);

}  // namespace fenk

#endif
