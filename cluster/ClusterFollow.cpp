/*
 * Follows a project's batches from a look at their files to the registration of their runs. A look
 * tells states from the files first, asks squeue only while a run may still change, and asks sacct
 * only for what the queue left open; after each answer the states are told anew. Job ids found by
 * name are recorded on the way, before the states that depend on them. Finished runs are then
 * taken into the project and marked in a separate, later step, which finds them by batch folder
 * and index.
 */
#include "ClusterFollow.h"

#include <QFileInfo>
#include <QSet>

#include "BatchScript.h"

namespace fenkcluster {

namespace {

// The clusters the batches name, each once, the default one ("") included.
QStringList clustersOf(const QList<BatchView> &views) {
  QStringList clusters;
  for (const BatchView &v : views)
    if (!clusters.contains(v.batch.cluster)) clusters.append(v.batch.cluster);
  return clusters;
}

}  // namespace

// A batch that cannot be read is left out and its error reported, so that the others are still
// followed.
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
  // A view fresh from readBatches has no states yet, so its sizes differ and it counts as needing
  // the queue.
  for (const BatchView &v : views)
    if (v.status.size() != v.batch.runs.size() || needsQueue(v.status)) return true;
  return false;
}

bool anyNeedsAccounting(const QList<BatchView> &views) {
  for (const BatchView &v : views)
    if (needsAccounting(v.status)) return true;
  // A lost job id is no question of how a run ended, but accounting may still know the job by its
  // name, so it is asked for these runs too.
  for (const BatchView &v : views)
    for (const RunStatus &s : v.status)
      if (s.state == RunState::JobUnknown) return true;
  return false;
}

QList<ToolCall> queueCalls(const QList<BatchView> &views) {
  QList<ToolCall> calls;
  for (const QString &c : clustersOf(views)) calls.append(squeueCall(c));
  return calls;
}

QList<ToolCall> accountingCalls(const QList<BatchView> &views) {
  QList<ToolCall> calls;
  for (const QString &c : clustersOf(views)) {
    QStringList jobs, names;
    QDateTime since;
    for (const BatchView &v : views) {
      if (v.batch.cluster != c) continue;
      bool waits = false, unknown = false;
      for (const RunStatus &s : v.status) {
        waits = waits || s.state == RunState::Unconfirmed;
        unknown = unknown || s.state == RunState::JobUnknown;
      }
      // A batch is asked about by id only while one of its runs is unconfirmed, and an id shared
      // by two batches is asked once.
      if (waits && !v.batch.jobId.isEmpty() && !jobs.contains(v.batch.jobId)) jobs.append(v.batch.jobId);
      if (unknown) {
        names.append(jobName(v.batch));
        const QDateTime made = QFileInfo(v.batch.folder + "/batch.txt").lastModified();
        // The earliest time wins, so that one question reaches back to the oldest batch: files
        // written at 10:00 and 09:00 give 09:00.
        if (made.isValid() && (!since.isValid() || made < since)) since = made;
      }
    }
    // Jobs by id and jobs by name are two questions: sacct takes the
    // intersection of its filters.
    if (!jobs.isEmpty()) calls.append(sacctCall(c, jobs));
    if (!names.isEmpty()) calls.append(sacctCall(c, {}, names, since));
  }
  return calls;
}

void adoptJobs(QList<BatchView> &views, const QueueView &queue) {
  for (BatchView &v : views) {
    // An id already recorded is never replaced here.
    if (!v.batch.jobId.isEmpty()) continue;
    const QString job = queue.jobOfName(v.batch);
    if (job.isEmpty()) continue;
    // The id is put in the form of sbatch's own answer, such as 812 for the default cluster or
    // 812;east for a named one, which is what recordJob takes.
    const QString answer = v.batch.cluster.isEmpty() ? job : job + ';' + v.batch.cluster;
    recordJob(v.batch, answer, nullptr);
  }
}

void tellStates(const Project &project, QList<BatchView> &views, const QueueView &queue) {
  for (BatchView &v : views) v.status = batchStatus(project, v.batch, queue);
}

