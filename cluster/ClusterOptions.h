// What a cluster batch asks of SLURM: the options of its sbatch, checked
// before anything is written, and their defaults.
#ifndef FENK_CLUSTEROPTIONS_H
#define FENK_CLUSTEROPTIONS_H

#include <QString>
#include <QStringList>

#include "project.h"
#include "run.h"

namespace fenkcluster {

// What the cluster is asked for; each field has a default that works on a
// plain cluster.
struct ClusterOptions {
  QString partition;       // empty: the cluster's default partition
  QString time;            // --time per run; empty: the partition's limit
  QString memory;          // --mem per run ("2G", "500M"); empty: the engine's estimate plus a margin
  int cpus = 1;            // --cpus-per-task
  int maxRunning = 0;      // the most tasks running at once (%M); 0: no limit
  QString account;         // empty: the user's default account
  QStringList sbatchArgs;  // further sbatch arguments, one #SBATCH line each
  QStringList before;      // shell lines run before each run (module load ...)
  QString fenk;            // fenk's path on the nodes; empty: the fenk beside this program
  QString fenkAdm;         // fenkAdm's path on the nodes; empty: beside fenk
  bool seedGiven = false;  // seeds count up from `seed`; else each is drawn once
  quint32 seed = 0;
};

// The first option that sbatch or the script could not take, as a sentence;
// empty when none.
QString clusterOptionsProblem(const ClusterOptions &options);

// The memory asked per run by default, in sbatch's form ("812M"): the
// engine's estimate of a run of the batch's largest K, plus a quarter and
// 256 MB for the program and the libraries.
QString defaultMemory(const Project &project, const Run &record, qint64 runs);

// The fenk of a batch whose options name none: the one beside the program.
QString defaultFenk(const QString &programFolder);

}  // namespace fenkcluster

#endif
