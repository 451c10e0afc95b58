/*
 * Builds the command lines for SLURM's tools, runs them and turns their text into values the rest
 * of the program can use. A ToolCall holds the program, arguments, working folder and cluster;
 * runTool waits for its answer, while startTool hands the answer to a callback. Both give a
 * ToolResult, whose failure() is empty when the tool succeeded. The output then goes to the parser
 * that matches the call, and accounting is merged into the same QueueView as the queue, keyed by
 * cluster.
 */
#include "Slurm.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// What an ended (or never started) process answered.
ToolResult resultOf(QProcess &p) {
  ToolResult r;
  r.started = p.error() != QProcess::FailedToStart;
  // A crashed process has no meaningful exit code; -1 keeps failure() from taking it for success.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.errors = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

void onCluster(ToolCall &call, const QString &cluster) {
  call.cluster = cluster;
  // Put in front, so that the option precedes the job ids of scancel.
  if (!cluster.isEmpty()) call.arguments.prepend(QStringLiteral("--clusters=") + cluster);
}

}  // namespace

// The order matters: runTool sets no exit code when a tool cannot start or times out, so both are
// told before the code is looked at.
QString ToolResult::failure(const ToolCall &call) const {
  if (!started) return tr("%1 cannot be run: it is not found on the PATH or cannot be started.").arg(call.program);
  if (timedOut) return tr("%1 did not answer in time.").arg(call.program);
  if (exitCode == 0) return QString();
  const QString said = (errors.trimmed().isEmpty() ? output : errors).trimmed();
  if (said.isEmpty()) return tr("%1 ended with exit status %2.").arg(call.program).arg(exitCode);
  return said;
}

ToolCall sbatchCall(const Batch &batch) {
  // The script's name is relative, so the call works only when run in the batch's folder.
  return {QStringLiteral("sbatch"), {QStringLiteral("--parsable"), QStringLiteral("batch.sh")}, batch.folder, QString()};
}

// Reads the answer to --parsable: "123;alpha" gives job 123 on cluster alpha, and plain "123"
// gives an empty cluster. When the first field is not a number, neither output is touched.
bool parseJobId(const QString &output, QString *jobId, QString *cluster) {
  const QString line = output.trimmed().section('\n', 0, 0).trimmed();
  const QString first = line.section(';', 0, 0).trimmed();
  bool ok = false;
  first.toULongLong(&ok);
  if (!ok) return false;
  *jobId = first;
  if (cluster) *cluster = line.section(';', 1, 1).trimmed();
  return true;
}

ToolCall squeueCall(const QString &cluster) {
  // --array: one line per task, pending ones included, as JOB_TASK; the job
  // name finds a batch submitted again by hand, or whose id was lost.
  ToolCall call{QStringLiteral("squeue"),
                {QStringLiteral("--me"), QStringLiteral("--noheader"), QStringLiteral("--array"),
                 QStringLiteral("--format=%i %T %j")},
                QString(),
                QString()};
  onCluster(call, cluster);
  return call;
}

QueueView parseQueue(const QString &output, const QString &cluster) {
  QueueView view;
  view.addQueue(cluster, output);
  return view;
}

ToolCall scancelCall(const Batch &batch, int task) {
  // A negative task means the whole array; task 4 of job 12 is "12_4".
  const QString which = task < 0 ? batch.jobId : batch.jobId + "_" + QString::number(task);
  return scancelCall(batch.cluster, {which});
}

ToolCall scancelCall(const QString &cluster, const QStringList &ids) {
  ToolCall call{QStringLiteral("scancel"), ids, QString(), QString()};
  onCluster(call, cluster);
  return call;
}

ToolCall sacctCall(const QString &cluster, const QStringList &jobIds, const QStringList &names, const QDateTime &since) {
  ToolCall call{QStringLiteral("sacct"),
                {QStringLiteral("--noheader"), QStringLiteral("--parsable2"), QStringLiteral("--allocations"),
                 QStringLiteral("--format=JobID,State,JobName")},
                QString(),
                QString()};
  if (!jobIds.isEmpty()) call.arguments << QStringLiteral("--jobs=") + jobIds.join(',');
  if (!names.isEmpty()) {
    call.arguments << QStringLiteral("--name=") + names.join(',');
    // Without --jobs, sacct lists only today's jobs unless told since when.
    if (jobIds.isEmpty())
      call.arguments << QStringLiteral("--starttime=") +
                            (since.isValid() ? since.toUTC().addDays(-1) : QDateTime::currentDateTimeUtc().addDays(-7))
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  }
  onCluster(call, cluster);
  return call;
}

