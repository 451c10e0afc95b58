// The state of each run of a cluster batch, told from what its task left
// and from the scheduler's queue and accounting, and which runs are ready to
// register.
//
// Contract: a run's files say what ended (the status file, the markers, the
// result files); the queue (squeue) says what is queued or running, and
// takes precedence over an old status file, so that a requeued or restarted
// task is followed again. A task that left no status and is not in the queue
// is "unconfirmed" at first: on a shared filesystem its status and results
// may appear seconds later. It is ended only when accounting (sacct) names a
// state in which the script was stopped (timeout, out of memory, node
// failure, preemption, cancel), or when it has stayed so over looks at least
// a minute apart (the first look writes gone/N). Until then it holds back
// registration like a running run, so that registration order holds.
//
// Notes: a run folder is removed only for a cancel that the user asked for
// (cancelled/N, written after scancel succeeded) and that the queue
// confirmed (the task is in it no more); a cancel read from a log or from
// accounting, a preemption or a timeout keeps the folder. Status and result
// files owned by anyone but the user who looks are refused, so that a
// colleague with write access to the folder cannot make the project
// register forged results. Folders are read with one listing each, so a look
// at a batch of a thousand runs costs a few milliseconds.
#ifndef FENK_BATCHSTATES_H
#define FENK_BATCHSTATES_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "ClusterBatch.h"

namespace fenkcluster {

enum class RunState {
  Queued, Running, Finished, Registered, Failed, Cancelled, Timeout, OutOfMemory, NodeFail, Ended,
  Unconfirmed,  // left the queue without a status, not yet seen ended
  Preempted,    // stopped by the scheduler for another job, not requeued
  JobUnknown,   // submitted, but sbatch's answer was lost and no job of its name is found
  Refused       // its status or results belong to another user
};
// One word: queued, running, finished, registered, failed, cancelled,
// timeout, out-of-memory, node-fail, ended, unconfirmed, preempted,
// job-unknown, refused.
QString stateWord(RunState state);

// The one list of states in which a run ended without results: each is told
// to the user once, with its folder and log, which are kept.
bool didNotFinish(RunState state);
// Whether a run in this state may be cancelled: it is queued or running.
bool cancellableState(RunState state);
// Whether a run in this state may still change by itself, so that it holds
// back the registration of the runs after it and the queue is asked.
bool mayChange(RunState state);

struct RunStatus {
  RunState state = RunState::Queued;
  int exitCode = -1;          // the engine's, when a status was left
  QString detail;             // why it failed or ended, for the user
  bool removeFolder = false;  // cancelled by the user, and confirmed by the queue
};

// A task in the queue: its array's job id and its state word (PENDING,
// RUNNING, ...).
struct QueuedTask {
  QString jobId;
  QString state;
};

// Whether squeue's state word is that of a task queued or running (not
// ended, nor being ended).
bool queuedOrRunning(const QString &squeueState);

// What squeue said, and sacct where it was asked. `known` is false when
// squeue could not be asked, so that a task missing from it is not taken for
// ended. Tasks are keyed "CLUSTER/JOB_TASK" (CLUSTER empty for the default
// cluster), and also by "CLUSTER/NAME/TASK" with the newest job of that name,
// so that a batch submitted again by hand is followed.
struct QueueView {
  bool known = false;
  QDateTime at;                           // when it was read; invalid: now
  QHash<QString, QueuedTask> tasks;       // by "CLUSTER/JOB_TASK"
  QHash<QString, QueuedTask> named;       // by "CLUSTER/NAME/TASK", newest job
  QHash<QString, QString> accounting;     // sacct's state by "CLUSTER/JOB_TASK"
  QHash<QString, QString> accountedNames; // sacct's newest job id by "CLUSTER/NAME"

  // Adds squeue's lines "JOB_TASK STATE [NAME]" of `cluster`.
  void addQueue(const QString &cluster, const QString &output);
  // The task of the batch in the queue, by the batch's job name first (the
  // newest job of that name), else by its recorded job id; false if absent.
  bool find(const Batch &batch, int task, QueuedTask *found) const;
  // The newest job id of the batch's name in the queue, else in accounting;
  // empty when none.
  QString jobOfName(const Batch &batch) const;
};

// The state of every run of the batch, and writes the gone/N markers of the
// runs first seen out of the queue. Registered runs are those marked, and
// those that the project already holds by name.
QList<RunStatus> batchStatus(const Project &project, const Batch &batch, const QueueView &queue);

// Whether any run of the batch may still change by itself.
bool needsQueue(const QList<RunStatus> &status);
// Whether any run waits for accounting to say how it ended.
bool needsAccounting(const QList<RunStatus> &status);

// The runs to register now, as indices into batch.runs, in the order of
// their numbers: the finished runs up to the first run that may still change,
// so that a batch's runs reach the project in that order.
QList<int> runsToRegister(const QList<RunStatus> &status);

// The run record of a finished run, with its criteria read, as a local run
// is registered.
Run finishedRun(const Project &project, const Batch &batch, const BatchRun &run);

// The one place where a cancelled run's folder goes: runs whose status says
// removeFolder (a cancel the user asked for, which the queue confirmed). Also
// after its engine wrote into it after the cancel.
void removeCancelledFolders(const Project &project, const Batch &batch, const QList<RunStatus> &status);

// Seams for the tests: the owner of a file (a user id), and the user whose
// files are trusted. By default the file's owner and the effective user.
void setOwnerLookup(std::function<uint(const QString &path)> ownerOf);
void setTrustedUser(std::function<uint()> user);

}  // namespace fenkcluster

#endif
