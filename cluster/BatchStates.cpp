#include "BatchStates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include "BatchFiles.h"
#include "runrecord.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// How a task that left no status ended, from what SLURM wrote into its log.
RunStatus endedByScheduler(const Batch &batch, int task) {
  RunStatus s;
  s.state = RunState::Ended;
  s.detail = tr("ended without a status");
  const QString tail = logTail(batch, task, 20);
  const QString upper = tail.toUpper();
  if (upper.contains(QLatin1String("DUE TO TIME LIMIT"))) {
    s.state = RunState::Timeout;
    s.detail = tr("ended by the scheduler at its time limit");
  } else if (upper.contains(QLatin1String("OUT OF MEMORY")) || upper.contains(QLatin1String("OOM-KILL")) ||
             upper.contains(QLatin1String("OOM_KILL")) || upper.contains(QLatin1String("DUE TO MEMORY"))) {
    s.state = RunState::OutOfMemory;
    s.detail = tr("ended by the scheduler: out of memory");
  } else if (upper.contains(QLatin1String("NODE FAIL"))) {
    s.state = RunState::NodeFail;
    s.detail = tr("ended by the failure of its node");
  } else if (upper.contains(QLatin1String("CANCELLED"))) {
    s.state = RunState::Cancelled;
    s.detail = tr("cancelled");
  }
  return s;
}

}  // namespace

QString stateWord(RunState state) {
  switch (state) {
    case RunState::Queued: return QStringLiteral("queued");
    case RunState::Running: return QStringLiteral("running");
    case RunState::Finished: return QStringLiteral("finished");
    case RunState::Registered: return QStringLiteral("registered");
    case RunState::Failed: return QStringLiteral("failed");
    case RunState::Cancelled: return QStringLiteral("cancelled");
    case RunState::Timeout: return QStringLiteral("timeout");
    case RunState::OutOfMemory: return QStringLiteral("out-of-memory");
    case RunState::NodeFail: return QStringLiteral("node-fail");
    case RunState::Ended: return QStringLiteral("ended");
  }
  return QString();
}

QList<RunStatus> batchStatus(const Project &project, const Batch &b, const QueueView &queue) {
  const QSet<int> statusFiles = tasksIn(b.folder + "/status");
  const QSet<int> registered = tasksIn(b.folder + "/registered");
  const QSet<int> cancelled = tasksIn(b.folder + "/cancelled");
  QSet<QString> inProject;
  for (const Run &r : project.runs) inProject.insert(r.name);

  QList<RunStatus> out;
  out.reserve(b.runs.size());
  for (const BatchRun &run : b.runs) {
    RunStatus s;
    const int t = run.task;
    if (registered.contains(t) || inProject.contains(run.name)) {
      s.state = RunState::Registered;
    } else if (cancelled.contains(t)) {
      s.state = RunState::Cancelled;
      s.detail = tr("cancelled");
    } else if (statusFiles.contains(t)) {
      QByteArray bytes;
      bool ok = readSmallFile(b.folder + "/status/" + QString::number(t), &bytes);
      const int code = ok ? bytes.trimmed().toInt(&ok) : -1;
      s.exitCode = ok ? code : -1;
      if (!ok) {
        s.state = RunState::Failed;
        s.detail = tr("its status file cannot be read");
      } else if (code != 0) {
        s.state = RunState::Failed;
        s.detail = tr("the engine ended with exit code %1").arg(code);
      } else {
        Run r = b.record;
        r.name = run.name;
        setResultPaths(r, project.data);
        const QString missing = firstMissing(registrationFiles(project, r));
        if (missing.isEmpty()) {
          s.state = RunState::Finished;
        } else {
          s.state = RunState::Failed;
          s.detail = tr("%1 is missing").arg(missing);
        }
      }
    } else if (queue.known) {
      const QString word = queue.tasks.value(b.jobId + "_" + QString::number(t));
      if (word.isEmpty())
        s = endedByScheduler(b, t);
      else if (word == QLatin1String("RUNNING") || word == QLatin1String("COMPLETING"))
        s.state = RunState::Running;
      else
        s.state = RunState::Queued;
    } else {
      // The queue could not be asked: a task that has started has its log.
      s.state = QFileInfo::exists(logPath(b, t)) ? RunState::Running : RunState::Queued;
      s.detail = tr("the queue could not be read");
    }
    out.append(s);
  }
  return out;
}

bool needsQueue(const QList<RunStatus> &status) {
  for (const RunStatus &s : status)
    if (s.state == RunState::Queued || s.state == RunState::Running) return true;
  return false;
}

QList<int> runsToRegister(const QList<RunStatus> &status) {
  QList<int> ready;
  for (int i = 0; i < status.size(); ++i) {
    const RunState s = status.at(i).state;
    if (s == RunState::Queued || s == RunState::Running) break;
    if (s == RunState::Finished) ready.append(i);
  }
  return ready;
}

Run finishedRun(const Project &project, const Batch &batch, const BatchRun &run) {
  Run r = batch.record;
  r.K = run.K;
  r.name = run.name;
  setResultPaths(r, project.data);
  readCriteria(project, r);
  return r;
}

}  // namespace fenkcluster
