/*
 * Builds the text of batch.sh from a batch, and the job name by which its tasks are found in the
 * queue. The script has the #SBATCH options first, then the user's own lines, then a case that
 * picks the task's folder, seed and words, and last the run and the writing of its status.
 * BatchStates depends on this text: it calls jobName again to search the queue, and reads the
 * script's attempt line and status files.
 */
#include "BatchScript.h"

#include <QCryptographicHash>

#include "BatchText.h"

namespace fenkcluster {

QString jobName(const Batch &batch) {
  QString name = QStringLiteral("fenk-") + batch.name;
  // Anything outside ASCII letters, digits and these three signs becomes "_", so "é" does too.
  // Different names can thus turn equal; the hash tells them apart.
  for (QChar &c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-' && c != '.') c = '_';
  // Taken over the folder's path as text, so the same folder spelled otherwise gives another name,
  // and its job would not be found.
  const QByteArray hash = QCryptographicHash::hash(batch.folder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return name + '-' + QString::fromLatin1(hash.left(8));
}

QByteArray batchScript(const Project &project, const Batch &b) {
  QString s;
  // sbatch reads options only up to the first command, so the #SBATCH lines must stay above the
  // assignment of batch.
  s += QStringLiteral("#!/bin/bash\n");
  // Names and paths only through fieldEscaped in comments: a line break in
  // them would end the comment.
  s += QStringLiteral("# FENK cluster batch %1 of the project %2:\n")
           .arg(fieldEscaped(b.name), fieldEscaped(project.path + "/" + project.name));
  s += QStringLiteral("# %1 runs, %2 to %3, one array task each; runs.tsv lists each run's K,\n")
           .arg(b.runs.size())
           .arg(fieldEscaped(b.runs.first().name), fieldEscaped(b.runs.last().name));
  s += QStringLiteral("# seed and command line. To submit it again, from this folder: sbatch batch.sh\n");
  s += QStringLiteral("#SBATCH --job-name=%1\n").arg(jobName(b));
  // 12 runs with at most 4 at once give "0-11%4"; a maxRunning of 0 gives "0-11", without a limit.
  // The "%4" goes in with the last arg, so no later one can take it for a place to fill.
  s += QStringLiteral("#SBATCH --array=0-%1%2\n")
           .arg(b.runs.size() - 1)
           .arg(b.options.maxRunning > 0 ? QStringLiteral("%") + QString::number(b.options.maxRunning) : QString());
  // %a is SLURM's task number. The path is relative, which is why the script has to be submitted
  // from the batch folder.
  s += QStringLiteral("#SBATCH --output=logs/%a.log\n");
  // A requeued or restarted task appends to its log, so that every attempt's output is kept.
  s += QStringLiteral("#SBATCH --open-mode=append\n");
  s += QStringLiteral("#SBATCH --cpus-per-task=%1\n").arg(b.options.cpus);
  s += QStringLiteral("#SBATCH --mem=%1\n").arg(b.memory);
  // An empty option gets no line, which leaves the choice to the cluster's defaults.
  if (!b.options.time.isEmpty()) s += QStringLiteral("#SBATCH --time=%1\n").arg(b.options.time);
  if (!b.options.partition.isEmpty()) s += QStringLiteral("#SBATCH --partition=%1\n").arg(b.options.partition);
  if (!b.options.account.isEmpty()) s += QStringLiteral("#SBATCH --account=%1\n").arg(b.options.account);
  for (const QString &a : b.options.sbatchArgs) s += QStringLiteral("#SBATCH %1\n").arg(a);
  // Absolute, so the status finds its folder even if one of the user's lines changes directory.
  s += QStringLiteral("\nbatch=%1\n").arg(shellQuoted(b.folder));
  // Without a task number the script stops here with the message. A restart count that is missing
  // or no number counts as 0, so the first attempt prints 1. endedByScheduler searches the log for
  // "=== task " to find the last attempt: change both together.
  s += QStringLiteral(
      "task=\"${SLURM_ARRAY_TASK_ID:?run this script with sbatch, as a job array}\"\n"
      "restarts=\"${SLURM_RESTART_COUNT:-0}\"\n"
      "case \"$restarts\" in '' | *[!0-9]*) restarts=0 ;; esac\n"
      "printf '=== task %s, attempt %s, on %s at %s ===\\n' \"$task\" \"$((restarts + 1))\" "
      "\"${HOSTNAME:-$(uname -n)}\" \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\"\n");
  if (!b.options.before.isEmpty()) {
    s += QStringLiteral("\n# Run before each run\n");
    // Run in the script's own shell, so variables they export reach the engine.
    for (const QString &line : b.options.before) s += line + '\n';
  }
  // The words are here rather than in a file of the batch folder: sbatch
  // keeps this script as submitted, so nobody who can write to the project
  // folder can change what runs under this account.
  s += QStringLiteral("\n# Each task's run folder, seed, and engine with its arguments\ncase \"$task\" in\n");
  for (const BatchRun &r : b.runs) {
    s += QString::number(r.task) + QStringLiteral(") run=") + shellQuoted(project.path + "/" + r.name) +
         QStringLiteral(" seed=") + QString::number(r.seed) + QStringLiteral(" words=(");
    // Each word is quoted by itself into a bash array, so an argument with spaces reaches the
    // engine as one argument.
    for (qsizetype w = 0; w < r.command.size(); ++w) s += (w ? QStringLiteral(" ") : QString()) + shellQuoted(r.command.at(w));
    s += QStringLiteral(") ;;\n");
  }
  // A refused run folder still leaves status 1, so the task counts as failed rather than lost. The
  // status must be taken right after the engine, before another command replaces $?. Renaming
  // within one folder swaps the finished file in at once, and tasksIn ignores the .part name. The
  // last exit hands the same status to SLURM.
  s += QStringLiteral(
      "*) echo \"fenk batch: this batch has no task $task\" >&2; exit 1 ;;\n"
      "esac\n"
      "\n"
      "# Results go only into the run folder made at submission: not into a\n"
      "# link, nor a folder that someone else made in its place.\n"
      "if [ -L \"$run\" ] || [ ! -d \"$run\" ] || [ ! -O \"$run\" ]; then\n"
      "  echo \"fenk batch: $run is not the run folder made at submission (gone, a link, or another user's): not run\" >&2\n"
      "  status=1\n"
      "else\n"
      "  export GSL_RNG_SEED=\"$seed\"\n"
      "  \"${words[@]}\"\n"
      "  status=$?\n"
      "fi\n"
      "# The engine's exit status, whole or not at all, and only into this\n"
      "# batch's own status folder.\n"
      "out=\"$batch/status\"\n"
      "if [ -L \"$batch\" ] || [ -L \"$out\" ] || [ ! -d \"$out\" ] || [ ! -O \"$out\" ]; then\n"
      "  echo \"fenk batch: $out is not this batch's status folder: status $status not written\" >&2\n"
      "else\n"
      "  printf '%s\\n' \"$status\" > \"$out/$task.part\" && mv -f \"$out/$task.part\" \"$out/$task\"\n"
      "fi\n"
      "exit \"$status\"\n");
  return s.toUtf8();
}

}  // namespace fenkcluster
