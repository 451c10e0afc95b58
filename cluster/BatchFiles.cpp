/*
 * Turns a batch in memory into a folder of plain text files, and such a folder back into a batch.
 * writeBatch makes the folders and files; markSubmitting and recordJob later add the small files
 * that make batchFolders list the folder as submitted. readBatch rebuilds the batch from
 * batch.txt, runs.tsv and, if there is one, job. After submission the state of a run is kept as a
 * file named by its task number, so marking a run means creating a file and asking means listing a
 * folder with tasksIn.
 */
#include "BatchFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include "BatchScript.h"
#include "BatchText.h"
#include "regularopen.h"
#include "runrecord.h"
#include "savefile.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// readBatch refuses a batch.txt whose format line is not exactly this text, so changing it makes
// the batches already on disk unreadable.
const char *const kFormat = "fenk cluster batch 1";

// The reader takes exactly "true" as true and anything else, a missing key included, as false.
QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Modes of what a batch writes: nobody but the submitter may write there
// (the umask can take more away, never add), and task files only the
// submitter reads.
const QFileDevice::Permissions kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther;
const QFileDevice::Permissions kPrivateFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes a file into a folder made for it, created with `mode`; no temporary
// is needed, since a batch that is not complete is never submitted.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error,
                  QFileDevice::Permissions mode = kFileMode) {
  QFile f(path);
  // NewOnly makes the open fail when something has that name already. The flush brings a full disk
  // to light here, while it can still be reported, and a short write counts as a failure.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (error) *error = tr("Cannot write %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

// The run record's fields in batch.txt, texts and flags: one table serves
// the writer and the reader, so that neither can miss a field.
struct RunField {
  // Exactly one of text and flag is set in a row; the other is null, and that tells both the
  // writer and the reader which kind of field it is.
  const char *key;
  QString Run::*text;
  bool Run::*flag;
};

// The keys are the names on disk: after a renaming, older files give an empty text or false for
// that field. The order of the rows matters only to a human reader, since readBatch looks the keys
// up in a hash.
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

// One line per call. The value must come out of fieldEscaped without a line break, because
// readBatch splits the file at line ends before it looks for keys.
void addKey(QString &out, const QString &key, const QString &value) {
  out += key + '\t' + fieldEscaped(value) + '\n';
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
  // The memory comes from the batch, not from its options, as in the script; readBatch puts the
  // one value back into both.
  addKey(s, "memory", b.memory);
  addKey(s, "cpus", QString::number(o.cpus));
  addKey(s, "maxRunning", QString::number(o.maxRunning));
  addKey(s, "account", o.account);
  // A list becomes one line per item under the same key, in order; readBatch appends them in that
  // order.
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
    s += QString::number(r.task) + '\t' + fieldEscaped(r.name) + '\t' + fieldEscaped(r.K) + '\t' + QString::number(r.seed) +
         '\t' + fieldEscaped(r.echo) + '\n';
  return s.toUtf8();
}

QByteArray taskFile(const Project &project, const BatchRun &r) {
  QByteArray bytes;
  auto add = [&bytes](const QString &word) {
    bytes += word.toUtf8();
    // Adds the NUL byte itself as a char. A NUL cannot occur in a path or a program argument, so
    // words with spaces or line breaks stay whole.
    bytes += '\0';
  };
  add(project.path + "/" + r.name);
  add(QString::number(r.seed));
  for (const QString &w : r.command) add(w);
  return bytes;
}

// The guard before a folder is removed with all it holds, and the filter for listing. Both parents
// are compared in canonical form, so a project reached through a link still matches its own
// batches.
bool isBatchFolderOf(const Project &project, const QString &folder) {
  const QFileInfo fi(folder);
  // isDir follows links, so a link to a folder has to be turned away by its own test.
  if (fi.isSymLink() || !fi.isDir()) return false;
  if (QFileInfo(fi.absolutePath()).canonicalFilePath() != QFileInfo(project.path).canonicalFilePath()) return false;
  // The prefix is escaped so that a dot or bracket in a project name stands for itself. With the
  // prefix "trial_BATCH_", "trial_BATCH_12" matches and "trial_BATCH_12old" does not.
  const QRegularExpression name(
      QStringLiteral("^%1[0-9]+$").arg(QRegularExpression::escape(batchNamePrefix(project))));
  return name.match(fi.fileName()).hasMatch();
}

}  // namespace

bool readSmallFile(const QString &path, QByteArray *bytes) {
  QFile f(path);
  if (!openRegularForReading(f)) return false;
  *bytes = f.readAll();
  // readAll gives what it got even when reading broke off, so only the error state tells a short
  // read from a short file.
  return f.error() == QFileDevice::NoError;
}

