/*
 * Plans a batch: the request is checked, then each run gets a name from the project's counter, a
 * seed and a full engine command, and the first run's number names the batch. Seeds of earlier
 * batches are read back from their folders beforehand, and both ways of choosing seeds, counting
 * and drawing, avoid them. A plan that fails partway puts the project back as it was, and the
 * caller's batch is filled only on success.
 */
#include "ClusterBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <climits>
#include <random>

#include "BatchFiles.h"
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
  // Subtracting the counter from the limit, in 64 bits, keeps a huge count from overflowing the
  // test: with the counter at INT_MAX - 5, a count of 5 passes and 6 is refused.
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
  if (options.seedGiven && (options.seed < 1 || options.seed > kMaxSeed)) {
    if (error) *error = tr("Please give a seed from 1 to %1.").arg(kMaxSeed);
    return false;
  }
  Batch b;
  b.record = record;
  b.options = options;
  if (b.options.fenk.isEmpty()) b.options.fenk = defaultFenk(programFolder);
  // Without a path of its own, this program is looked for beside the other one, so the line above
  // must have filled that in first.
  if (b.options.fenkAdm.isEmpty()) b.options.fenkAdm = QFileInfo(b.options.fenk).absolutePath() + "/fenkAdm";
  b.memory = options.memory.isEmpty() ? defaultMemory(project, record, count, options.cpus) : options.memory;

  // Drawn once, each different and none used before, so that no two
  // replicates of the project share a stream.
  const QSet<quint32> used = usedSeeds(project);
  std::random_device device;
  std::uniform_int_distribution<quint32> draw(1, kMaxSeed);
  QSet<quint32> drawn;
  quint64 next = options.seed;  // the next counted seed
  bool skipped = false;
  // The copy is taken before the first name moves the counter, since any run in the loop below may
  // still fail.
  const Project before = project;
  auto fail = [&](const QString &why) {
    project = before;
    if (error) *error = why;
    return false;
  };
  for (qint64 i = 0; i < count; ++i) {
    BatchRun r;
    r.task = static_cast<int>(i);
    // The batch's folder is named after its first run: a name whose batch
    // folder is taken (by a project of the same base name) is passed over.
    do {
      // Each call moves the counter on, so passing over a taken folder gives up that run name too.
      // Later runs are not tested, because their numbers name no folder of a batch.
      if (!takeNextRunName(project, &r.name))
        return fail(tr("Error: the run counter of this project has reached %1.\n").arg(INT_MAX));
    } while (i == 0 && QFileInfo::exists(project.path + "/" + batchNamePrefix(project) +
                                         r.name.mid(r.name.lastIndexOf('_') + 1)));
    r.K = batchRunK(record, i);
    if (options.seedGiven) {
      // With 5 given and 6 used before, three runs get 5, 7 and 8. The counter only rises, so no
      // seed repeats within the batch.
      while (next <= kMaxSeed && used.contains(static_cast<quint32>(next))) {
        ++next;
        skipped = true;
      }
      if (next > kMaxSeed)
        return fail(tr("Seeds counted from %1 for %2 runs, past the seeds that earlier batches of this project "
                       "used, would pass %3. Please give a smaller seed.")
                        .arg(options.seed)
                        .arg(count)
                        .arg(kMaxSeed));
      r.seed = static_cast<quint32>(next++);
    } else {
      // Two sets are asked: one holds the seeds of this batch so far, the other those of earlier
      // batches. A hit in either draws again.
      do r.seed = draw(device);
      while (drawn.contains(r.seed) || used.contains(r.seed));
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
    // The batch's own program replaces the one the command was built with, before the argument
    // list and the echo are taken from it.
    command.program = run.q ? b.options.fenkAdm : b.options.fenk;
    r.command = QStringList{command.program} + command.arguments();
    r.echo = command.echo();
    b.runs.append(r);
  }
  // The first run's number names the batch.
  const QString first = b.runs.first().name;
  // A first run exists because count is at least 1. If its name ends in _12, the batch's name ends
  // in _BATCH_12.
  b.name = batchNamePrefix(project) + first.mid(first.lastIndexOf('_') + 1);
  b.folder = project.path + "/" + b.name;
  b.project = project.name;
  if (skipped)
    b.seedNote = tr("Seeds counted from %1 would repeat seeds of earlier batches of this project, so this batch's "
                    "seeds are %2 to %3, past the used ones.")
                     .arg(options.seed)
                     .arg(b.runs.first().seed)
                     .arg(b.runs.last().seed);
  *batch = b;
  return true;
}

QSet<quint32> usedSeeds(const Project &project) {
  QSet<quint32> seeds;
  const QStringList names =
      QDir(project.path).entryList({batchNamePrefix(project) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &n : names) {
    Batch b;
    // A folder that matches the pattern but cannot be read as a batch adds no seeds and does not
    // stop the search.
    if (readBatch(QDir(project.path).absoluteFilePath(n), &b, nullptr))
      for (const BatchRun &r : b.runs) seeds.insert(r.seed);
  }
  return seeds;
}

}  // namespace fenkcluster
