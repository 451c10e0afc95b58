// The state of each run of a cluster batch, told from what its task left
// and from the scheduler's queue, and which runs are ready to register.
//
// Notes: the state of a run never depends on accounting (sacct): the status
// file, the markers and the result files say what ended; the scheduler's
// queue (squeue) says what is queued or running; a task that left no status
// and is not in the queue was ended by the scheduler, for the reason its log
// gives where it gives one. Folders are read with one listing each, so a
// look at a batch of a thousand runs costs a few milliseconds.
#ifndef FENK_BATCHSTATES_H
#define FENK_BATCHSTATES_H

#include <QHash>
#include <QList>
#include <QString>

#include "ClusterBatch.h"

namespace fenkcluster {

enum class RunState { Queued, Running, Finished, Registered, Failed, Cancelled, Timeout, OutOfMemory, NodeFail, Ended };
// One word: queued, running, finished, registered, failed, cancelled,
// timeout, out-of-memory, node-fail, ended.
QString stateWord(RunState state);

struct RunStatus {
  RunState state = RunState::Queued;
  int exitCode = -1;     // the engine's, when a status was left
  QString detail;        // why it failed or ended, for the user
};

// What squeue said: for each task it lists ("JOB_TASK"), its state word
// (PENDING, RUNNING, ...). `known` is false when squeue could not be asked,
// so that a task missing from it is not taken for ended.
struct QueueView {
  bool known = false;
  QHash<QString, QString> tasks;
};

// The state of every run of the batch. Registered runs are those marked,
// and those that the project already holds by name.
QList<RunStatus> batchStatus(const Project &project, const Batch &batch, const QueueView &queue);

// Whether any run of the batch may still change by itself (queued or
// running, or not yet seen ended).
bool needsQueue(const QList<RunStatus> &status);

// The runs to register now, as indices into batch.runs, in the order of
// their numbers: the finished runs up to the first run still queued or
// running, so that a batch's runs reach the project in that order.
QList<int> runsToRegister(const QList<RunStatus> &status);

// The run record of a finished run, with its criteria read, as a local run
// is registered.
Run finishedRun(const Project &project, const Batch &batch, const BatchRun &run);

}  // namespace fenkcluster

#endif
