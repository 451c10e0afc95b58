// The finishing stage of a completed run: posterior estimates, criteria,
// every result file and chart, the run's criteria row.
#ifndef FENK_RESULTFILES_H
#define FENK_RESULTFILES_H

#include <fstream>
#include <string>

#include "GenotypeCodes.h"
#include "RunCriteria.h"
#include "SweepParams.h"
#include "ThreadBudget.h"
#include "VectorUtilities.h"

namespace fenk {

// Everything a run keeps from its set-up and its sweeps that the finishing
// stage reads. The accumulators hold sums over the kept sweeps.
struct CRunData {
  // settings
  std::string FOFN;        // result file prefix
  std::string configName;  // training configuration (validation runs)
  int N = 0, A = 0, L = 0, K = 0;
  int NV = 0, LV = 0;
  int beta_length = 0;
  int TotalSweep = 0, KeptSweep = 0, BurnIn = 0, BurnInStructure = 0;
  int nbQuantVar = 0, trendDegree = -1;
  bool bFIT = false;       // validation run
  bool bSameLoci = true;   // validation on individuals (true outside validation)

  // data
  GenotypeCodes X;         // N x A x L allele numbers of the training individuals
  DBL_VCTR_2D Xtild;       // design matrix, empty without covariates
  INT_VCTR_1D nQualLevels;
  INT_VCTR_2D LevelSize, LevelSize_valid;
  INT_VCTR_1D J;           // alleles per locus (L + LV entries)
  INT_VCTR_2D alleleV;     // ascending alleles of each locus

  // sums over the kept sweeps
  CSweepParams spAverage;  // p, w, beta
  DBL_VCTR_2D cpAverage;   // N x K
  DBL_VCTR_2D varBeta;
  DBL_VCTR_2D nClusterIndiv, nClusterIndiv_valid;
  DBL_VCTR_3D nClusterQualVar, nClusterQualVar_valid;
  int nPredictiveDraws = 0;  // draws per individual in nClusterIndiv

  // per-sweep records
  DBL_VCTR_3D BH;          // (K-1) x beta_length x TotalSweep
  DBL_VCTR_1D LH;          // TotalSweep
  DBL_VCTR_1D LH_valid;    // KeptSweep
  DBL_VCTR_2D AIC, RSS;    // TotalSweep x K
};

// Divides the sums in place, writes the result files and charts, fills
// runCriteria and appends the rest of the criteria row. Charts are drawn
// beside the rest on up to `threads` threads.
void FinishRun(CRunData &d, std::ofstream &ofsCriteria, CRunCriteria &runCriteria, ThreadBudget threads);

}  // namespace fenk

#endif
