// A batch of runs sent to a SLURM cluster as one job array: its plan.
//
// What: plans a batch (its runs' names from the project's counter, their
// seeds and engine command lines). BatchFiles writes it and reads it back,
// BatchScript makes its array script, BatchStates tells its runs' states.
#ifndef FENK_CLUSTERBATCH_H
#define FENK_CLUSTERBATCH_H

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ClusterOptions.h"
#include "project.h"
#include "run.h"

namespace fenkcluster {

struct BatchRun {
  int task = 0;          // the array index
  QString name;          // the run's name
  QString K;             // its number of clusters
  quint32 seed = 0;      // GSL_RNG_SEED of its engine
  QStringList command;   // the program, then its arguments
  QString echo;          // the command as the information window echoes it
};

// Seeds are whole numbers in [1, kMaxSeed]: every GSL generator takes them
// whole (some keep only 31 bits of a seed, so larger ones would repeat).
const quint32 kMaxSeed = 2147483647u;

struct Batch {
  QString folder;        // absolute path
  QString name;          // the folder's name
  QString project;       // the project file's name (in the folder above), whose batch it is
  QString jobId;         // empty until sbatch has accepted it
  QString cluster;       // sbatch's cluster ("JOBID;CLUSTER"); empty for the default one
  Run record;            // what every run starts from (no name, K the lowest)
  ClusterOptions options;
  QString memory;        // as asked of sbatch
  QList<BatchRun> runs;
  QString seedNote;      // not stored: why counted seeds skipped used ones, for the user
};

// Plans a batch of `count` runs from `record`: raises the project's counter
// past each run's name (takeNextRunName) and gives each run its seed and
// command. The project's counter is the caller's to save or to put back.
// No seed of the project's earlier batches (usedSeeds) is given again:
// drawn seeds avoid them, and seeds counted from options.seed step past them,
// which batch->seedNote then says.
bool planBatch(Project &project, const Run &record, qint64 count, const ClusterOptions &options,
               const QString &programFolder, Batch *batch, QString *error);

// Every seed that the project's batches have given their runs, from their
// runs.tsv, whether their jobs were ever recorded or not.
QSet<quint32> usedSeeds(const Project &project);

// "<base>_BATCH_": the start of the project's batch folders' names.
QString batchNamePrefix(const Project &project);

}  // namespace fenkcluster

#endif
