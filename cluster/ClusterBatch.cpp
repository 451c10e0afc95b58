#include "ClusterBatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <climits>
#include <random>

#include "RunData.h"
#include "enginecommand.h"
#include "regularopen.h"
#include "runchoice.h"
#include "runrecord.h"
#include "savefile.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

const char *const kFormat = "fenk cluster batch 1";

// A field of batch.txt or runs.tsv: tabs, line breaks and backslashes kept
// as escapes, so that one line holds one record whatever a path holds.
QString escaped(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == '\\') out += QLatin1String("\\\\");
    else if (c == '\t') out += QLatin1String("\\t");
    else if (c == '\n') out += QLatin1String("\\n");
    else if (c == '\r') out += QLatin1String("\\r");
    else out += c;
  }
  return out;
}

QString unescaped(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar n = text.at(++i);
    out += n == 't' ? QChar('\t') : n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n;
  }
  return out;
}

// A word for the shell, in single quotes: nothing in it is expanded.
QString shellQuoted(const QString &word) {
  QString q = word;
  q.replace('\'', QLatin1String("'\\''"));
  return '\'' + q + '\'';
}

bool hasLineBreak(const QString &text) {
  for (const QChar c : text)
    if (c == '\n' || c == '\r' || c == QChar(0)) return true;
  return false;
}

QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Reads a whole small file of ours; false when it cannot be read.
bool readSmallFile(const QString &path, QByteArray *bytes) {
  QFile f(path);
  if (!openRegularForReading(f)) return false;
  *bytes = f.readAll();
  return f.error() == QFileDevice::NoError;
}

// Writes a file into a folder made for it; no temporary is needed, since a
// batch that is not complete is never submitted.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (error) *error = tr("Cannot write %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

QSet<int> tasksIn(const QString &folder) {
  QSet<int> tasks;
  const QStringList names = QDir(folder).entryList(QDir::Files);
  for (const QString &n : names) {
    bool ok = false;
    const int t = n.toInt(&ok);
    if (ok && t >= 0 && QString::number(t) == n) tasks.insert(t);
  }
  return tasks;
}

QString batchNamePrefix(const Project &project) { return project.baseName() + "_BATCH_"; }

