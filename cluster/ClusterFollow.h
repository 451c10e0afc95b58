// Following a project's cluster batches: what the shell and fenkbatch both
// do on each look. Read the batches, ask the queue when a run may still be
// queued or running (one squeue per cluster), ask accounting once for all
// runs that left the queue without a status, tell each run's state, and
// register the finished runs in the order of their numbers. Whoever holds
// the project's lock registers; the queue and accounting are asked before
// the lock is taken, and the lock is held only to register and save.
#ifndef FENK_CLUSTERFOLLOW_H
#define FENK_CLUSTERFOLLOW_H

#include <QList>
#include <QPair>
#include <QStringList>

#include "BatchFiles.h"
#include "BatchStates.h"
#include "Slurm.h"

namespace fenkcluster {

struct BatchView {
  Batch batch;
  QList<RunStatus> status;
};

// Every submitted batch of the project, states not yet told; *problems gets
// a line for each batch folder that cannot be read.
QList<BatchView> readBatches(const Project &project, QStringList *problems);

// Whether any run may still be queued or running, so that the queue is asked.
bool anyNeedsQueue(const QList<BatchView> &views);
// Whether any run left the queue without a status, so that accounting is asked.
bool anyNeedsAccounting(const QList<BatchView> &views);

// The squeue calls of a look: one per cluster that the batches name.
QList<ToolCall> queueCalls(const QList<BatchView> &views);
// The sacct calls of a look, one per cluster: the jobs of the runs that left
// the queue without a status, and the names of batches whose job is unknown.
QList<ToolCall> accountingCalls(const QList<BatchView> &views);

// Records the job of each batch whose sbatch answer was lost, found by the
// batch's job name in the queue or in accounting.
void adoptJobs(QList<BatchView> &views, const QueueView &queue);

// Tells the state of every run from what its task left and the queue.
void tellStates(const Project &project, QList<BatchView> &views, const QueueView &queue);

// A whole look, waiting for each call (fenkbatch): the queue when a run may
// be in it, then accounting when a run left it without a status; tells the
// states. *problems gets a line when the queue cannot be asked.
QueueView lookNow(const Project &project, QList<BatchView> &views, int msecs, QStringList *problems);

// The queue's ids to cancel: the tasks of these runs of the batch that the
// queue shows queued or running (by job name, or the recorded job), or the
// whole arrays when `whole` (every such task's array). Runs that are not in
// the queue have ended or are yet to be confirmed: never cancelled.
QStringList queuedIds(const Batch &batch, const QList<int> &indices, const QueueView &queue, bool whole,
                      QList<int> *inQueue);

// Removes the folders of the cancelled runs that the queue confirmed, in
// every batch (BatchStates' removeCancelledFolders).
void removeCancelledFolders(const Project &project, const QList<BatchView> &views);

// A run taken for registration: its batch (index into the views) and its
// index in the batch.
typedef QPair<int, int> RunRef;

// The runs ready to be registered, in the order of their numbers within each
// batch.
QList<RunRef> runsReady(const QList<BatchView> &views);

// A run taken for registration, by its batch's folder, which stays right
// should the list of batches change before the project is saved.
struct TakenRun {
  QString batchFolder;
  int index = 0;  // in the batch
};

// The one way runs are registered, by fenkbatch and by the shell: appends at
// most `most` (every one when negative) of the runs ready to be registered
// to the project's runs, in the order of their numbers within each batch,
// tells them registered in the views and gives them. The caller saves the
// project, then confirms them, which marks them on disk; runs the project
// holds by name count as registered on the next look should the
// confirmation be lost.
QList<TakenRun> takeFinished(Project &project, QList<BatchView> &views, int most = -1);
void confirmRegistered(const QList<BatchView> &views, const QList<TakenRun> &runs);

// The batch and index of the run named `name`; false when no batch has it.
bool findRun(const QList<BatchView> &views, const QString &name, RunRef *ref);

}  // namespace fenkcluster

#endif
