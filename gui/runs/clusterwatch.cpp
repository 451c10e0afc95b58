#include "clusterwatch.h"

#include <QDateTime>

#include "Slurm.h"

using namespace fenkcluster;

namespace {
const int kLookMsecs = 3000;
const int kAccountingSecs = 30;
}

ClusterWatch::ClusterWatch(QObject *parent) : QObject(parent) {
  timer.setInterval(kLookMsecs);
  connect(&timer, &QTimer::timeout, this, &ClusterWatch::look);
}

ClusterWatch::~ClusterWatch() { follow(nullptr); }

void ClusterWatch::follow(const Project *p) {
  if (queue) {
    queue->disconnect(this);
    queue->kill();
    queue->waitForFinished(1000);
    delete queue;
    queue = nullptr;
  }
  pending.clear();
  seen = QueueView();
  last = QueueView();
  accountingAsked = QDateTime();
  project = p;
  lookAgain = false;
  batches.clear();
  unreadable.clear();
  problem.clear();
  if (project) {
    timer.start();
    lookSoon();
  } else {
    timer.stop();
  }
}

void ClusterWatch::lookSoon() {
  if (project) QTimer::singleShot(0, this, &ClusterWatch::look);
}

void ClusterWatch::readNewBatches() {
  // In the folders' order; a batch folder removed by hand is followed no more.
  QHash<QString, int> known;
  for (int i = 0; i < batches.size(); ++i) known.insert(batches.at(i).batch.folder, i);
  QList<BatchView> now;
  for (const QString &folder : batchFolders(*project)) {
    if (known.contains(folder)) {
      now.append(batches.at(known.value(folder)));
      // Read while sbatch was still answering: its job is recorded since.
      if (now.last().batch.jobId.isEmpty()) readJob(now.last().batch);
      continue;
    }
    if (unreadable.contains(folder)) continue;
    BatchView v;
    QString error;
    if (readBatch(folder, &v.batch, &error))
      now.append(v);
    else
      unreadable.append(folder);
  }
  batches = now;
}

void ClusterWatch::look() {
  if (!project) return;
  // The last question is still out: its answer may predate what asked for
  // this look (a submission, a cancel), so a look follows it.
  if (queue) {
    lookAgain = true;
    return;
  }
  lookAgain = false;
  readNewBatches();
  // A batch not yet told is told from its files first: the queue is asked
  // only while a run may be in it.
  for (const BatchView &v : batches)
    if (v.status.size() != v.batch.runs.size()) {
      tellStates(*project, batches, QueueView());
      break;
    }
  seen = QueueView();
  if (!anyNeedsQueue(batches)) {
    // Nothing may change by itself: the files alone tell the rest.
    seen.known = true;
    seen.at = QDateTime::currentDateTimeUtc();
    tellStates(*project, batches, seen);
    problem.clear();
    last = seen;
    emit looked();
    return;
  }
  pending = queueCalls(batches);
  askNext();
}

void ClusterWatch::askNext() {
  const ToolCall call = pending.takeFirst();
  queue = startTool(this, call, [this, call](const ToolResult &r) { answered(call, r); });
}

void ClusterWatch::answered(const ToolCall &call, const ToolResult &r) {
  queue = nullptr;
  if (!project) return;
  const QString why = r.failure(call);
  if (call.program == QLatin1String("squeue")) {
    if (!why.isEmpty()) {
      // A queue not read whole is not read: no task is taken for ended.
      problem = why;
      pending.clear();
      seen = QueueView();
      tellStates(*project, batches, seen);
      told();
      return;
    }
    seen.addQueue(call.cluster, r.output);
    if (!pending.isEmpty()) {
      askNext();
      return;
    }
    problem.clear();
    seen.at = QDateTime::currentDateTimeUtc();
    adoptJobs(batches, seen);
    tellStates(*project, batches, seen);
    // Accounting, where it works, says at once how a task that left the
    // queue without a status ended; its failure only leaves the minute. It
    // is asked at most every half minute: sacct is a load on the cluster's
    // database, and the timer looks every few seconds.
    if (anyNeedsAccounting(batches) &&
        (!accountingAsked.isValid() || accountingAsked.secsTo(seen.at) >= kAccountingSecs)) {
      accountingAsked = seen.at;
      pending = accountingCalls(batches);
    }
  } else if (why.isEmpty()) {
    addAccounting(seen, call.cluster, r.output);
    if (pending.isEmpty()) {
      adoptJobs(batches, seen);
      tellStates(*project, batches, seen);
    }
  } else if (pending.isEmpty()) {
    tellStates(*project, batches, seen);
  }
  if (!pending.isEmpty()) {
    askNext();
    return;
  }
  told();
}

void ClusterWatch::told() {
  last = seen;
  emit looked();
  if (lookAgain) lookSoon();
}
