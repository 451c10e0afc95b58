// The sampler of one run: set-up and initial state, the MCMC sweeps with the
// accumulation of the kept sweeps, then criteria, result files and the rest
// of the criteria row.
#ifndef FENK_SAMPLER_H
#define FENK_SAMPLER_H

#include <fstream>

#include "LikelihoodSums.h"
#include "RunCriteria.h"
#include "RunOptions.h"
#include "ThreadBudget.h"
#include "TrainingConfig.h"

namespace fenk {

// Runs everything after the option stage. Returns true when the run completed
// and wrote its results and its criteria row, false when the sampler
// abandoned it (nothing written). Data and file errors print their message and
// throw EngineExit{1}. The caller has written the row's RUN cell.
// bFIT: validation run, on individuals (bValOnIndiv) or on loci; the data file
// is then read whole and split by the configuration's 1-based indices
// (training, in the configuration's order) and their complement (validation,
// in ascending order).
// threads: the threads the run may start beside its own; path: how each
// sweep's log-likelihood is summed (PathFor(threads) as a rule). A worker
// takes its thread from the budget, the charts' fonts the next one, and the
// charts, once the sweeps are over, every thread of it.
bool RunSampler(const RunOptions &opts, std::ofstream &ofsCriteria, CRunCriteria &runCriteria,
                bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig, ThreadBudget threads,
                LikelihoodPath path);

}  // namespace fenk

#endif
