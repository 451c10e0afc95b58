#include "BatchStates.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "BatchFiles.h"
#include "BatchScript.h"
#include "runrecord.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// A run out of the queue without a status is ended after this long.
const qint64 kGoneSecs = 60;
// How long sbatch may take to answer a submission (the submitters wait 120 s).
const qint64 kSubmitSecs = 180;

std::function<uint(const QString &)> &ownerLookup() {
  static std::function<uint(const QString &)> f;
  return f;
}
std::function<uint()> &trustedUser() {
  static std::function<uint()> f;
  return f;
}

uint me() { return trustedUser() ? trustedUser()() : uint(::geteuid()); }

// The owner of the path itself: a link that a colleague placed is theirs,
// wherever it leads. A file that is gone is told by its readers.
uint ownerOf(const QString &path) {
  if (ownerLookup()) return ownerLookup()(path);
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return me();
  return uint(st.st_uid);
}

QString userName(uint uid) {
  const passwd *pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// Empty when every file is the user's; else why the run is refused.
QString foreignFile(const QStringList &paths) {
  const uint user = me();
  for (const QString &p : paths) {
    const uint owner = ownerOf(p);
    if (owner != user) return tr("%1 is owned by user %2, not by you: not registered").arg(p, userName(owner));
  }
  return QString();
}

// How a task that left no status ended, from what SLURM wrote into its log.
// A cancel read from a log is no cancel the user asked for: its folder stays.
RunStatus endedByScheduler(const Batch &batch, int task) {
  RunStatus s;
  s.state = RunState::Ended;
  s.detail = tr("ended without a status");
  // A log keeps every attempt of a requeued task: only the last one's lines
  // say how it ended (an earlier one's "DUE TO JOB REQUEUE" or time limit
  // does not).
  QString tail = logTail(batch, task, 20);
  const qsizetype attempt = tail.lastIndexOf(QLatin1String("=== task "));
  if (attempt >= 0) tail = tail.mid(attempt);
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
  } else if (upper.contains(QLatin1String("DUE TO PREEMPTION"))) {
    s.state = RunState::Preempted;
    s.detail = tr("preempted by the scheduler and not requeued");
  } else if (upper.contains(QLatin1String("CANCELLED"))) {
    s.state = RunState::Cancelled;
    s.detail = tr("cancelled outside FENK");
  }
  return s;
}

// sacct's word for a task that the scheduler stopped; false for a task whose
// script ended by itself (COMPLETED, FAILED: its status file is due) or that
// has not ended.
bool stoppedBy(const QString &word, RunStatus *s) {
  if (word == QLatin1String("TIMEOUT") || word == QLatin1String("DEADLINE")) {
    s->state = RunState::Timeout;
    s->detail = tr("ended by the scheduler at its time limit");
  } else if (word == QLatin1String("OUT_OF_MEMORY")) {
    s->state = RunState::OutOfMemory;
    s->detail = tr("ended by the scheduler: out of memory");
  } else if (word == QLatin1String("NODE_FAIL") || word == QLatin1String("BOOT_FAIL")) {
    s->state = RunState::NodeFail;
    s->detail = tr("ended by the failure of its node");
  } else if (word == QLatin1String("PREEMPTED")) {
    s->state = RunState::Preempted;
    s->detail = tr("preempted by the scheduler and not requeued");
  } else if (word == QLatin1String("CANCELLED")) {
    s->state = RunState::Cancelled;
    s->detail = tr("cancelled outside FENK");
  } else {
    return false;
  }
  return true;
}

// When the task was first seen out of the queue, written by the first look
// that saw it so; invalid when it cannot be kept.
QDateTime firstSeenGone(const Batch &b, int task, const QDateTime &now) {
  const QString path = b.folder + "/gone/" + QString::number(task);
  QByteArray bytes;
  if (readSmallFile(path, &bytes)) {
    const QDateTime t = QDateTime::fromString(QString::fromUtf8(bytes).trimmed(), Qt::ISODate);
    if (t.isValid()) return t;
  }
  QDir().mkpath(b.folder + "/gone");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    // Another look wrote it first.
    if (readSmallFile(path, &bytes)) return QDateTime::fromString(QString::fromUtf8(bytes).trimmed(), Qt::ISODate);
    return QDateTime();
  }
  f.write(now.toUTC().toString(Qt::ISODate).toUtf8() + '\n');
  return now;
}