// The job's name: the batch's, in characters that need no quoting.
QString jobName(const QString &batchName) {
  QString name = QStringLiteral("fenk-") + batchName;
  for (QChar &c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-' && c != '.') c = '_';
  return name;
}

QByteArray script(const Project &project, const Batch &b) {
  QString s;
  s += QStringLiteral("#!/bin/bash\n");
  s += QStringLiteral("# FENK cluster batch %1 of the project %2:\n").arg(b.name, project.path + "/" + project.name);
  s += QStringLiteral("# %1 runs, %2 to %3, one array task each; runs.tsv lists each run's K,\n")
           .arg(b.runs.size())
           .arg(b.runs.first().name, b.runs.last().name);
  s += QStringLiteral("# seed and command line. To submit it again, from this folder: sbatch batch.sh\n");
  s += QStringLiteral("#SBATCH --job-name=%1\n").arg(jobName(b.name));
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

// The run record's fields in batch.txt, texts and flags: one table serves
// the writer and the reader, so that neither can miss a field.
struct RunField {
  const char *key;
  QString Run::*text;
  bool Run::*flag;
};
const RunField kRunFields[] = {
    {"q", nullptr, &Run::q},
    {"T", &Run::T, nullptr},
    {"admMod", &Run::admMod, nullptr},
    {"trendDegree", &Run::trendDegree, nullptr},
    {"hasCovariates", nullptr, &Run::hasCovariates},
    {"multipleK", nullptr, &Run::multipleK},
    {"runsPerK", &Run::runsPerK, nullptr},
    {"fromK", &Run::fromK, nullptr},
    {"toK", &Run::toK, nullptr},
    {"K", &Run::K, nullptr},
    {"P", &Run::P, nullptr},
    {"updatePsiParameter", nullptr, &Run::updatePsiParameter},
    {"sigma", &Run::sigma, nullptr},
    {"updateParameters", nullptr, &Run::updateParameters},
    {"D", &Run::D, nullptr},
    {"scOpt", &Run::scOpt, nullptr},
    {"S", &Run::S, nullptr},
    {"B", &Run::B, nullptr},
    {"C", nullptr, &Run::C},
    {"NJ", nullptr, &Run::NJ},
    {"map", &Run::map, nullptr},
    {"missingOut", nullptr, &Run::missingOut},
};

void addKey(QString &out, const QString &key, const QString &value) {
  out += key + '\t' + escaped(value) + '\n';
}

QByteArray description(const Project &project, const Batch &b) {
  const Run &r = b.record;
  const ClusterOptions &o = b.options;
  QString s;
  addKey(s, "format", QString::fromLatin1(kFormat));
  addKey(s, "project", project.name);
  addKey(s, "created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  addKey(s, "runs", QString::number(b.runs.size()));
  for (const RunField &f : kRunFields)
    addKey(s, QString::fromLatin1(f.key), f.text ? r.*f.text : yes(r.*f.flag));
  addKey(s, "partition", o.partition);
  addKey(s, "time", o.time);
  addKey(s, "memory", b.memory);
  addKey(s, "cpus", QString::number(o.cpus));
  addKey(s, "maxRunning", QString::number(o.maxRunning));
  addKey(s, "account", o.account);
  for (const QString &a : o.sbatchArgs) addKey(s, "sbatchArg", a);
  for (const QString &l : o.before) addKey(s, "before", l);
  addKey(s, "fenk", o.fenk);
  addKey(s, "fenkAdm", o.fenkAdm);
  addKey(s, "seedGiven", yes(o.seedGiven));
  addKey(s, "seed", QString::number(o.seed));
  return s.toUtf8();
}

QByteArray runList(const Batch &b) {
  QString s = QStringLiteral("task\trun\tK\tseed\tcommand\n");
  for (const BatchRun &r : b.runs)
    s += QString::number(r.task) + '\t' + escaped(r.name) + '\t' + escaped(r.K) + '\t' + QString::number(r.seed) +
         '\t' + escaped(r.echo) + '\n';
  return s.toUtf8();
}

QByteArray taskFile(const Project &project, const BatchRun &r) {
  QByteArray bytes;
  auto add = [&bytes](const QString &word) {
    bytes += word.toUtf8();
    bytes += '\0';
  };
  add(project.path + "/" + r.name);
  add(QString::number(r.seed));
  for (const QString &w : r.command) add(w);
  return bytes;
}

bool isBatchFolderOf(const Project &project, const QString &folder) {
  const QFileInfo fi(folder);
  if (fi.isSymLink() || !fi.isDir()) return false;
  if (QFileInfo(fi.absolutePath()).canonicalFilePath() != QFileInfo(project.path).canonicalFilePath()) return false;
  const QRegularExpression name(
      QStringLiteral("^%1[0-9]+$").arg(QRegularExpression::escape(batchNamePrefix(project))));
  return name.match(fi.fileName()).hasMatch();
}

// How a task that left no status ended, from what SLURM wrote into its log.
RunStatus endedByScheduler(const Batch &batch, int task) {
  RunStatus s;
  s.state = RunState::Ended;
  s.detail = tr("ended without a status");
  const QString tail = logTail(batch, task, 20);
  const QString upper = tail.toUpper();
  if (upper.contains(QLatin1String("DUE TO TIME LIMIT"))) {
    s.state = RunState::Timeout;
    s.detail = tr("ended by the scheduler at its time limit");
  } else if (upper.contains(QLatin1String("OUT OF MEMORY")) || upper.contains(QLatin1String("OOM-KILL")) ||
             upper.contains(QLatin1String("OOM_KILL")) || upper.contains(QLatin1String("DUE TO MEMORY"))) {
    s.state = RunState::OutOfMemory;
    s.detail = tr("ended by the scheduler: out of memory");
  } else if (upper.contains(QLatin1String("NODE FAIL"))) {
    s.state = RunState::NodeFail;
    s.detail = tr("ended by the failure of its node");
  } else if (upper.contains(QLatin1String("CANCELLED"))) {
    s.state = RunState::Cancelled;
    s.detail = tr("cancelled");
  }
  return s;
}

}  // namespace

QString clusterOptionsProblem(const ClusterOptions &o) {
  const QList<QPair<QString, QString>> texts = {{"partition", o.partition}, {"time", o.time},
                                                {"memory", o.memory},       {"account", o.account},
                                                {"fenk", o.fenk},           {"fenkAdm", o.fenkAdm}};
  for (const auto &t : texts) {
    if (hasLineBreak(t.second)) return tr("The %1 holds a line break.").arg(t.first);
    if (t.second.contains(QRegularExpression(QStringLiteral("\\s"))) && t.first != "fenk" && t.first != "fenkAdm")
      return tr("The %1 \"%2\" holds a blank.").arg(t.first, t.second);
  }
  static const QRegularExpression time(
      QStringLiteral("^([0-9]+|[0-9]+:[0-9]+|[0-9]+:[0-9]+:[0-9]+|[0-9]+-[0-9]+|[0-9]+-[0-9]+:[0-9]+|"
                     "[0-9]+-[0-9]+:[0-9]+:[0-9]+|UNLIMITED|INFINITE|unlimited|infinite)$"));
  if (!o.time.isEmpty() && !time.match(o.time).hasMatch())
    return tr("The time limit \"%1\" is not one that SLURM reads (minutes, MM:SS, HH:MM:SS, D-HH, D-HH:MM or "
              "D-HH:MM:SS).")
        .arg(o.time);
  static const QRegularExpression memory(QStringLiteral("^[1-9][0-9]*[KkMmGgTt]?$"));
  if (!o.memory.isEmpty() && !memory.match(o.memory).hasMatch())
    return tr("The memory \"%1\" is not one that SLURM reads (a whole number of megabytes, or with K, M, G or T).")
        .arg(o.memory);
  if (o.cpus < 1) return tr("The CPUs per run must be 1 or more.");
  if (o.maxRunning < 0) return tr("The most runs at once must be 0 (no limit) or more.");
  for (const QString &a : o.sbatchArgs) {
    if (hasLineBreak(a)) return tr("The sbatch argument \"%1\" holds a line break.").arg(a);
    if (!a.startsWith('-')) return tr("The sbatch argument \"%1\" is not an option (it begins with '-').").arg(a);
  }
  for (const QString &l : o.before)
    if (hasLineBreak(l)) return tr("A line to run before each run holds a line break.");
  if (!o.fenk.isEmpty() && QDir::isRelativePath(o.fenk))
    return tr("The path of fenk on the nodes, \"%1\", must be absolute.").arg(o.fenk);
  if (!o.fenkAdm.isEmpty() && QDir::isRelativePath(o.fenkAdm))
    return tr("The path of fenkAdm on the nodes, \"%1\", must be absolute.").arg(o.fenkAdm);
  return QString();
}

QString defaultMemory(const Project &project, const Run &record, qint64 runs) {
  fenk::RunDimensions dims;
  int n = 0;
  plainCount(project.N, &n);
  dims.N = n;
  plainCount(project.A, &n);
  dims.ploidy = n;
  plainCount(project.L, &n);
  dims.loci = n;
  plainCount(project.nQualVar, &n);
  dims.nQual = n;
  plainCount(project.nQuantVar, &n);
  dims.nQuant = n;
  dims.trendDegree = record.trendDegree.toInt();
  dims.sweeps = record.S.toLongLong();
  qint64 K = record.K.toLongLong();
  if (record.multipleK && runs > 0) K = batchRunK(record, runs - 1).toLongLong();
  dims.K = K;
  const double bytes = static_cast<double>(fenk::EstimateRunBytes(dims));
  const double MB = 1024.0 * 1024.0;
  const double asked = bytes * 1.25 / MB + 256.0;
  return QString::number(static_cast<qint64>(std::min(asked, 1e15)) + 1) + 'M';
}

QString defaultFenk(const QString &programFolder) { return QDir(programFolder).absoluteFilePath("fenk"); }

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
  b.memory = options.memory.isEmpty() ? defaultMemory(project, record, count) : options.memory;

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

bool writeBatch(const Project &project, const Batch &b, QString *error) {
  QDir projectDir(project.path);
  if (QFileInfo(b.folder).exists() || QFileInfo(b.folder).isSymLink()) {
    if (error) *error = tr("Cannot make the batch folder %1: it exists already.").arg(b.folder);
    return false;
  }
  if (!projectDir.mkdir(b.name)) {
    if (error) *error = tr("Cannot make the batch folder %1.").arg(b.folder);
    return false;
  }
  auto fail = [&](const QString &why) {
    if (error) *error = why;
    discardBatch(project, b);
    return false;
  };
  QDir folder(b.folder);
  for (const char *sub : {"tasks", "logs", "status", "cancelled", "registered"})
    if (!folder.mkdir(QString::fromLatin1(sub))) return fail(tr("Cannot make %1/%2.").arg(b.folder, sub));
  QString why;
  for (const BatchRun &r : b.runs) {
    if (!writeNewFile(b.folder + "/tasks/" + QString::number(r.task), taskFile(project, r), &why)) return fail(why);
    if (!projectDir.mkdir(r.name)) return fail(tr("Cannot make the run folder %1/%2.").arg(project.path, r.name));
  }
  if (!writeNewFile(b.folder + "/runs.tsv", runList(b), &why)) return fail(why);
  if (!writeNewFile(b.folder + "/batch.txt", description(project, b), &why)) return fail(why);
  if (!writeNewFile(b.folder + "/batch.sh", script(project, b), &why)) return fail(why);
  QFile::setPermissions(b.folder + "/batch.sh", QFile::permissions(b.folder + "/batch.sh") | QFileDevice::ExeOwner);
  return true;
}

void discardBatch(const Project &project, const Batch &b) {
  for (const BatchRun &r : b.runs) {
    const QString dir = project.path + "/" + r.name;
    if (isRunDirectory(project, dir)) QDir(project.path).rmdir(r.name);  // only when empty
  }
  if (isBatchFolderOf(project, b.folder)) QDir(b.folder).removeRecursively();
}

bool recordJob(Batch &b, const QString &jobId, QString *error) {
  QString why;
  if (!saveWholeFile(b.folder + "/job", (jobId + '\n').toUtf8(), &why)) {
    if (error) *error = why;
    return false;
  }
  b.jobId = jobId;
  return true;
}

QStringList batchFolders(const Project &project) {
  QDir dir(project.path);
  const QString prefix = batchNamePrefix(project);
  QStringList found;
  const QStringList names = dir.entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
  QList<QPair<qint64, QString>> numbered;
  for (const QString &n : names) {
    bool ok = false;
    const qint64 number = n.mid(prefix.size()).toLongLong(&ok);
    const QString folder = dir.absoluteFilePath(n);
    if (ok && isBatchFolderOf(project, folder) && QFileInfo::exists(folder + "/job"))
      numbered.append({number, folder});
  }
  std::sort(numbered.begin(), numbered.end());
  for (const auto &n : numbered) found.append(n.second);
  return found;
}

bool readBatch(const QString &folder, Batch *batch, QString *error) {
  Batch b;
  b.folder = QFileInfo(folder).absoluteFilePath();
  b.name = QFileInfo(folder).fileName();
  auto fail = [&](const QString &why) {
    if (error) *error = tr("Cannot read the batch %1: %2").arg(b.folder, why);
    return false;
  };
  QByteArray bytes;
  if (!readSmallFile(b.folder + "/batch.txt", &bytes)) return fail(tr("batch.txt cannot be read"));
  QHash<QString, QString> kv;
  Run &r = b.record;
  ClusterOptions &o = b.options;
  for (const QByteArray &line : bytes.split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0) continue;
    const QString key = QString::fromUtf8(line.left(tab));
    const QString value = unescaped(QString::fromUtf8(line.mid(tab + 1)));
    if (key == "sbatchArg") o.sbatchArgs.append(value);
    else if (key == "before") o.before.append(value);
    else kv.insert(key, value);
  }
  if (kv.value("format") != QLatin1String(kFormat)) return fail(tr("batch.txt is not a batch description"));
  auto flag = [&kv](const char *key) { return kv.value(key) == QLatin1String("true"); };
  for (const RunField &f : kRunFields) {
    if (f.text)
      r.*f.text = kv.value(QString::fromLatin1(f.key));
    else
      r.*f.flag = flag(f.key);
  }
  o.partition = kv.value("partition");
  o.time = kv.value("time");
  b.memory = kv.value("memory");
  o.memory = b.memory;
  o.cpus = kv.value("cpus").toInt();
  o.maxRunning = kv.value("maxRunning").toInt();
  o.account = kv.value("account");
  o.fenk = kv.value("fenk");
  o.fenkAdm = kv.value("fenkAdm");
  o.seedGiven = flag("seedGiven");
  o.seed = kv.value("seed").toUInt();

  if (!readSmallFile(b.folder + "/runs.tsv", &bytes)) return fail(tr("runs.tsv cannot be read"));
  const QList<QByteArray> lines = bytes.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines.at(i).isEmpty()) continue;
    const QList<QByteArray> f = lines.at(i).split('\t');
    if (f.size() != 5) return fail(tr("line %1 of runs.tsv is damaged").arg(i + 1));
    BatchRun run;
    bool ok = false;
    run.task = f.at(0).toInt(&ok);
    if (!ok || run.task != b.runs.size()) return fail(tr("line %1 of runs.tsv is damaged").arg(i + 1));
    run.name = unescaped(QString::fromUtf8(f.at(1)));
    run.K = unescaped(QString::fromUtf8(f.at(2)));
    run.seed = f.at(3).toUInt();
    run.echo = unescaped(QString::fromUtf8(f.at(4)));
    b.runs.append(run);
  }
  if (b.runs.isEmpty()) return fail(tr("runs.tsv lists no run"));
  if (readSmallFile(b.folder + "/job", &bytes)) b.jobId = QString::fromUtf8(bytes).trimmed();
  *batch = b;
  return true;
}

