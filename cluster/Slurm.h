// The SLURM commands a cluster batch uses, started with argument lists,
// never through a shell, and what they answer.
//
// sbatch submits a batch's script from the batch's folder; squeue lists the
// user's tasks one line each ("JOB_TASK STATE"); scancel ends a run or a
// whole batch; sacct, where accounting works, adds the scheduler's reason
// for a task that ended without a status.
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
};

ToolCall sbatchCall(const Batch &batch);
// The job id in sbatch --parsable's answer ("12345" or "12345;cluster").
bool parseJobId(const QString &output, QString *jobId);

ToolCall squeueCall();
QueueView parseQueue(const QString &output);

// scancel of a whole batch (task < 0) or of one of its tasks.
ToolCall scancelCall(const Batch &batch, int task = -1);

// sacct's state of one task ("TIMEOUT", "OUT_OF_MEMORY", ...), as a state;
// false when sacct gave none.
ToolCall sacctCall(const Batch &batch, int task);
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
