#include "ClusterBatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <climits>
#include <random>

#include "enginecommand.h"
#include "runchoice.h"
#include "runrecord.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

}  // namespace

QString batchNamePrefix(const Project &project) { return project.baseName() + "_BATCH_"; }

bool planBatch(Project &project, const Run &record, qint64 count, const ClusterOptions &options,
               const QString &programFolder, Batch *batch, QString *error) {
  if (count < 1 || count > qint64(INT_MAX) - project.i) {
    if (error)
      *error = tr("A batch of %1 runs would take the run counter of this project (now %2) past %3.")
                   .arg(count)
                   .arg(project.i)
                   .arg(INT_MAX);
    return false;
  }
  const QString problem = clusterOptionsProblem(options);
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return false;
  }
  if (options.seedGiven && quint64(options.seed) + quint64(count - 1) > quint64(UINT32_MAX)) {
    if (error)
      *error = tr("Seeds counted from %1 for %2 runs would pass %3.").arg(options.seed).arg(count).arg(UINT32_MAX);
    return false;
  }
  Batch b;
  b.record = record;
  b.options = options;
  if (b.options.fenk.isEmpty()) b.options.fenk = defaultFenk(programFolder);
  if (b.options.fenkAdm.isEmpty()) b.options.fenkAdm = QFileInfo(b.options.fenk).absolutePath() + "/fenkAdm";
  b.memory = options.memory.isEmpty() ? defaultMemory(project, record, count, options.cpus) : options.memory;

  // Drawn once, each different, so that no two replicates share a stream.
  std::random_device device;
  std::uniform_int_distribution<quint32> draw(1, UINT32_MAX);
  QSet<quint32> drawn;
  const Project before = project;
  for (qint64 i = 0; i < count; ++i) {
    BatchRun r;
    r.task = static_cast<int>(i);
    if (!takeNextRunName(project, &r.name)) {
      project = before;
      if (error) *error = tr("Error: the run counter of this project has reached %1.\n").arg(INT_MAX);
      return false;
    }
    r.K = batchRunK(record, i);
    if (options.seedGiven) {
      r.seed = options.seed + static_cast<quint32>(i);
    } else {
      do r.seed = draw(device);
      while (drawn.contains(r.seed));
      drawn.insert(r.seed);
    }
    Run run = record;
    run.K = r.K;
    run.name = r.name;
    RunFiles files;
    files.runDirectory = project.path + "/" + r.name;
    if (run.C) files.configuration = project.path + "/" + (run.q ? project.zadmCAR : project.znoAdm);
    files.voronoi = project.path + "/" + project.c;
    EngineCommand command = run.q ? fenkAdmCommand(project, run, files) : fenkCommand(project, run, files);
    command.program = run.q ? b.options.fenkAdm : b.options.fenk;
    r.command = QStringList{command.program} + command.arguments();
    r.echo = command.echo();
    b.runs.append(r);
  }
  // The first run's number names the batch.
  const QString first = b.runs.first().name;
  b.name = batchNamePrefix(project) + first.mid(first.lastIndexOf('_') + 1);
  b.folder = project.path + "/" + b.name;
  *batch = b;
  return true;
}

}  // namespace fenkcluster
