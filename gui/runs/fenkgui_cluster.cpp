// Main window: run batches on a SLURM cluster. Run on Cluster submits a
// batch as one job array; the cluster watch tells the runs' states every few
// seconds, and the finished runs are registered here as a local run is,
// in the order of their numbers. Nothing waits on the GUI thread: sbatch,
// squeue and scancel run as QProcesses whose answers arrive as events.
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <climits>

#include "ClusterBatch.h"
#include "ClusterFollow.h"
#include "Slurm.h"
#include "enginecommand.h"
#include "fenkgui.h"
#include "runchoice.h"
#include "runrecord.h"
#include "runs/clusterdialog.h"
#include "runs/clusterpanel.h"
#include "runs/clusterwatch.h"
#include "runs/newrundialog.h"
#include "runs/runsummary.h"
#include "uiseam.h"

using namespace fenkcluster;

namespace {

// Runs registered per turn of the event loop: a thousand finished runs
// reach the project without the window stalling.
const int kRegisterPerTurn = 20;
// The least time between two saves of registered cluster runs.
const int kSaveEveryMsecs = 2000;
// How long closing the project waits for an sbatch still answering.
const int kSbatchMsecs = 120000;

}  // namespace

void FENKGUI::runOnCluster() {
  RunChoice choice;
  qint64 count = 0;
  if (!askRunChoice(&choice, &count)) return;
  Run record = batchRunRecord(project, choice);

  const QString programFolder = QCoreApplication::applicationDirPath();
  // The memory an empty field asks follows the CPUs chosen (the data file's
  // alleles are counted once, and remembered).
  auto *options = new ClusterDialog(defaultMemory(project, record, count), defaultFenk(programFolder));
  options->setMemoryEstimate(
      [this, record, count](int cpus) { return defaultMemory(project, record, count, cpus); });
  options->setOptions(rememberedOptions(projectFile));
  if (UiSeam::current().exec(options) != QDialog::Accepted) {
    delete options;
    return;
  }
  const ClusterOptions typed = options->options();
  delete options;
  remember(projectFile, typed);
  ClusterOptions chosen = typed;
  // Runs with admixture read the Voronoi file on the nodes, as a local run does.
  if (!generateVNC()) {
    infoWindow->append(tr("Cannot run project!\n"));
    return;
  }
  if (chosen.fenkAdm.isEmpty() && record.q)
    chosen.fenkAdm = QFileInfo(NewRunDialog::admixtureEngine()).absoluteFilePath();

  // The next run dialog opens with this batch's values and its range of K.
  rememberRunParameters(record);

  const int counterBefore = project.i;
  auto planned = std::make_shared<Batch>();
  QString error;
  if (!planBatch(project, record, count, chosen, programFolder, planned.get(), &error) ||
      !writeBatch(project, *planned, &error)) {
    project.i = counterBefore;
    ui::warning(this, error);
    return;
  }
  // The next counted seed follows this batch's.
  remember(projectFile, typed, planned.get());
  if (!planned->seedNote.isEmpty()) infoWindow->append(planned->seedNote + '\n');
  infoWindow->append(tr("Submitting %1 runs to the cluster (%2 to %3, batch folder %4)...\n")
                         .arg(planned->runs.size())
                         .arg(planned->runs.first().name, planned->runs.last().name, planned->folder));
  // The runs' names are taken and sbatch's asking is noted before it is
  // asked: should its answer be lost (the shell ends, sbatch is killed), the
  // batch is followed all the same and its job found by its name.
  if (!markSubmitting(*planned, &error)) {
    discardBatch(project, *planned);
    project.i = counterBefore;
    ui::warning(this, error);
    return;
  }
  projectModified = true;
  saveProject();
  clusterSubmitting = true;
  updateMenus();
  const ToolCall call = sbatchCall(*planned);
  sbatchProcess = startTool(this, call, [this, planned, counterBefore, call](const ToolResult &r) {
    sbatchProcess = nullptr;
    clusterSubmitting = false;
    QString jobId, cluster, error;
    if (!r.started || r.refused()) {
      // sbatch surely did not take it: nothing is kept or reserved.
      const QString why = r.failure(call);
      discardBatch(project, *planned);
      project.i = counterBefore;
      projectModified = true;
      saveProject();
      infoWindow->append(tr("The batch was not submitted: %1\n").arg(why));
      ui::warning(this, tr("The batch was not submitted to the cluster:\n%1").arg(why));
      updateMenus();
      return;
    }
    if (!parseJobId(r.output, &jobId, &cluster)) {
      // A job may exist: the batch is kept and followed by its job's name.
      const QString why = r.exitCode == 0 ? tr("sbatch answered \"%1\", not a job id").arg(r.output.trimmed())
                                          : r.failure(call);
      infoWindow->append(tr("The cluster's answer to the batch %1 was lost (%2). The batch is kept: its job is "
                            "found by its name, or it is shown as submitted, job unknown.\n")
                             .arg(planned->folder, why));
      clusterWatch->lookSoon();
      updateMenus();
      return;
    }
    // Without its job file, the batch is followed by its job's name.
    if (!recordJob(*planned, jobId, &error, cluster))
      infoWindow->append(tr("%1 (the batch is followed by its job's name)\n").arg(error));
    projectModified = true;
    saveProject();
    infoWindow->append(tr("Cluster job %1: %2 runs, %3 to %4, %5 memory each. Their logs are in %6/logs.\n")
                           .arg(jobId)
                           .arg(planned->runs.size())
                           .arg(planned->runs.first().name, planned->runs.last().name, planned->memory,
                                planned->folder));
    clusterWatch->lookSoon();
    updateMenus();
  });
}

