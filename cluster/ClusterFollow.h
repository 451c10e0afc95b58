// Following a project's cluster batches: what the shell and fenkbatch both
// do on each look. Read the batches, ask the queue when a run may still be
// queued or running, tell each run's state, and register the finished runs
// in the order of their numbers. Whoever holds the project's lock registers.
#ifndef FENK_CLUSTERFOLLOW_H
#define FENK_CLUSTERFOLLOW_H

#include <QList>
#include <QPair>
#include <QStringList>

#include "BatchFiles.h"
#include "BatchStates.h"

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

// Tells the state of every run from what its task left and the queue.
void tellStates(const Project &project, QList<BatchView> &views, const QueueView &queue);

// A run taken for registration: its batch (index into the views) and its
// index in the batch.
typedef QPair<int, int> RunRef;

// The runs ready to be registered, in the order of their numbers within each
// batch.
QList<RunRef> runsReady(const QList<BatchView> &views);

// Appends the runs ready to be registered to the project's runs, in the
// order of their numbers within each batch, and gives them. The caller saves
// the project, then confirms them; runs the project holds by name count as
// registered on the next look should the confirmation be lost.
QList<RunRef> takeFinished(Project &project, QList<BatchView> &views);
void confirmRegistered(QList<BatchView> &views, const QList<RunRef> &runs);

// The batch and index of the run named `name`; false when no batch has it.
bool findRun(const QList<BatchView> &views, const QString &name, RunRef *ref);

}  // namespace fenkcluster

#endif