QString stateWord(RunState state) {
  switch (state) {
    case RunState::Queued: return QStringLiteral("queued");
    case RunState::Running: return QStringLiteral("running");
    case RunState::Finished: return QStringLiteral("finished");
    case RunState::Registered: return QStringLiteral("registered");
    case RunState::Failed: return QStringLiteral("failed");
    case RunState::Cancelled: return QStringLiteral("cancelled");
    case RunState::Timeout: return QStringLiteral("timeout");
    case RunState::OutOfMemory: return QStringLiteral("out-of-memory");
    case RunState::NodeFail: return QStringLiteral("node-fail");
    case RunState::Ended: return QStringLiteral("ended");
  }
  return QString();
}

QList<RunStatus> batchStatus(const Project &project, const Batch &b, const QueueView &queue) {
  const QSet<int> statusFiles = tasksIn(b.folder + "/status");
  const QSet<int> registered = tasksIn(b.folder + "/registered");
  const QSet<int> cancelled = tasksIn(b.folder + "/cancelled");
  QSet<QString> inProject;
  for (const Run &r : project.runs) inProject.insert(r.name);

  QList<RunStatus> out;
  out.reserve(b.runs.size());
  for (const BatchRun &run : b.runs) {
    RunStatus s;
    const int t = run.task;
    if (registered.contains(t) || inProject.contains(run.name)) {
      s.state = RunState::Registered;
    } else if (cancelled.contains(t)) {
      s.state = RunState::Cancelled;
      s.detail = tr("cancelled");
    } else if (statusFiles.contains(t)) {
      QByteArray bytes;
      bool ok = readSmallFile(b.folder + "/status/" + QString::number(t), &bytes);
      const int code = ok ? bytes.trimmed().toInt(&ok) : -1;
      s.exitCode = ok ? code : -1;
      if (!ok) {
        s.state = RunState::Failed;
        s.detail = tr("its status file cannot be read");
      } else if (code != 0) {
        s.state = RunState::Failed;
        s.detail = tr("the engine ended with exit code %1").arg(code);
      } else {
        Run r = b.record;
        r.name = run.name;
        setResultPaths(r, project.data);
        const QString missing = firstMissing(registrationFiles(project, r));
        if (missing.isEmpty()) {
          s.state = RunState::Finished;
        } else {
          s.state = RunState::Failed;
          s.detail = tr("%1 is missing").arg(missing);
        }
      }
    } else if (queue.known) {
      const QString word = queue.tasks.value(b.jobId + "_" + QString::number(t));
      if (word.isEmpty())
        s = endedByScheduler(b, t);
      else if (word == QLatin1String("RUNNING") || word == QLatin1String("COMPLETING"))
        s.state = RunState::Running;
      else
        s.state = RunState::Queued;
    } else {
      // The queue could not be asked: a task that has started has its log.
      s.state = QFileInfo::exists(logPath(b, t)) ? RunState::Running : RunState::Queued;
      s.detail = tr("the queue could not be read");
    }
    out.append(s);
  }
  return out;
}

