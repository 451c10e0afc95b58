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
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.errors = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

}  // namespace

QString ToolResult::failure(const ToolCall &call) const {
  if (!started) return tr("%1 cannot be run: it is not found on the PATH or cannot be started.").arg(call.program);
  if (timedOut) return tr("%1 did not answer in time.").arg(call.program);
  if (exitCode == 0) return QString();
  const QString said = (errors.trimmed().isEmpty() ? output : errors).trimmed();
  if (said.isEmpty()) return tr("%1 ended with exit status %2.").arg(call.program).arg(exitCode);
  return said;
}

ToolCall sbatchCall(const Batch &batch) {
  return {QStringLiteral("sbatch"), {QStringLiteral("--parsable"), QStringLiteral("batch.sh")}, batch.folder};
}

bool parseJobId(const QString &output, QString *jobId) {
  const QString first = output.trimmed().section('\n', 0, 0).section(';', 0, 0).trimmed();
  bool ok = false;
  first.toULongLong(&ok);
  if (!ok) return false;
  *jobId = first;
  return true;
}

ToolCall squeueCall() {
  // --array: one line per task, pending ones included, as JOB_TASK.
  return {QStringLiteral("squeue"),
          {QStringLiteral("--me"), QStringLiteral("--noheader"), QStringLiteral("--array"),
           QStringLiteral("--format=%i %T")},
          QString()};
}

QueueView parseQueue(const QString &output) {
  QueueView view;
  view.known = true;
  const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
  for (const QString &line : lines) {
    const QStringList f = line.simplified().split(' ');
    if (f.size() >= 2) view.tasks.insert(f.at(0), f.at(1));
  }
  return view;
}

ToolCall scancelCall(const Batch &batch, int task) {
  const QString which = task < 0 ? batch.jobId : batch.jobId + "_" + QString::number(task);
  return {QStringLiteral("scancel"), {which}, QString()};
}

ToolCall sacctCall(const Batch &batch, int task) {
  return {QStringLiteral("sacct"),
          {QStringLiteral("--noheader"), QStringLiteral("--parsable2"), QStringLiteral("--allocations"),
           QStringLiteral("--format=State"), QStringLiteral("--jobs=%1_%2").arg(batch.jobId).arg(task)},
          QString()};
}

bool parseAccountingState(const QString &output, RunState *state) {
  const QString word = output.trimmed().section('\n', 0, 0).section(' ', 0, 0).trimmed();
  if (word == QLatin1String("TIMEOUT") || word == QLatin1String("DEADLINE")) *state = RunState::Timeout;
  else if (word == QLatin1String("OUT_OF_MEMORY")) *state = RunState::OutOfMemory;
  else if (word == QLatin1String("NODE_FAIL") || word == QLatin1String("BOOT_FAIL")) *state = RunState::NodeFail;
  else if (word == QLatin1String("CANCELLED") || word == QLatin1String("PREEMPTED")) *state = RunState::Cancelled;
  else return false;
  return true;
}

ToolResult runTool(const ToolCall &call, int msecs) {
  ToolResult r;
  const QString program = QStandardPaths::findExecutable(call.program);
  if (program.isEmpty()) return r;
  QProcess p;
  if (!call.workingFolder.isEmpty()) p.setWorkingDirectory(call.workingFolder);
  p.start(program, call.arguments);
  if (!p.waitForStarted(msecs)) return r;
  r.started = true;
  p.closeWriteChannel();
  if (!p.waitForFinished(msecs)) {
    p.kill();
    p.waitForFinished(1000);
    r.timedOut = true;
    return r;
  }
  return resultOf(p);
}

QProcess *startTool(QObject *owner, const ToolCall &call, std::function<void(const ToolResult &)> done) {
  auto *p = new QProcess(owner);
  auto once = std::make_shared<bool>(false);
  auto finish = [p, once, done] {
    if (*once) return;
    *once = true;
    done(resultOf(*p));
    p->deleteLater();
  };
  QObject::connect(p, &QProcess::finished, owner, finish);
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