QSet<int> tasksIn(const QString &folder) {
  QSet<int> tasks;
  const QStringList names = QDir(folder).entryList(QDir::Files);
  for (const QString &n : names) {
    bool ok = false;
    const int t = n.toInt(&ok);
    // Only the plain decimal form counts: "7" does, "07" and "7.part" do not. The script writes
    // N.part before renaming it to N, so a status half written is not taken for a result.
    if (ok && t >= 0 && QString::number(t) == n) tasks.insert(t);
  }
  return tasks;
}

// The batch must have at least one run, since batchScript names the first and the last.
bool writeBatch(const Project &project, const Batch &b, QString *error) {
  QDir projectDir(project.path);
  // exists() is false for a link that leads nowhere, hence the second test. This return and the
  // next bypass fail below: the folder is not ours yet, and discarding it could delete another
  // batch.
  if (QFileInfo(b.folder).exists() || QFileInfo(b.folder).isSymLink()) {
    if (error) *error = tr("Cannot make the batch folder %1: it exists already.").arg(b.folder);
    return false;
  }
  // Made without write access for others from the start: a colleague who
  // can write to the project folder must not place links or files in them.
  if (!projectDir.mkdir(b.name, kFolderMode)) {
    if (error) *error = tr("Cannot make the batch folder %1.").arg(b.folder);
    return false;
  }
  // From here on the folder is ours, so a failure at any step undoes the steps before it. Run
  // folders not made yet do no harm there: removing them just fails.
  auto fail = [&](const QString &why) {
    if (error) *error = why;
    discardBatch(project, b);
    return false;
  };
  QDir folder(b.folder);
  if (!folder.mkdir(QStringLiteral("tasks"), kPrivateFolderMode)) return fail(tr("Cannot make %1/tasks.").arg(b.folder));
  // These must exist before the job starts: the script writes a status only into an existing
  // folder, and the marks are made without creating one. "gone" is made by the first look that
  // needs it.
  for (const char *sub : {"logs", "status", "cancelled", "registered"})
    if (!folder.mkdir(QString::fromLatin1(sub), kFolderMode)) return fail(tr("Cannot make %1/%2.").arg(b.folder, sub));
  QString why;
  for (const BatchRun &r : b.runs) {
    if (!writeNewFile(b.folder + "/tasks/" + QString::number(r.task), taskFile(project, r), &why, kPrivateFileMode))
      return fail(why);
    // mkdir fails on a name already taken, so a run does not share the folder of another.
    if (!projectDir.mkdir(r.name, kFolderMode))
      return fail(tr("Cannot make the run folder %1/%2.").arg(project.path, r.name));
  }
  if (!writeNewFile(b.folder + "/runs.tsv", runList(b), &why)) return fail(why);
  if (!writeNewFile(b.folder + "/batch.txt", description(project, b), &why)) return fail(why);
  // The script comes last, so a folder cut short before this step has nothing to submit.
  if (!writeNewFile(b.folder + "/batch.sh", batchScript(project, b), &why, kFileMode | QFileDevice::ExeOwner))
    return fail(why);
  return true;
}

// Also serves a batch made only in part. Run folders go one by one and only if empty, so results
// in them survive; the batch folder goes whole.
void discardBatch(const Project &project, const Batch &b) {
  for (const BatchRun &r : b.runs) {
    const QString dir = project.path + "/" + r.name;
    if (isRunDirectory(project, dir)) QDir(project.path).rmdir(r.name);  // only when empty
  }
  if (isBatchFolderOf(project, b.folder)) QDir(b.folder).removeRecursively();
}

// The batch in memory takes the id only once the file is saved, so the two agree after a failure
// too. Job 4711 on cluster alpha is written as "4711;alpha".
bool recordJob(Batch &b, const QString &jobId, QString *error, const QString &cluster) {
  QString why;
  const QString answer = cluster.isEmpty() ? jobId : jobId + ';' + cluster;
  if (!saveWholeFile(b.folder + "/job", (answer + '\n').toUtf8(), &why)) {
    if (error) *error = why;
    return false;
  }
  b.jobId = jobId;
  b.cluster = cluster;
  return true;
}

