#include "clumppexport.h"

#include "dialoghelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "ToolPaths.h"
#include "regularopen.h"

namespace clumpp {
namespace {

QByteArray withoutLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

// A letter, digit, mark or underscore anywhere in the line.
bool hasWordCharacter(const QByteArray &line) {
  for (const QChar c : QString::fromUtf8(line))
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_')) return true;
  return false;
}

// Only a regular file: a FIFO or a device would block or never end.
bool openForReading(QFile &f, QString *error) {
  QString why;
  if (openRegularForReading(f, &why)) return true;
  if (error) *error = QStringLiteral("Cannot read %1: %2").arg(f.fileName(), why);
  return false;
}

bool readFailed(QFile &f, QString *error) {
  if (f.error() == QFileDevice::NoError) return false;
  if (error) *error = QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString());
  return true;
}

}  // namespace

QByteArray tableText(const QList<QStringList> &rows) {
  QByteArray out = "Labels\tKmax\tDIC\tCorrelation\tUsed_Admixture\tTrend_Degree\n";
  for (const QStringList &row : rows) {
    out += row.join(QLatin1Char('\t')).toUtf8();
    out += '\n';
  }
  return out;
}

bool readEstimatedRows(const QString &path, int n, RunRows *out, QString *error) {
  out->path = path;
  out->rows.clear();
  QFile f(path);
  if (!openForReading(f, error)) return false;
  for (int skip = 0; skip < 2 && !f.atEnd(); ++skip) f.readLine();
  while (out->rows.size() < n && !f.atEnd()) {
    const QByteArray line = withoutLineEnd(f.readLine());
    if (!hasWordCharacter(line)) break;
    out->rows << line;
  }
  return !readFailed(f, error);
}

bool readPredictedRows(const QString &path, RunRows *out, QString *error) {
  out->path = path;
  out->rows.clear();
  QFile f(path);
  if (!openForReading(f, error)) return false;
  for (int skip = 0; skip < 2 && !f.atEnd(); ++skip) f.readLine();
  while (!f.atEnd()) {
    const QByteArray line = withoutLineEnd(f.readLine());
    if (hasWordCharacter(line)) out->rows << line;
  }
  return !readFailed(f, error);
}

QString rowCountProblem(const QList<RunRows> &runs, int expected) {
  if (runs.isEmpty()) return {};
  const qsizetype want = expected >= 0 ? expected : runs.first().rows.size();
  bool differ = want == 0;
  for (const RunRows &r : runs) differ = differ || r.rows.size() != want;
  if (!differ) return {};
  QStringList counts;
  for (const RunRows &r : runs) counts << QStringLiteral("%1: %2").arg(r.run).arg(r.rows.size());
  return expected >= 0
             ? QStringLiteral("Every run must have %1 membership rows (one per individual); rows found: %2")
                   .arg(expected)
                   .arg(counts.join(QLatin1String(", ")))
             : QStringLiteral("The runs do not have the same number of membership rows: %1")
                   .arg(counts.join(QLatin1String(", ")));
}

QByteArray popfileText(const QList<RunRows> &runs) {
  QByteArray out;
  for (const RunRows &r : runs) {
    for (const QByteArray &row : r.rows) {
      out += row;
      out += '\n';
    }
    out += "\n\n";
  }
  return out;
}

QByteArray paramfileText(const QString &popfileName, int K, int C, int R) {
  const QByteArray name = popfileName.toUtf8();
  QByteArray out;
  out += "DATATYPE 1\n";
  out += "INDFILE NOTNEEDED.indfile\n";
  out += "POPFILE " + name + "\n";
  out += "OUTFILE " + name + ".outfile\n";
  out += "MISCFILE NOTNEEDED.miscfile\n";
  out += "K " + QByteArray::number(K) + "\n";
  out += "C " + QByteArray::number(C) + "\n";
  out += "R " + QByteArray::number(R) + "\n";
  out += "M 2 \n";
  out += "W 0\n";
  out += "S 2\n";
  out += "GREEDY_OPTION 2 \n";
  out += "REPEATS 20 \n";
  out += "PERMUTATIONFILE NOTNEEDED.permutationfile \n";
  out += "PRINT_PERMUTED_DATA 0 \n";
  out += "PERMUTED_DATAFILE " + name + ".perm_datafile\n";
  out += "PRINT_EVERY_PERM 0 \n";
  out += "EVERY_PERMFILE " + name + ".every_permfile\n";
  out += "PRINT_RANDOM_INPUTORDER 0 \n";
  out += "RANDOM_INPUTORDERFILE " + name + ".random_inputorderfile\n";
  out += "OVERRIDE_WARNINGS 0 \n";
  out += "ORDER_BY_RUN 0\n";
  return out;
}

QString popfileNameProblem(const QString &fileName) {
  for (const QChar c : fileName)
    if (c.isSpace())
      return QStringLiteral("CLUMPP cannot open a popfile whose name has a blank: \"%1\"").arg(fileName);
  if (fileName.toUtf8().size() > kMaxPopfileName)
    return QStringLiteral("CLUMPP cuts its output names short for a popfile name of more than %1 characters: %2")
        .arg(kMaxPopfileName)
        .arg(fileName);
  return {};
}

bool sameFile(const QString &a, const QString &b) { return ::sameFile(a, b); }

QString writeTarget(const QString &path) {
  std::string resolved;
  if (!fenktools::ResolveWriteTarget(QFile::encodeName(path).toStdString(), resolved)) return {};
  return QFile::decodeName(QByteArray::fromStdString(resolved));
}

QString ownedBy(const OwnedFiles &owned, const QString &path) {
  // A folder's check alone does not follow a dangling link to its target.
  const QString target = writeTarget(path);
  const QString lands = target.isEmpty() ? path : target;
  for (const QString &f : owned.files)
    if (::sameFile(lands, f)) return f;
  for (const QString &folder : owned.folders)
    if (insideFolder(lands, folder)) return path;
  return {};
}

}  // namespace clumpp