QString clusterKey(const QString &cluster) { return cluster + '/'; }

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
    case RunState::Unconfirmed: return QStringLiteral("unconfirmed");
    case RunState::Preempted: return QStringLiteral("preempted");
    case RunState::JobUnknown: return QStringLiteral("job-unknown");
    case RunState::Refused: return QStringLiteral("refused");
  }
  return QString();
}

bool didNotFinish(RunState s) {
  return s == RunState::Failed || s == RunState::Timeout || s == RunState::OutOfMemory || s == RunState::NodeFail ||
         s == RunState::Ended || s == RunState::Preempted || s == RunState::Refused;
}

bool cancellableState(RunState s) { return s == RunState::Queued || s == RunState::Running; }

bool mayChange(RunState s) {
  return s == RunState::Queued || s == RunState::Running || s == RunState::Unconfirmed || s == RunState::JobUnknown;
}

bool queuedOrRunning(const QString &word) {
  // Any queue state but those of a task whose script has ended (or is being
  // ended: a preempted task that is requeued comes back as pending).
  static const QSet<QString> ended = {"COMPLETING", "COMPLETED", "CANCELLED", "FAILED", "TIMEOUT",
                                      "NODE_FAIL", "OUT_OF_MEMORY", "BOOT_FAIL", "DEADLINE", "PREEMPTED"};
  return !word.isEmpty() && !ended.contains(word);
}

void QueueView::addQueue(const QString &cluster, const QString &output) {
  known = true;
  QString current = cluster;
  const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
  for (const QString &line : lines) {
    const QStringList f = line.simplified().split(' ');
    // With --clusters, squeue heads each cluster's lines with "CLUSTER: name".
    if (f.size() == 2 && f.at(0) == QLatin1String("CLUSTER:")) {
      current = f.at(1);
      continue;
    }
    if (f.size() < 2) continue;
    const qsizetype us = f.at(0).indexOf('_');
    if (us <= 0) continue;
    const QueuedTask t{f.at(0).left(us), f.at(1)};
    tasks.insert(clusterKey(current) + f.at(0), t);
    if (f.size() >= 3) {
      const QString key = clusterKey(current) + f.at(2) + '/' + f.at(0).mid(us + 1);
      const auto old = named.constFind(key);
      if (old == named.constEnd() || old->jobId.toULongLong() < t.jobId.toULongLong()) named.insert(key, t);
    }
  }
}

bool QueueView::find(const Batch &b, int task, QueuedTask *found) const {
  const QString c = clusterKey(b.cluster);
  auto byName = named.constFind(c + jobName(b) + '/' + QString::number(task));
  if (byName != named.constEnd()) {
    *found = *byName;
    return true;
  }
  if (b.jobId.isEmpty()) return false;
  auto byId = tasks.constFind(c + b.jobId + '_' + QString::number(task));
  if (byId == tasks.constEnd()) return false;
  *found = *byId;
  return true;
}

QString QueueView::jobOfName(const Batch &b) const {
  const QString prefix = clusterKey(b.cluster) + jobName(b) + '/';
  QString newest;
  for (auto it = named.constBegin(); it != named.constEnd(); ++it)
    if (it.key().startsWith(prefix) && (newest.isEmpty() || it->jobId.toULongLong() > newest.toULongLong()))
      newest = it->jobId;
  return newest.isEmpty() ? accountedNames.value(clusterKey(b.cluster) + jobName(b)) : newest;
}

