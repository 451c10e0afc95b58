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
  QString memory;          // --mem per run ("2G", "500M"); empty: defaultMemory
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
// empty when none. Further sbatch arguments are options (they begin with
// '-'), and none of them gives what the batch sets itself (--array,
// --output, --error, --open-mode, --job-name, --chdir, --wrap) or what has a
// field of its own (--partition, --time, --mem, --mem-per-cpu,
// --cpus-per-task, --account), in the long, the short or an abbreviated
// form that sbatch reads.
QString clusterOptionsProblem(const ClusterOptions &options);

// The memory asked per run by default, in sbatch's form ("812M"): the
// engine's estimate of a run of the batch's largest K on `cpus` CPUs (as a
// batch asks them; 0: any number, which holds for every run and asks the
// most), plus what the program itself holds and a margin. The allele values
// are counted in the project's data file (up to 20 million allele copies;
// four a locus are assumed beyond, or when the file cannot be read). Never
// below a run's measured peak; within 1.5 times of it on one CPU for data of
// 1,000 x 2,000 to 10,000 x 10,000 at K up to 12 (bench/cluster_memory_bench.sh).
QString defaultMemory(const Project &project, const Run &record, qint64 runs, int cpus = 1);

// The fenk of a batch whose options name none: the one beside the program.
QString defaultFenk(const QString &programFolder);

}  // namespace fenkcluster

#endif
