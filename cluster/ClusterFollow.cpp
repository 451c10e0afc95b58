#include "ClusterFollow.h"

namespace fenkcluster {

QList<BatchView> readBatches(const Project &project, QStringList *problems) {
  QList<BatchView> views;
  for (const QString &folder : batchFolders(project)) {
    BatchView v;
    QString error;
    if (readBatch(folder, &v.batch, &error))
      views.append(v);
    else if (problems)
      problems->append(error);
  }
  return views;
}

bool anyNeedsQueue(const QList<BatchView> &views) {
  for (const BatchView &v : views)
    if (v.status.size() != v.batch.runs.size() || needsQueue(v.status)) return true;
  return false;
}

void tellStates(const Project &project, QList<BatchView> &views, const QueueView &queue) {
  for (BatchView &v : views) v.status = batchStatus(project, v.batch, queue);
}

QList<RunRef> runsReady(const QList<BatchView> &views) {
  QList<RunRef> ready;
  for (int b = 0; b < views.size(); ++b)
    for (int i : runsToRegister(views.at(b).status)) ready.append({b, i});
  return ready;
}

QList<RunRef> takeFinished(Project &project, QList<BatchView> &views) {
  const QList<RunRef> ready = runsReady(views);
  for (const RunRef &r : ready) {
    const Batch &b = views.at(r.first).batch;
    project.runs.append(finishedRun(project, b, b.runs.at(r.second)));
  }
  return ready;
}

void confirmRegistered(QList<BatchView> &views, const QList<RunRef> &runs) {
  for (int b = 0; b < views.size(); ++b) {
    QList<int> mine;
    for (const RunRef &r : runs)
      if (r.first == b) mine.append(r.second);
    markRegistered(views[b].batch, mine);
    for (int i : mine) views[b].status[i].state = RunState::Registered;
  }
}

bool findRun(const QList<BatchView> &views, const QString &name, RunRef *ref) {
  for (int b = 0; b < views.size(); ++b)
    for (int i = 0; i < views.at(b).batch.runs.size(); ++i)
      if (views.at(b).batch.runs.at(i).name == name) {
        *ref = {b, i};
        return true;
      }
  return false;
}

}  // namespace fenkcluster
