// The sampler of one run: set-up and initial state, the MCMC sweeps with the
// accumulation of the kept sweeps, then criteria, result files and the rest
// of the criteria row.
#ifndef FENK_SAMPLER_H
#define FENK_SAMPLER_H

#include <fstream>
#include <string>

#include "GenotypeCodes.h"
#include "RunCriteria.h"
#include "RunOptions.h"
#include "ThreadBudget.h"
#include "TrainingConfig.h"
#include "WorkPool.h"

namespace fenk {

// Runs everything after the option stage. Returns true when the run completed
// and wrote its results and its criteria row, false when the sampler
// abandoned it (nothing written); whyAbandoned then holds the lines that say
// why (standard output, each line ended), for the caller to print at once.
// Data and file errors throw EngineExit{1} carrying their message. Progress
// lines and notices go to the engine's output (EngineOutput.h). The caller
// has written the row's RUN cell.
// bFIT: validation run, on individuals (bValOnIndiv) or on loci; the data file
// is then read whole and split by the configuration's 1-based indices
// (training, in the configuration's order) and their complement (validation,
// in ascending order).
// threads: the threads the run may start beside its own. The sweeps' work
// that draws nothing is split across them where it is at least minSplit terms
// (the default as a rule; tests lower it so that small data take the split
// paths), and the charts, once the sweeps are over, take every thread of it.
// The results are the same on any number of threads.
bool RunSampler(const RunOptions &opts, std::ofstream &ofsCriteria, CRunCriteria &runCriteria,
                bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig, ThreadBudget threads,
                std::string &whyAbandoned, double minSplit = kMinSplitTerms);

// Tests and benches: what a sweep's log-likelihood lh was summed from, shown
// to an observer after each sweep on the sampler's thread. codes: the
// training rows; offs: each locus's first global allele; z: the sweep's
// memberships; cnt: their allele counts, [cluster][global allele], K x Jtot;
// logpT: the sweep's log-frequencies, [global allele][cluster].
struct SweepLikelihoodView {
  int sweep;
  const GenotypeCodes *codes;
  const int *offs, *z, *cnt;
  const double *logpT;
  int K;
  size_t Jtot;
  double lh;
};
using SweepLikelihoodObserver = void (*)(const SweepLikelihoodView &);
// The observer of the sweeps of every run started from now on; nullptr: none.
void ObserveSweepLikelihoodsForTest(SweepLikelihoodObserver f);

}  // namespace fenk

#endif
