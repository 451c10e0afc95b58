#include "BatchScript.h"

#include <QCryptographicHash>

#include "BatchText.h"

namespace fenkcluster {

QString jobName(const Batch &batch) {
  QString name = QStringLiteral("fenk-") + batch.name;
  for (QChar &c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-' && c != '.') c = '_';
  const QByteArray hash = QCryptographicHash::hash(batch.folder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return name + '-' + QString::fromLatin1(hash.left(8));
}

QByteArray batchScript(const Project &project, const Batch &b) {
  QString s;
  s += QStringLiteral("#!/bin/bash\n");
  s += QStringLiteral("# FENK cluster batch %1 of the project %2:\n").arg(b.name, project.path + "/" + project.name);
  s += QStringLiteral("# %1 runs, %2 to %3, one array task each; runs.tsv lists each run's K,\n")
           .arg(b.runs.size())
           .arg(b.runs.first().name, b.runs.last().name);
  s += QStringLiteral("# seed and command line. To submit it again, from this folder: sbatch batch.sh\n");
  s += QStringLiteral("#SBATCH --job-name=%1\n").arg(jobName(b));
  s += QStringLiteral("#SBATCH --array=0-%1%2\n")
           .arg(b.runs.size() - 1)
           .arg(b.options.maxRunning > 0 ? QStringLiteral("%") + QString::number(b.options.maxRunning) : QString());
  s += QStringLiteral("#SBATCH --output=logs/%a.log\n");
  s += QStringLiteral("#SBATCH --cpus-per-task=%1\n").arg(b.options.cpus);
  s += QStringLiteral("#SBATCH --mem=%1\n").arg(b.memory);
  if (!b.options.time.isEmpty()) s += QStringLiteral("#SBATCH --time=%1\n").arg(b.options.time);
  if (!b.options.partition.isEmpty()) s += QStringLiteral("#SBATCH --partition=%1\n").arg(b.options.partition);
  if (!b.options.account.isEmpty()) s += QStringLiteral("#SBATCH --account=%1\n").arg(b.options.account);
  for (const QString &a : b.options.sbatchArgs) s += QStringLiteral("#SBATCH %1\n").arg(a);
  s += QStringLiteral("\nbatch=%1\n").arg(shellQuoted(b.folder));
  s += QStringLiteral("task=\"${SLURM_ARRAY_TASK_ID:?run this script with sbatch, as a job array}\"\n");
  if (!b.options.before.isEmpty()) {
    s += QStringLiteral("\n# Run before each run\n");
    for (const QString &line : b.options.before) s += line + '\n';
  }
  s += QStringLiteral(
      "\n# tasks/N: the run's folder, its seed, the engine and its arguments, each ended by a NUL byte\n"
      "mapfile -d '' -t run < \"$batch/tasks/$task\" || exit 1\n"
      "export GSL_RNG_SEED=\"${run[1]}\"\n"
      "\"${run[@]:2}\"\n"
      "status=$?\n"
      "# The engine's exit status, whole or not at all\n"
      "printf '%s\\n' \"$status\" > \"$batch/status/$task.part\" && mv -f \"$batch/status/$task.part\" \"$batch/status/$task\"\n"
      "exit \"$status\"\n");
  return s.toUtf8();
}

}  // namespace fenkcluster
