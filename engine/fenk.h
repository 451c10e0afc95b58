// The engine's command line (main's logic) and the run function.
#ifndef FENK_FENK_H
#define FENK_FENK_H

#include <fstream>
#include <string>

#include "RunOptions.h"
#include "ThreadBudget.h"
#include "TrainingConfig.h"

namespace fenk {

struct CRunCriteria;

// main's whole work: echo, prediction mode, option checks, criteria files,
// single run, series and validations. Returns the process's exit status.
int fenkMain(int argc, char **argv);

// The usage text, every line ended; ShowUsage writes it to standard output.
std::string UsageText();
void ShowUsage();

// Option stage of a run: parses and checks the whole command line into `o`
// and derives the data path and the result prefix. `run` is the caller's run
// label (-orun overrides it). `announce` prints the -ref and "RUN= " notices.
// Errors throw EngineExit{1} carrying their message (and the usage where it
// belongs).
void ParseRunOptions(int argc, const char *const *argv, const std::string &run, RunOptions &o,
                     bool announce);

// One run: options, set-up, sweeps, criteria and result files. True when the
// run completed, false when the sampler abandoned it (nothing written).
// `threads`: what the run may start beside its own thread.
bool fenk(int argc, const char *const *argv, std::string run, std::ofstream &ofsCriteria,
          CRunCriteria &runCriteria, bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig,
          ThreadBudget threads);

}  // namespace fenk

#endif