// Waits for an sbatch still answering, so that a batch is never left
// half-submitted by the end of the project or of the shell.
void FENKGUI::finishClusterSubmission() {
  // The answer is handled inside the wait, where the process reports it.
  if (sbatchProcess) sbatchProcess->waitForFinished(kSbatchMsecs);
}

void FENKGUI::clusterLooked() {
  if (!projectOpen) return;
  QList<BatchView> &views = clusterWatch->views();
  // The lock's holder registers; a project opened without its lock (a
  // read-only folder) only shows the states.
  if (projectLock.isLocked()) {
    const QList<TakenRun> taken = takeFinished(project, views, kRegisterPerTurn);
    const bool more = !runsReady(views).isEmpty();
    for (qsizetype k = project.runs.size() - taken.size(); k < project.runs.size(); ++k) {
      if (projectRunsItem) addRunToProjectTree(project.runs[k]);
      infoWindow->append(tr("%1 finished on the cluster and is registered.\n").arg(project.runs.at(k).name));
    }
    if (!taken.isEmpty()) {
      summary->addLastRuns(int(taken.size()));
      clusterUnsaved.append(taken);
      projectModified = true;
    }
    // Saved once the backlog is registered, in a turn of its own and at most
    // every few seconds: writing a project of a thousand runs and waiting
    // for the disk takes tens of milliseconds, more on a busy disk. Runs
    // registered but not yet saved are registered again should the shell
    // end before (closing the project saves them).
    if (!more && !clusterUnsaved.isEmpty() && !clusterSaveDue) {
      clusterSaveDue = true;
      QTimer::singleShot(kSaveEveryMsecs, this, &FENKGUI::saveClusterRuns);
    }
    if (more) QTimer::singleShot(0, this, &FENKGUI::clusterLooked);
    // A cancel the user asked for, once the queue confirmed it: its run's
    // folder goes, also when its engine wrote into it after the cancel.
    removeCancelledFolders(project, views);
  }
  // Each run that ended without results is told once, with where its files
  // are; so is a batch whose job is unknown.
  for (const BatchView &v : views)
    for (int i = 0; i < v.status.size(); ++i) {
      const RunStatus &s = v.status.at(i);
      const RunState st = s.state;
      if (st == RunState::JobUnknown) {
        if (clusterRunsTold.contains(v.batch.folder)) continue;
        clusterRunsTold.insert(v.batch.folder);
        infoWindow->append(tr("The batch %1 was submitted, job unknown: %2.\n").arg(v.batch.folder, s.detail));
      } else if (didNotFinish(st)) {
        const QString &name = v.batch.runs.at(i).name;
        if (clusterRunsTold.contains(name)) continue;
        clusterRunsTold.insert(name);
        infoWindow->append(tr("%1 did not finish on the cluster (%2): %3.\nIts folder %4 and its log %5 are kept.\n")
                               .arg(name, stateWord(st), s.detail, project.path + "/" + name,
                                    logPath(v.batch, v.batch.runs.at(i).task)));
      }
    }
  clusterPanel->show(views, clusterWatch->queueProblem());
  updateMenus();
}

void FENKGUI::saveClusterRuns() {
  clusterSaveDue = false;
  if (!projectOpen || clusterUnsaved.isEmpty()) return;
  saveProject();
  // Marked only once the project file holds them; unmarked runs that the
  // project holds count as registered all the same.
  if (!projectModified) confirmRegistered(clusterWatch->views(), clusterUnsaved);
  clusterUnsaved.clear();
}

void FENKGUI::cancelClusterRuns(int batchIndex, int runIndex) {
  const QList<BatchView> &views = clusterWatch->views();
  if (batchIndex < 0 || batchIndex >= views.size()) return;
  const Batch batch = views.at(batchIndex).batch;
  // Only what the last look saw queued or running: a run that has left the
  // queue ended for a reason of its own, and is never marked cancelled.
  QList<int> open;
  for (int i = 0; i < batch.runs.size(); ++i) {
    if ((runIndex < 0 || i == runIndex) && cancellableState(views.at(batchIndex).status.value(i).state)) open << i;
  }
  QList<int> inQueue;
  const QStringList ids = queuedIds(batch, open, clusterWatch->queueView(), runIndex < 0, &inQueue);
  if (ids.isEmpty()) {
    if (runIndex >= 0)
      ui::warning(this, tr("%1 is not in the cluster's queue: it has ended, or its end is not yet confirmed.")
                            .arg(batch.runs.at(runIndex).name));
    return;
  }
  QStringList names;
  for (int i : inQueue) names << batch.runs.at(i).name;
  const QString question =
      runIndex >= 0 ? tr("Do you really want to cancel %1?\n\nIts folder and all its results will be deleted.")
                          .arg(names.first())
                    : tr("Do you really want to cancel the %1 unfinished runs of %2?\n\n"
                         "Their folders and all their results will be deleted.")
                          .arg(names.size())
                          .arg(batch.name);
  if (!ui::question(this, question)) return;
  const ToolCall call = scancelCall(batch.cluster, ids);
  const QString file = projectFile;
  startTool(this, call, [this, batch, inQueue, names, call, file](const ToolResult &r) {
    const QString why = r.failure(call);
    if (!why.isEmpty()) {
      ui::warning(this, tr("The cluster did not cancel the runs:\n%1").arg(why));
      return;
    }
    // The answer may come after the user closed the project or opened another.
    if (!projectOpen || projectFile != file) return;
    // Marked only: the folders go once the queue shows the tasks ended.
    markCancelled(batch, inQueue);
    for (const QString &n : names) infoWindow->append(tr("%1 was cancelled on the cluster.\n").arg(n));
    clusterWatch->lookSoon();
  });
}
