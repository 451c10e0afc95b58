/*
 * Supports running the import as a separate program: it finds the executable, turns the options
 * into arguments, reads the counts back from the printed summary and clears up the files of an
 * unwanted run. For the clean-up, the caller takes the paths from importOutputs() and marks them
 * with markFiles() before the program starts. removeImportLeftovers() later compares those marks
 * with the disk to tell files the run touched from files it left alone. The program override is
 * the only state kept between calls.
 */
#include "importrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {
// Shared by the whole process; while it is empty, importProgram() looks beside the application's
// own executable.
QString programOverride;

// Absolute paths keep their meaning whatever working directory the program is started in.
QString absolute(const std::string &path) { return QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath(); }

FileMark mark(const QString &path) {
  FileMark m;
  m.path = path;
  struct stat st;
  // lstat() describes a symbolic link itself, not its target, so replacing a link by a file shows
  // up as a change. If the call fails, only the path is filled in.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return m;
  m.existed = true;
  m.device = qint64(st.st_dev);
  m.inode = qint64(st.st_ino);
  m.size = qint64(st.st_size);
  // Seconds and nanoseconds are joined into one number, so 5 s and 20 ns give 5000000020, and two
  // writes within the same second can still differ.
  m.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return m;
}

// Device and inode reveal a file replaced by renaming another over it; size and time reveal one
// rewritten in place.
bool sameFile(const FileMark &a, const FileMark &b) {
  return a.existed == b.existed && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtimeNs == b.mtimeNs;
}
}  // namespace

QString importProgram() {
  if (!programOverride.isEmpty()) return programOverride;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/fenkimport");
}

void setImportProgram(const QString &path) { programOverride = path; }

// An empty list means refusal, with the reason in `problem`, which must therefore not be null.
// Success cannot be mistaken for it, since the three paths and the missing code are always passed.
QStringList importArguments(const fenktools::ImportOptions &options, QString *problem) {
  QStringList args{QStringLiteral("--vcf=") + absolute(options.vcfPath),
                   QStringLiteral("--samples=") + absolute(options.samplesPath),
                   QStringLiteral("--out=") + absolute(options.outPath)};
  // fenkimport takes a role's columns as one comma-separated value.
  auto names = [&](const char *option, const std::vector<std::string> &columns) {
    // A role without columns adds no option at all, rather than one with an empty value.
    if (columns.empty()) return true;
    QStringList list;
    for (const std::string &c : columns) {
      const QString name = QString::fromLocal8Bit(c.c_str());
      // A column called "a,b" would arrive as two columns, a and b.
      if (name.isEmpty() || name.contains(QLatin1Char(',')) || name.startsWith(QLatin1String("--"))) {
        *problem = QObject::tr("The column name \"%1\" cannot be given to the import: an empty name, a name "
                               "holding a comma or starting with \"--\" is not taken.\n"
                               "Please rename the column in the sample table.")
                       .arg(name);
        return false;
      }
      list << name;
    }
    // Both values go into one arg() call, so a "%1" inside a column name is not taken for a
    // placeholder. Columns lon and lat for "coords" give --coords=lon,lat.
    args << QStringLiteral("--%1=%2").arg(QLatin1String(option), list.join(QLatin1Char(',')));
    return true;
  };
  if (!names("qual", options.qual) || !names("quant", options.quant) || !names("coords", options.coords))
    return {};
  args << QStringLiteral("--missing=%1").arg(options.missingCode);
  return args;
}

// `result` is written only after every line has been found, so a false return leaves it unchanged.
bool readImportSummary(const QString &summary, fenktools::ImportResult &result) {
  // Whole lines only: a level's line ("  COLUMN: 1 = label") never matches.
  auto count = [&summary](const QString &key, const QString &after, long long &value) {
    // The key is escaped because names such as "individuals (N)" contain parentheses, while
    // `after` is inserted as a pattern. The line "  individuals (N): 120" yields 120; a number too
    // large for 64 bits counts as not found.
    const QRegularExpression line(QStringLiteral("^  %1: (\\d+)%2$").arg(QRegularExpression::escape(key), after),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(summary);
    bool ok = false;
    if (m.hasMatch()) value = m.captured(1).toLongLong(&ok);
    return ok;
  };
  long long n = 0, ploidy = 0, loci = 0, extra = 0, qual = 0, quant = 0;
  if (!count(QStringLiteral("individuals (N)"), {}, n) || !count(QStringLiteral("ploidy (A)"), {}, ploidy) ||
      !count(QStringLiteral("loci (L)"), {}, loci) ||
      !count(QStringLiteral("extra columns"), QStringLiteral(" \\(.*\\)"), extra) ||
      !count(QStringLiteral("qualitative covariates"), {}, qual) ||
      !count(QStringLiteral("quantitative covariates"), {}, quant))
    return false;
  const QRegularExpression coordinates(QStringLiteral("^  coordinates: (yes|no)$"),
                                       QRegularExpression::MultilineOption);
  const QRegularExpressionMatch c = coordinates.match(summary);
  if (!c.hasMatch()) return false;
  result.ok = true;
  result.individuals = n;
  result.ploidy = int(ploidy);
  result.loci = loci;
  result.extraColumns = int(extra);
  result.nQual = int(qual);
  result.nQuant = int(quant);
  result.coordinates = c.captured(1) == QLatin1String("yes");
  return true;
}

QStringList importOutputs(const QString &dataFile) {
  const std::string data = QFile::encodeName(dataFile).toStdString();
  return {dataFile, QFile::decodeName(fenktools::LociPath(data).c_str()),
          QFile::decodeName(fenktools::LevelsPath(data).c_str())};
}

std::vector<FileMark> markFiles(const QStringList &paths) {
  std::vector<FileMark> marks;
  for (const QString &p : paths) marks.push_back(mark(p));
  return marks;
}

void removeImportLeftovers(const QString &program, qint64 pid, const std::vector<FileMark> &before) {
  // A process id of zero or less belongs to no started program, and the folder to search comes
  // from the first mark, so there must be one.
  if (pid <= 0 || before.empty()) return;
  // ".<program>-<pid>-<n>.<leaf>": the outputs' temporaries, all beside the data file.
  const QRegularExpression temporary(QStringLiteral("^\\.%1-%2-\\d+\\.")
                                         .arg(QRegularExpression::escape(program))
                                         .arg(pid));
  QDir folder = QFileInfo(before.front().path).absoluteDir();
  // The temporaries begin with a dot, so they are listed only with QDir::Hidden. The process id in
  // the pattern spares those of another import writing to the same folder.
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names)
    if (temporary.match(name).hasMatch()) folder.remove(name);
  for (const FileMark &was : before) {
    const FileMark now = mark(was.path);
    // Removes an output that is new or differs from its mark. A file from an earlier import that
    // this run never reached still matches and is kept.
    if (now.existed && !sameFile(was, now)) QFile::remove(was.path);
  }
}
