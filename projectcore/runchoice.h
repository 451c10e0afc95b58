// What a batch of runs is asked to be, as the run dialog (with its advanced
// options) or fenkbatch's options give it, and the run record that every run
// of the batch starts from. One rule for both, so that a cluster run and a
// local run of the same choice are the same record.
#ifndef FENK_RUNCHOICE_H
#define FENK_RUNCHOICE_H

#include <QString>

#include "project.h"
#include "run.h"

struct RunChoice {
  bool admixture = false;
  int trendIndex = 0;      // the trend list's index, 0 to 3; ignored without coordinates
  QString runsPerK;        // texts as typed, checked by the caller
  QString fromK;
  bool multipleK = false;
  QString toK;             // with multipleK
  QString sweeps, burnIn;
  bool continueLowest = false;   // only with admixture
  bool neighbourJoining = false; // only with admixture
  QString map;             // the prediction map; may be empty
  bool missingOut = false; // leave the project's missing data value out of the model
  // Advanced options
  QString psi, sigma, lambda, scOpt;
  bool updatePsi = false, updateSigma = false;
};

// The highest number of clusters the run dialog takes.
constexpr int kMaxClusters = 216;

// The first value of the choice that the run dialog would refuse, in the
// dialog's words; empty when none. The counts are plain decimal numbers.
QString runChoiceProblem(const Project &project, const RunChoice &choice);

// Runs in the batch: (upper K - lower K + 1) x runs per K, for a choice
// that has passed runChoiceProblem.
qint64 batchRunCount(const RunChoice &choice);

// The record each run of the batch starts from: its parameters (K the lower
// number of clusters), no name, no result paths and no criteria yet.
Run batchRunRecord(const Project &project, const RunChoice &choice);

// The number of clusters of run `index` (from 0) of the batch.
QString batchRunK(const Run &record, qint64 index);

#endif