QueueView lookNow(const Project &project, QList<BatchView> &views, int msecs, QStringList *problems) {
  // The files first: the queue is asked only while a run may be in it.
  QueueView queue;
  // This queue is still unknown, so a task missing from it is not taken for ended.
  tellStates(project, views, queue);
  if (!anyNeedsQueue(views)) {
    // No run can change, so an empty queue counts as known without a call to squeue, and the
    // states are told again on that footing.
    queue.known = true;
    queue.at = QDateTime::currentDateTimeUtc();
    tellStates(project, views, queue);
    return queue;
  }
  for (const ToolCall &call : queueCalls(views)) {
    const ToolResult r = runTool(call, msecs);
    if (!r.failure(call).isEmpty()) {
      if (problems)
        problems->append("squeue: " + r.failure(call) + " (the states of unfinished runs may be out of date)");
      // One failed cluster discards the answers of the others as well. The view is unknown again,
      // so neither ids nor accounting are followed up, and the states below rest on the files.
      queue = QueueView();
      break;
    }
    queue.addQueue(call.cluster, r.output);
  }
  queue.at = QDateTime::currentDateTimeUtc();
  // Ids come before states, so that a job found by its name is already recorded when its runs are
  // judged.
  if (queue.known) adoptJobs(views, queue);
  tellStates(project, views, queue);
  if (queue.known && anyNeedsAccounting(views)) {
    // Where accounting works, it says at once how a task ended; where it
    // does not, a minute out of the queue does.
    bool any = false;
    for (const ToolCall &call : accountingCalls(views)) {
      const ToolResult r = runTool(call, msecs);
      // A failed sacct call is passed over without a report, and the answers of other clusters
      // still count.
      if (r.failure(call).isEmpty()) {
        addAccounting(queue, call.cluster, r.output);
        any = true;
      }
    }
    if (any) {
      // Accounting may name a job that has already left the queue, so ids are looked for a second
      // time.
      adoptJobs(views, queue);
      tellStates(project, views, queue);
    }
  }
  return queue;
}

QStringList queuedIds(const Batch &batch, const QList<int> &indices, const QueueView &queue, bool whole,
                      QList<int> *inQueue) {
  QStringList ids;
  for (int i : indices) {
    QueuedTask t;
    const int task = batch.runs.at(i).task;
    // An unknown queue gives no ids at all.
    if (!queue.known || !queue.find(batch, task, &t) || !queuedOrRunning(t.state)) continue;
    if (inQueue) inQueue->append(i);
    // The id comes from the queue entry, not from the batch's record, so a batch submitted again
    // is named by its newer job. Tasks 3 and 4 of job 812 give 812_3 and 812_4, or 812 once when
    // whole is set; inQueue still gets both indices.
    const QString id = whole ? t.jobId : t.jobId + '_' + QString::number(task);
    if (!ids.contains(id)) ids.append(id);
  }
  return ids;
}

void removeCancelledFolders(const Project &project, const QList<BatchView> &views) {
  for (const BatchView &v : views) removeCancelledFolders(project, v.batch, v.status);
}

QList<RunRef> runsReady(const QList<BatchView> &views) {
  QList<RunRef> ready;
  // Each batch is judged by itself, so a run still going in one does not hold back the finished
  // runs of another.
  for (int b = 0; b < views.size(); ++b)
    for (int i : runsToRegister(views.at(b).status)) ready.append({b, i});
  return ready;
}

QList<TakenRun> takeFinished(Project &project, QList<BatchView> &views, int most) {
  QList<RunRef> ready = runsReady(views);
  // A negative limit takes all ready runs, and 0 takes none.
  if (most >= 0 && ready.size() > most) ready = ready.mid(0, most);
  QList<TakenRun> taken;
  for (const RunRef &r : ready) {
    BatchView &v = views[r.first];
    project.runs.append(finishedRun(project, v.batch, v.batch.runs.at(r.second)));
    // The state changes at once, so that a second call on the same views does not append the run
    // again.
    v.status[r.second].state = RunState::Registered;
    taken.append({v.batch.folder, r.second});
  }
  return taken;
}

void confirmRegistered(const QList<BatchView> &views, const QList<TakenRun> &runs) {
  for (const BatchView &v : views) {
    QList<int> mine;
    for (const TakenRun &r : runs)
      if (r.batchFolder == v.batch.folder) mine.append(r.index);
    if (!mine.isEmpty()) markRegistered(v.batch, mine);
  }
}

// The first match in batch order wins, and ref is left untouched when no run has the name.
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
