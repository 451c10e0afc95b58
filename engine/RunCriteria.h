// Model-choice criteria of one completed run, and the pieces of the finishing
// stage that compute them from the sweep records and write the criteria row.
#ifndef FENK_RUNCRITERIA_H
#define FENK_RUNCRITERIA_H

#include <ostream>
#include <string>

#include "GenotypeCodes.h"
#include "VectorUtilities.h"

namespace fenk {

struct CRunCriteria {
  int KEst = 0;          // estimated number of clusters
  double dAL = 0;        // mean log-likelihood of the kept sweeps
  double dAL_valid = 0;  // mean validation log-likelihood (0 without validation)
  double DIC = 0;
  double DIC2 = 0;
  DBL_VCTR_1D dAIC;      // K entries; K-1: all components
  DBL_VCTR_1D DICregr;   // K entries; K-1: sum over the components
  DBL_VCTR_1D DICregr2;  // K entries; K-1: sum over the components
  double DIC2_tot = 0;
  double BF = 0;         // mean of exp(LHmax - LH) over the kept sweeps
  double LHmax = 0;
  double cor = 0;        // correlation of estimated and predicted memberships
};

// Means over the kept sweeps (the last KeptSweep of TotalSweep sweeps).
struct CKeptMeans {
  double LHmax = 0, dAL = 0, varLH = 0;
  double dAL_valid = 0, dAL_tot = 0, varLH_tot = 0;
  double BF = 0;
  DBL_VCTR_1D dAIC, dRSS, varRSS;  // K entries each
};

// LH: TotalSweep entries; LH_valid: KeptSweep entries paired with the kept
// sweeps in order (may be all zero); AIC, RSS: TotalSweep rows of K values.
// A KeptSweep of 0 uses the last sweep alone, paired with no validation value.
CKeptMeans ComputeKeptMeans(const DBL_VCTR_1D &LH, const DBL_VCTR_1D &LH_valid,
                            const DBL_VCTR_2D &AIC, const DBL_VCTR_2D &RSS,
                            int TotalSweep, int KeptSweep, int K);

// K minus the clusters whose mixing proportion is strictly below 1/(8K).
int EstimateK(const DBL_VCTR_1D &pi);

// Sum over individuals i, copies a and loci l, in that order, of
// ln pbar[hc[i]][l][X's allele number]; X is N x A x L allele numbers, each
// within pbar's alleles of its locus or a missing copy's, which adds nothing.
double DevianceAtMeans(const GenotypeCodes &X, const INT_VCTR_1D &hc, const DBL_VCTR_3D &pbar);

// The run's part of the criteria row (the caller wrote the RUN cell): the
// values from KEst to LHmax, the per-cluster columns when K > 1 (NA in the
// three all-component columns otherwise), the configuration name of a
// validation run or " AllData", and a newline. Default number format.
void WriteCriteriaRow(std::ostream &os, const CRunCriteria &rc, int K, bool bFIT,
                      const std::string &configName);

}  // namespace fenk

#endif