void addAccounting(QueueView &view, const QString &cluster, const QString &output) {
  const QString c = cluster + '/';
  const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
  for (const QString &line : lines) {
    const QStringList f = line.trimmed().split('|');
    if (f.size() < 2) continue;
    const QString &id = f.at(0);
    // An id without a task, such as "12", is skipped too, since states are kept per task.
    const qsizetype us = id.indexOf('_');
    // Pending tasks share a line ("12_[3-9]"); only ended tasks matter.
    if (us <= 0 || id.contains('[')) continue;
    // The state may carry more words: "CANCELLED by 1000" is kept as "CANCELLED".
    view.accounting.insert(c + id, f.at(1).section(' ', 0, 0));
    if (f.size() >= 3 && !f.at(2).isEmpty()) {
      const QString job = id.left(us);
      QString &newest = view.accountedNames[c + f.at(2)];
      // Compared as numbers, since as text "99" would count as newer than "100".
      if (newest.isEmpty() || newest.toULongLong() < job.toULongLong()) newest = job;
    }
  }
}

// Names only ends imposed from outside the program; for other words, COMPLETED and FAILED among
// them, it returns false and leaves *state as it was.
bool parseAccountingState(const QString &output, RunState *state) {
  const QString word = output.trimmed().section('\n', 0, 0).section(' ', 0, 0).trimmed();
  if (word == QLatin1String("TIMEOUT") || word == QLatin1String("DEADLINE")) *state = RunState::Timeout;
  else if (word == QLatin1String("OUT_OF_MEMORY")) *state = RunState::OutOfMemory;
  else if (word == QLatin1String("NODE_FAIL") || word == QLatin1String("BOOT_FAIL")) *state = RunState::NodeFail;
  else if (word == QLatin1String("PREEMPTED")) *state = RunState::Preempted;
  else if (word == QLatin1String("CANCELLED")) *state = RunState::Cancelled;
  else return false;
  return true;
}

// Blocks the caller. The limit applies to starting and to finishing separately, so a call can take
// about twice msecs, plus a second after a kill.
ToolResult runTool(const ToolCall &call, int msecs) {
  ToolResult r;
  const QString program = QStandardPaths::findExecutable(call.program);
  if (program.isEmpty()) return r;
  QProcess p;
  if (!call.workingFolder.isEmpty()) p.setWorkingDirectory(call.workingFolder);
  p.start(program, call.arguments);
  if (!p.waitForStarted(msecs)) return r;
  r.started = true;
  // A tool that reads its standard input sees the end of it instead of waiting.
  p.closeWriteChannel();
  if (!p.waitForFinished(msecs)) {
    p.kill();
    p.waitForFinished(1000);
    r.timedOut = true;
    return r;
  }
  return resultOf(p);
}

// Sets no time limit. The process belongs to `owner` and deletes itself after `done` has run, so
// the returned pointer must not be kept beyond that.
QProcess *startTool(QObject *owner, const ToolCall &call, std::function<void(const ToolResult &)> done) {
  auto *p = new QProcess(owner);
  // Shared by both connections' copies of `finish`, so that `done` is called at most once.
  auto once = std::make_shared<bool>(false);
  auto finish = [p, once, done] {
    if (*once) return;
    *once = true;
    done(resultOf(*p));
    p->deleteLater();
  };
  QObject::connect(p, &QProcess::finished, owner, finish);
  // A failed start emits no finished signal, so it is handled here; a crash emits both and is left
  // to finished.
  QObject::connect(p, &QProcess::errorOccurred, owner, [finish](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) finish();
  });
  if (!call.workingFolder.isEmpty()) p->setWorkingDirectory(call.workingFolder);
  const QString program = QStandardPaths::findExecutable(call.program);
  // Not on the PATH: started by its bare name, it fails to start.
  p->start(program.isEmpty() ? call.program : program, call.arguments);
  return p;
}

}  // namespace fenkcluster