bool needsQueue(const QList<RunStatus> &status) {
  for (const RunStatus &s : status)
    if (s.state == RunState::Queued || s.state == RunState::Running) return true;
  return false;
}

QList<int> runsToRegister(const QList<RunStatus> &status) {
  QList<int> ready;
  for (int i = 0; i < status.size(); ++i) {
    const RunState s = status.at(i).state;
    if (s == RunState::Queued || s == RunState::Running) break;
    if (s == RunState::Finished) ready.append(i);
  }
  return ready;
}

Run finishedRun(const Project &project, const Batch &batch, const BatchRun &run) {
  Run r = batch.record;
  r.K = run.K;
  r.name = run.name;
  setResultPaths(r, project.data);
  readCriteria(project, r);
  return r;
}

void markRegistered(const Batch &batch, const QList<int> &indices) {
  for (int i : indices) {
    QFile f(batch.folder + "/registered/" + QString::number(batch.runs.at(i).task));
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
}

void markCancelled(const Project &project, const Batch &batch, const QList<int> &indices) {
  const QSet<int> statusFiles = tasksIn(batch.folder + "/status");
  for (int i : indices) {
    const BatchRun &run = batch.runs.at(i);
    if (statusFiles.contains(run.task)) continue;
    QFile f(batch.folder + "/cancelled/" + QString::number(run.task));
    if (f.open(QIODevice::WriteOnly)) f.close();
    removeRunDirectory(project, project.path + "/" + run.name);
  }
}

QString logPath(const Batch &batch, int task) { return batch.folder + "/logs/" + QString::number(task) + ".log"; }

QString logTail(const Batch &batch, int task, int lines) {
  QFile f(logPath(batch, task));
  if (!openRegularForReading(f)) return QString();
  const qint64 keep = 8192;
  if (f.size() > keep) f.seek(f.size() - keep);
  QStringList all = QString::fromUtf8(f.readAll()).split('\n');
  while (!all.isEmpty() && all.last().trimmed().isEmpty()) all.removeLast();
  if (all.size() > lines) all = all.mid(all.size() - lines);
  return all.join('\n');
}

}  // namespace fenkcluster
