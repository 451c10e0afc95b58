#include "clusterwatch.h"


#include "Slurm.h"

using namespace fenkcluster;

namespace {
const int kLookMsecs = 3000;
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
  if (!anyNeedsQueue(batches)) {
    // Nothing may be queued or running: the files alone tell the rest.
    QueueView settled;
    settled.known = true;
    tellStates(*project, batches, settled);
    problem.clear();
    emit looked();
    return;
  }
  queue = startTool(this, squeueCall(), [this](const ToolResult &r) { answered(r); });
}

void ClusterWatch::answered(const ToolResult &r) {
  queue = nullptr;
  if (!project) return;
  problem = r.failure(squeueCall());
  tellStates(*project, batches, problem.isEmpty() ? parseQueue(r.output) : QueueView());
  emit looked();
  if (lookAgain) lookSoon();
}