bool markSubmitting(const Batch &b, QString *error) {
  QString why;
  // UTC in ISO form, which batchStatus parses to tell how long ago sbatch was asked.
  const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n';
  if (!saveWholeFile(b.folder + "/submitting", now, &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

QString batchProject(const QString &folder) {
  QByteArray bytes;
  if (!readSmallFile(folder + "/batch.txt", &bytes)) return QString();
  // Stops at the project line without parsing the rest; 8 is the length of "project" and its tab.
  for (const QByteArray &line : bytes.split('\n'))
    if (line.startsWith("project\t")) return fieldUnescaped(QString::fromUtf8(line.mid(8)));
  return QString();
}

bool batchOfProject(const Batch &batch, const Project &project) {
  return batch.project == project.name && isBatchFolderOf(project, batch.folder);
}

QStringList batchFolders(const Project &project) {
  QDir dir(project.path);
  const QString prefix = batchNamePrefix(project);
  QStringList found;
  const QStringList names = dir.entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
  QList<QPair<qint64, QString>> numbered;
  for (const QString &n : names) {
    bool ok = false;
    // A number too large for 64 bits clears ok, and the folder is left out.
    const qint64 number = n.mid(prefix.size()).toLongLong(&ok);
    const QString folder = dir.absoluteFilePath(n);
    // Submitted: its job recorded, or sbatch asked (its answer may be lost).
    if (ok && isBatchFolderOf(project, folder) &&
        (QFileInfo::exists(folder + "/job") || QFileInfo::exists(folder + "/submitting")) &&
        batchProject(folder) == project.name)
      numbered.append({number, folder});
  }
  // Sorted by number, so batch 9 comes before batch 10, which the order of the names would
  // reverse.
  std::sort(numbered.begin(), numbered.end());
  for (const auto &n : numbered) found.append(n.second);
  return found;
}

// Everything is gathered in a local batch and handed over at the end, so *batch is untouched on
// failure.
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
    // Passes over the empty piece after the last line end, and any other line without a tab.
    if (tab < 0) continue;
    const QString key = QString::fromUtf8(line.left(tab));
    const QString value = fieldUnescaped(QString::fromUtf8(line.mid(tab + 1)));
    // Keys that may repeat go to lists; in the hash a later line would replace the earlier one.
    if (key == "sbatchArg") o.sbatchArgs.append(value);
    else if (key == "before") o.before.append(value);
    else kv.insert(key, value);
  }
  if (kv.value("format") != QLatin1String(kFormat)) return fail(tr("batch.txt is not a batch description"));
  b.project = kv.value("project");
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
  // A missing or unreadable number gives 0 here and in the fields below, not an error.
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
    // Rows must be numbered 0, 1, 2 and so on without a gap: the third row must hold task 2. Hence
    // a task's number is also its index in runs.
    if (!ok || run.task != b.runs.size()) return fail(tr("line %1 of runs.tsv is damaged").arg(i + 1));
    run.name = fieldUnescaped(QString::fromUtf8(f.at(1)));
    run.K = fieldUnescaped(QString::fromUtf8(f.at(2)));
    run.seed = f.at(3).toUInt();
    // Only the echoed command comes back; the separate words stay in batch.sh and tasks/N.
    run.echo = fieldUnescaped(QString::fromUtf8(f.at(4)));
    b.runs.append(run);
  }
  if (b.runs.isEmpty()) return fail(tr("runs.tsv lists no run"));
  // The answer is ignored on purpose: a batch without a recorded job is valid, and its status is
  // then worked out from the queue by name.
  readJob(b);
  *batch = b;
  return true;
}

bool readJob(Batch &b) {
  QByteArray bytes;
  if (!readSmallFile(b.folder + "/job", &bytes)) return false;
  // "JOBID" or "JOBID;CLUSTER", as sbatch answered.
  const QString answer = QString::fromUtf8(bytes).trimmed();
  b.jobId = answer.section(';', 0, 0).trimmed();
  // Empty when the file holds no semicolon, which stands for a cluster that was not named.
  b.cluster = answer.section(';', 1, 1).trimmed();
  return !b.jobId.isEmpty();
}

// The indices point into runs. A mark that cannot be written is not reported; batchStatus also
// takes a run as registered when the project holds its name.
void markRegistered(const Batch &batch, const QList<int> &indices) {
  for (int i : indices) {
    QFile f(batch.folder + "/registered/" + QString::number(batch.runs.at(i).task));
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
}

void markCancelled(const Batch &batch, const QList<int> &indices) {
  const QSet<int> statusFiles = tasksIn(batch.folder + "/status");
  for (int i : indices) {
    const BatchRun &run = batch.runs.at(i);
    // batchStatus looks at the cancelled marks before the status files, so a mark here would hide
    // a run that had ended by itself.
    if (statusFiles.contains(run.task)) continue;
    QFile f(batch.folder + "/cancelled/" + QString::number(run.task));
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
}

// Must agree with the --output line of batchScript, where SLURM fills in the task number.
QString logPath(const Batch &batch, int task) { return batch.folder + "/logs/" + QString::number(task) + ".log"; }

QString logTail(const Batch &batch, int task, int lines) {
  QFile f(logPath(batch, task));
  if (!openRegularForReading(f)) return QString();
  const qint64 keep = 8192;
  // Reads the last 8192 bytes at most: a log of 10000 bytes is read from byte 1808. The first line
  // may then be cut, and a long last line can leave fewer lines than asked.
  if (f.size() > keep) f.seek(f.size() - keep);
  QStringList all = QString::fromUtf8(f.readAll()).split('\n');
  while (!all.isEmpty() && all.last().trimmed().isEmpty()) all.removeLast();
  if (all.size() > lines) all = all.mid(all.size() - lines);
  return all.join('\n');
}

}  // namespace fenkcluster
