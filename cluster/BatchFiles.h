// A cluster batch on disk: its folder, written once at submission and read
// back by every look.
//
// Contract: a batch lives in its own folder in the project folder,
// "<base>_BATCH_<number of its first run>":
//   batch.sh      the array script, a plain script that can be read and
//                 submitted again by hand from that folder (sbatch batch.sh)
//   batch.txt     what the batch was asked to be (the run record every run
//                 starts from, the cluster options), one "key<TAB>value" a line
//   runs.tsv      one row per run: task, run, K, seed, command (as echoed)
//   submitting    when sbatch was asked: a batch whose answer was lost is
//                 followed all the same, its job found by its name
//   job           the array's job id ("JOBID" or "JOBID;CLUSTER"), once
//                 sbatch has accepted the batch
//   tasks/N       task N's run folder, seed, program and arguments, each
//                 ended by a NUL byte: the words that batch.sh holds and
//                 runs, kept for running one task by hand (mode 0600)
//   logs/N.log    task N's merged output
//   status/N      the engine's exit status, written by the task when it ends
//   cancelled/N   the user cancelled the run and scancel took it
//   gone/N        when task N was first seen out of the queue without a status
//   registered/N  the run was registered into the project
// Each run has its run folder in the project folder from submission on, as a
// local run has from its start. Nobody but the submitter can write to the
// batch folder, its folders or the run folders, whatever the umask. Nothing
// here takes the project's lock or writes the project file: the caller holds
// the lock and saves.
#ifndef FENK_BATCHFILES_H
#define FENK_BATCHFILES_H

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ClusterBatch.h"

namespace fenkcluster {

// Writes the batch's folder and its runs' folders. On failure nothing of it
// is left and *error says why.
bool writeBatch(const Project &project, const Batch &batch, QString *error);
// Removes what writeBatch made (a batch that sbatch refused).
void discardBatch(const Project &project, const Batch &batch);
// Records the job id that sbatch gave, and its cluster when it named one.
bool recordJob(Batch &batch, const QString &jobId, QString *error, const QString &cluster = QString());
// Notes that sbatch is being asked, just before it is: should its answer be
// lost (a crash, Ctrl-C, a time-out), the batch is still followed and its
// job found by name.
bool markSubmitting(const Batch &batch, QString *error);

// The name of the project file that a batch folder belongs to (batch.txt's
// "project"); empty when it cannot be read.
QString batchProject(const QString &folder);

// Whether the batch is one of the project's: in its folder, and naming its
// project file.
bool batchOfProject(const Batch &batch, const Project &project);

// The project's batch folders, in the order of their numbers: those whose
// batch.txt names this project file, so that projects of one base name in
// one folder never see each other's batches.
QStringList batchFolders(const Project &project);
bool readBatch(const QString &folder, Batch *batch, QString *error);
// Reads the batch's job file into jobId and cluster, for a batch read before
// its job was recorded; false while there is none.
bool readJob(Batch &batch);

// Marks runs registered (after the project file holding them is saved).
void markRegistered(const Batch &batch, const QList<int> &indices);

// Marks runs cancelled by the user, once scancel has taken the cancel. Runs
// that left a status are left alone. Their folders go once the queue
// confirms (removeCancelledFolders), as an aborted local run's folder goes.
void markCancelled(const Batch &batch, const QList<int> &indices);

// The last lines of a task's log (at most `lines`), for a failed run.
QString logTail(const Batch &batch, int task, int lines = 5);
QString logPath(const Batch &batch, int task);

// The tasks that have a file in one of the batch's marker folders
// ("status", "registered", "cancelled"), from one listing.
QSet<int> tasksIn(const QString &folder);

// Reads a whole small file of ours; false when it cannot be read.
bool readSmallFile(const QString &path, QByteArray *bytes);

}  // namespace fenkcluster

#endif
