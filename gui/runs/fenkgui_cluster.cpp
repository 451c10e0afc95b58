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
  auto *options = new ClusterDialog(defaultMemory(project, record, count), defaultFenk(programFolder));
  options->setOptions(rememberedOptions(projectFile));
  if (UiSeam::current().exec(options) != QDialog::Accepted) {
    delete options;
    return;
  }
  ClusterOptions chosen = options->options();
  delete options;
  remember(projectFile, chosen);
  // Runs with admixture read the Voronoi file on the nodes, as a local run does.
  if (!generateVNC()) {
    infoWindow->append(tr("Cannot run project!\n"));
    return;
  }
  if (chosen.fenkAdm.isEmpty() && record.q)
    chosen.fenkAdm = QFileInfo(NewRunDialog::admixtureEngine()).absoluteFilePath();

  // The next run dialog opens with this batch's values, as after a local batch.
  Run last = record;
  last.K = batchRunK(record, count - 1);
  rememberRunParameters(last);

  const int counterBefore = project.i;
  auto planned = std::make_shared<Batch>();
  QString error;
  if (!planBatch(project, record, count, chosen, programFolder, planned.get(), &error) ||
      !writeBatch(project, *planned, &error)) {
    project.i = counterBefore;
    ui::warning(this, error);
    return;
  }
  infoWindow->append(tr("Submitting %1 runs to the cluster (%2 to %3, batch folder %4)...\n")
                         .arg(planned->runs.size())
                         .arg(planned->runs.first().name, planned->runs.last().name, planned->folder));
  clusterSubmitting = true;
  updateMenus();
  const ToolCall call = sbatchCall(*planned);
  sbatchProcess = startTool(this, call, [this, planned, counterBefore, call](const ToolResult &r) {
    sbatchProcess = nullptr;
    clusterSubmitting = false;
    QString jobId, why = r.failure(call);
    if (why.isEmpty() && !parseJobId(r.output, &jobId))
      why = tr("sbatch answered \"%1\", not a job id").arg(r.output.trimmed());
    QString error;
    if (why.isEmpty() && !recordJob(*planned, jobId, &error)) {
      // Not followed, so not kept: the job goes too.
      runTool(scancelCall(*planned), 10000);
      why = error;
    }
    if (!why.isEmpty()) {
      discardBatch(project, *planned);
      project.i = counterBefore;
      infoWindow->append(tr("The batch was not submitted: %1\n").arg(why));
      ui::warning(this, tr("The batch was not submitted to the cluster:\n%1").arg(why));
      updateMenus();
      return;
    }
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
    QList<RunRef> ready = runsReady(views);
    const bool more = ready.size() > kRegisterPerTurn;
    if (more) ready = ready.mid(0, kRegisterPerTurn);
    for (const RunRef &ref : ready) {
      const Batch &b = views.at(ref.first).batch;
      project.runs.append(finishedRun(project, b, b.runs.at(ref.second)));
      if (projectRunsItem) addRunToProjectTree(project.runs.last());
      infoWindow->append(tr("%1 finished on the cluster and is registered.\n").arg(project.runs.last().name));
    }
    if (!ready.isEmpty()) {
      summary->addLastRuns(int(ready.size()));
      for (const RunRef &ref : ready) clusterUnsaved.append({views.at(ref.first).batch.folder, ref.second});
      projectModified = true;
    }
    for (const RunRef &ref : ready) views[ref.first].status[ref.second].state = RunState::Registered;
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
    // A cancelled run's folder goes, also when its engine wrote into it
    // after the cancel.
    for (const BatchView &v : views)
      for (int i = 0; i < v.status.size(); ++i)
        if (v.status.at(i).state == RunState::Cancelled)
          removeRunDir(project.path + "/" + v.batch.runs.at(i).name);
  }
  // Each run that ended without results is told once, with where its files are.
  for (const BatchView &v : views)
    for (int i = 0; i < v.status.size(); ++i) {
      const RunStatus &s = v.status.at(i);
      const RunState st = s.state;
      if (st == RunState::Failed || st == RunState::Timeout || st == RunState::OutOfMemory ||
          st == RunState::NodeFail || st == RunState::Ended) {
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
  if (!projectModified)
    for (const BatchView &v : clusterWatch->views()) {
      QList<int> saved;
      for (const auto &run : clusterUnsaved)
        if (run.first == v.batch.folder) saved.append(run.second);
      markRegistered(v.batch, saved);
    }
  clusterUnsaved.clear();
}

void FENKGUI::cancelClusterRuns(int batchIndex, int runIndex) {
  const QList<BatchView> &views = clusterWatch->views();
  if (batchIndex < 0 || batchIndex >= views.size()) return;
  const Batch batch = views.at(batchIndex).batch;
  QStringList names;
  if (runIndex >= 0) {
    names << batch.runs.at(runIndex).name;
  } else {
    for (int i = 0; i < batch.runs.size(); ++i) {
      const RunState s = views.at(batchIndex).status.value(i).state;
      if (s == RunState::Queued || s == RunState::Running) names << batch.runs.at(i).name;
    }
  }
  if (names.isEmpty()) return;
  const QString question =
      runIndex >= 0 ? tr("Do you really want to cancel %1?\n\nIts folder and all its results will be deleted.")
                          .arg(names.first())
                    : tr("Do you really want to cancel the %1 unfinished runs of %2?\n\n"
                         "Their folders and all their results will be deleted.")
                          .arg(names.size())
                          .arg(batch.name);
  if (!ui::question(this, question)) return;
  const ToolCall call = scancelCall(batch, runIndex >= 0 ? batch.runs.at(runIndex).task : -1);
  startTool(this, call, [this, batch, names, call](const ToolResult &r) {
    const QString why = r.failure(call);
    if (!why.isEmpty()) {
      ui::warning(this, tr("The cluster did not cancel the runs:\n%1").arg(why));
      return;
    }
    if (!projectOpen) return;
    QList<int> indices;
    for (int i = 0; i < batch.runs.size(); ++i)
      if (names.contains(batch.runs.at(i).name)) indices << i;
    markCancelled(project, batch, indices);
    for (const QString &n : names) infoWindow->append(tr("%1 was cancelled on the cluster.\n").arg(n));
    clusterWatch->lookSoon();
  });
}
