// The SLURM commands a cluster batch uses, started with argument lists,
// never through a shell, and what they answer.
//
// sbatch submits a batch's script from the batch's folder and answers
// "JOBID" or "JOBID;CLUSTER"; every later call about the batch names that
// cluster (--clusters). squeue lists the user's tasks one line each
// ("JOB_TASK STATE NAME"), so that a batch is found by its job name as well
// as by its recorded id; scancel ends tasks by the ids the queue shows;
// sacct, where accounting works, is asked once a look for every task that
// left the queue without a status.
#ifndef FENK_SLURM_H
#define FENK_SLURM_H

#include <QString>
#include <QStringList>
#include <functional>

#include "BatchStates.h"

class QObject;
class QProcess;

namespace fenkcluster {

struct ToolCall {
  QString program;        // "sbatch", "squeue", ... found on the PATH when started
  QStringList arguments;
  QString workingFolder;  // empty: the caller's
  QString cluster;        // the cluster it asks (--clusters); empty: the default
};

struct ToolResult {
  bool started = false;   // false: not found, or it could not be run
  bool timedOut = false;
  int exitCode = -1;
  QString output;         // standard output
  QString errors;         // standard error
  // What went wrong, in the tool's own words where it said any; empty for
  // a call that ended with status 0.
  QString failure(const ToolCall &call) const;
  // Whether sbatch surely did not take the batch: it answered with an error.
  // Not after a time-out or a lost answer, when a job may exist.
  bool refused() const { return started && !timedOut && exitCode > 0; }
};

ToolCall sbatchCall(const Batch &batch);
// The job id in sbatch --parsable's answer ("12345" or "12345;cluster"),
// and its cluster (empty when none is named).
bool parseJobId(const QString &output, QString *jobId, QString *cluster = nullptr);

// The user's queue on one cluster, a line per task: "JOB_TASK STATE NAME".
ToolCall squeueCall(const QString &cluster = QString());
QueueView parseQueue(const QString &output, const QString &cluster = QString());

// scancel of a whole batch (task < 0) or of one of its tasks, by its
// recorded job id.
ToolCall scancelCall(const Batch &batch, int task = -1);
// scancel of these ids ("JOB" or "JOB_TASK", as the queue shows them).
ToolCall scancelCall(const QString &cluster, const QStringList &ids);

// sacct on one cluster, once for many: every task of these array jobs, and
// the jobs of these names (a batch whose id was never recorded) since
// `since`. One line per task, "JOB_TASK|STATE|NAME".
ToolCall sacctCall(const QString &cluster, const QStringList &jobIds, const QStringList &names = {},
                   const QDateTime &since = QDateTime());
// Adds sacct's answer to the view (accounting, and jobs found by name).
void addAccounting(QueueView &view, const QString &cluster, const QString &output);

// A state of sacct's first line ("TIMEOUT", "OUT_OF_MEMORY", ...) in which
// the scheduler stopped the task; false when sacct gave none.
bool parseAccountingState(const QString &output, RunState *state);

// Runs a call to its end, at most `msecs`; for the command-line program.
ToolResult runTool(const ToolCall &call, int msecs);

// Starts a call beside the event loop, for the shell: `done` gets its result
// once, in the owner's thread, and the process is deleted after it. The
// process is the owner's child; disconnecting it from the owner cancels the
// report.
QProcess *startTool(QObject *owner, const ToolCall &call, std::function<void(const ToolResult &)> done);

}  // namespace fenkcluster

#endif