QList<RunStatus> batchStatus(const Project &project, const Batch &b, const QueueView &queue) {
  const QSet<int> statusFiles = tasksIn(b.folder + "/status");
  const QSet<int> registered = tasksIn(b.folder + "/registered");
  const QSet<int> cancelled = tasksIn(b.folder + "/cancelled");
  QSet<QString> inProject;
  for (const Run &r : project.runs) inProject.insert(r.name);
  const QDateTime now = queue.at.isValid() ? queue.at : QDateTime::currentDateTimeUtc();
  // A batch whose sbatch answer was never recorded: sbatch may still be
  // answering, or it accepted the batch and the answer was lost.
  bool submitting = false;
  if (b.jobId.isEmpty()) {
    QByteArray bytes;
    const QDateTime since = readSmallFile(b.folder + "/submitting", &bytes)
                                ? QDateTime::fromString(QString::fromUtf8(bytes).trimmed(), Qt::ISODate)
                                : QDateTime();
    submitting = since.isValid() && since.secsTo(now) < kSubmitSecs;
  }

  QList<RunStatus> out;
  out.reserve(b.runs.size());
  for (const BatchRun &run : b.runs) {
    RunStatus s;
    const int t = run.task;
    const QString task = QString::number(t);
    QueuedTask queued;
    const bool inQueue = queue.known && queue.find(b, t, &queued) && queuedOrRunning(queued.state);
    if (registered.contains(t) || inProject.contains(run.name)) {
      s.state = RunState::Registered;
    } else if (cancelled.contains(t)) {
      s.state = RunState::Cancelled;
      s.detail = tr("cancelled");
      s.removeFolder = queue.known && !inQueue;
    } else if (inQueue) {
      // Also over an old status: the task was requeued or submitted again.
      s.state = queued.state == QLatin1String("RUNNING") ? RunState::Running : RunState::Queued;
      QFile::remove(b.folder + "/gone/" + task);
    } else if (statusFiles.contains(t)) {
      const QString statusPath = b.folder + "/status/" + task;
      QByteArray bytes;
      bool ok = readSmallFile(statusPath, &bytes);
      const int code = ok ? bytes.trimmed().toInt(&ok) : -1;
      s.exitCode = ok ? code : -1;
      const QString foreign = foreignFile({statusPath});
      if (!foreign.isEmpty()) {
        s.state = RunState::Refused;
        s.detail = foreign;
      } else if (!ok) {
        s.state = RunState::Failed;
        s.detail = tr("its status file cannot be read");
      } else if (code != 0) {
        s.state = RunState::Failed;
        s.detail = tr("the engine ended with exit code %1").arg(code);
      } else {
        Run r = b.record;
        r.name = run.name;
        setResultPaths(r, project.data);
        const QStringList files = registrationFiles(project, r);
        const QString missing = firstMissing(files);
        if (!missing.isEmpty()) {
          s.state = RunState::Failed;
          s.detail = tr("%1 is missing").arg(missing);
        } else if (!(s.detail = foreignFile(files)).isEmpty()) {
          s.state = RunState::Refused;
        } else {
          s.state = RunState::Finished;
        }
      }
    } else if (!queue.known) {
      // The queue could not be asked: a task that has started has its log.
      s.state = QFileInfo::exists(logPath(b, t)) ? RunState::Running : RunState::Queued;
      s.detail = tr("the queue could not be read");
    } else if (b.jobId.isEmpty()) {
      s.state = submitting ? RunState::Queued : RunState::JobUnknown;
      if (!submitting)
        s.detail = tr("submitted, but the cluster's answer was lost and no job named %1 is in the queue; "
                      "if the cluster has no such job, submit the batch again from its folder (sbatch batch.sh), "
                      "or delete the folder")
                       .arg(jobName(b));
    } else {
      // Out of the queue without a status: ended only once accounting says
      // how, or after a minute; the status may yet appear.
      const QString word =
          queue.accounting.value(clusterKey(b.cluster) + b.jobId + '_' + task).section(' ', 0, 0);
      const QDateTime gone = firstSeenGone(b, t, now);
      if (stoppedBy(word, &s)) {
      } else if (gone.isValid() && gone.secsTo(now) >= kGoneSecs) {
        s = endedByScheduler(b, t);
        if (!word.isEmpty() && s.state == RunState::Ended)
          s.detail = tr("ended without a status (accounting: %1)").arg(word);
      } else {
        s.state = RunState::Unconfirmed;
        s.detail = tr("out of the queue without a status yet");
      }
    }
    out.append(s);
  }
  return out;
}

bool needsQueue(const QList<RunStatus> &status) {
  for (const RunStatus &s : status)
    if (mayChange(s.state) || (s.state == RunState::Cancelled && !s.removeFolder)) return true;
  return false;
}

bool needsAccounting(const QList<RunStatus> &status) {
  for (const RunStatus &s : status)
    if (s.state == RunState::Unconfirmed) return true;
  return false;
}

QList<int> runsToRegister(const QList<RunStatus> &status) {
  QList<int> ready;
  for (int i = 0; i < status.size(); ++i) {
    const RunState s = status.at(i).state;
    if (mayChange(s)) break;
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

void removeCancelledFolders(const Project &project, const Batch &batch, const QList<RunStatus> &status) {
  for (int i = 0; i < status.size() && i < batch.runs.size(); ++i)
    if (status.at(i).removeFolder) removeRunDirectory(project, project.path + "/" + batch.runs.at(i).name);
}

void setOwnerLookup(std::function<uint(const QString &)> f) { ownerLookup() = std::move(f); }
void setTrustedUser(std::function<uint()> f) { trustedUser() = std::move(f); }

}  // namespace fenkcluster
