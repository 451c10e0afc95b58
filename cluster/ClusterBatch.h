// A batch of runs sent to a SLURM cluster as one job array, on disk.
//
// What: plans a batch (its runs' names from the project's counter, their
// seeds and engine command lines), writes its folder, reads it back, tells
// each run's state from what its task left, and gives the runs that are
// ready to be registered, in the order of their numbers.
//
// Contract: a batch lives in its own folder in the project folder,
// "<base>_BATCH_<number of its first run>":
//   batch.sh      the array script, a plain script that can be read and
//                 submitted again by hand from that folder (sbatch batch.sh)
//   batch.txt     what the batch was asked to be (the run record every run
//                 starts from, the cluster options), one "key<TAB>value" a line
//   runs.tsv      one row per run: task, run, K, seed, command (as echoed)
//   job           the array's job id, once sbatch has accepted the batch
//   tasks/N       task N's run folder, seed, program and arguments, each
//                 ended by a NUL byte: what the script runs
//   logs/N.log    task N's merged output
//   status/N      the engine's exit status, written by the task when it ends
//   cancelled/N   the run was cancelled by the user
//   registered/N  the run was registered into the project
// Each run has its run folder in the project folder from submission on, as a
// local run has from its start. Nothing here takes the project's lock or
// writes the project file: the caller holds the lock and saves.
//
// Notes: the state of a run never depends on accounting (sacct): the status
// file, the markers and the result files say what ended; the scheduler's
// queue (squeue) says what is queued or running; a task that left no status
// and is not in the queue was ended by the scheduler, for the reason its log
// gives where it gives one. Folders are read with one listing each, so a
// look at a batch of a thousand runs costs a few milliseconds.
#ifndef FENK_CLUSTERBATCH_H
#define FENK_CLUSTERBATCH_H

#include <QHash>
#include <QList>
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

struct BatchRun {
  int task = 0;          // the array index
  QString name;          // the run's name
  QString K;             // its number of clusters
  quint32 seed = 0;      // GSL_RNG_SEED of its engine
  QStringList command;   // the program, then its arguments
  QString echo;          // the command as the information window echoes it
};

struct Batch {
  QString folder;        // absolute path
  QString name;          // the folder's name
  QString jobId;         // empty until sbatch has accepted it
  Run record;            // what every run starts from (no name, K the lowest)
  ClusterOptions options;
  QString memory;        // as asked of sbatch
  QList<BatchRun> runs;
};

// The fenk of a batch whose options name none: the one beside the program.
QString defaultFenk(const QString &programFolder);

// Plans a batch of `count` runs from `record`: raises the project's counter
// past each run's name (takeNextRunName) and gives each run its seed and
// command. The project's counter is the caller's to save or to put back.
bool planBatch(Project &project, const Run &record, qint64 count, const ClusterOptions &options,
               const QString &programFolder, Batch *batch, QString *error);

// Writes the batch's folder and its runs' folders. On failure nothing of it
// is left and *error says why.
bool writeBatch(const Project &project, const Batch &batch, QString *error);
// Removes what writeBatch made (a batch that sbatch refused).
void discardBatch(const Project &project, const Batch &batch);
// Records the job id that sbatch gave.
bool recordJob(Batch &batch, const QString &jobId, QString *error);

// The project's batch folders, in the order of their numbers.
QStringList batchFolders(const Project &project);
bool readBatch(const QString &folder, Batch *batch, QString *error);

enum class RunState { Queued, Running, Finished, Registered, Failed, Cancelled, Timeout, OutOfMemory, NodeFail, Ended };
// One word: queued, running, finished, registered, failed, cancelled,
// timeout, out-of-memory, node-fail, ended.
QString stateWord(RunState state);

struct RunStatus {
  RunState state = RunState::Queued;
  int exitCode = -1;     // the engine's, when a status was left
  QString detail;        // why it failed or ended, for the user
};

// What squeue said: for each task it lists ("JOB_TASK"), its state word
// (PENDING, RUNNING, ...). `known` is false when squeue could not be asked,
// so that a task missing from it is not taken for ended.
struct QueueView {
  bool known = false;
  QHash<QString, QString> tasks;
};

// The state of every run of the batch. Registered runs are those marked,
// and those that the project already holds by name.
QList<RunStatus> batchStatus(const Project &project, const Batch &batch, const QueueView &queue);

// Whether any run of the batch may still change by itself (queued or
// running, or not yet seen ended).
bool needsQueue(const QList<RunStatus> &status);

// The runs to register now, as indices into batch.runs, in the order of
// their numbers: the finished runs up to the first run still queued or
// running, so that a batch's runs reach the project in that order.
QList<int> runsToRegister(const QList<RunStatus> &status);

// The run record of a finished run, with its criteria read, as a local run
// is registered.
Run finishedRun(const Project &project, const Batch &batch, const BatchRun &run);
// Marks runs registered (after the project file holding them is saved).
void markRegistered(const Batch &batch, const QList<int> &indices);

// Marks runs cancelled and removes their run folders, as an aborted local
// run's folder is removed. Runs that have ended are left alone.
void markCancelled(const Project &project, const Batch &batch, const QList<int> &indices);

// The last lines of a task's log (at most `lines`), for a failed run.
QString logTail(const Batch &batch, int task, int lines = 5);
QString logPath(const Batch &batch, int task);

}  // namespace fenkcluster

#endif
