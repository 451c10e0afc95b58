/*
 * Turns a project and a run into the options of an engine, and finds the engine and the manual on
 * disk. The two builders fill one ordered option list, from which both the real arguments and the
 * displayed text are made, so the two show the same options in the same order. Values are copied
 * in unchecked, which is why projectCountsProblem has to pass first. locateFenk is separate from
 * the builders: they set a fixed program name, and its result does not reach them here.
 */
#include "enginecommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <climits>

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// The switches take a letter glued to the name, so a true p.sp becomes "-spy" and a false one
// "-spn".
QString yesNo(bool b) { return b ? QStringLiteral("y") : QStringLiteral("n"); }

}  // namespace

// Name and value become one argument: "-K" with "3" gives "-K3", and "-ref" with an empty value
// stays "-ref".
QStringList EngineCommand::arguments() const {
  QStringList args;
  args.reserve(options.size());
  for (const Option &o : options) args << o.name + o.value;
  return args;
}

// The quotes go around the value only, as in -F"/my data/a.txt", and need both the option's flag
// and a blank in the value. Quotes inside a value are not escaped, so this text is for reading,
// not for starting the program.
QString EngineCommand::echo() const {
  QString text = program;
  for (const Option &o : options) {
    const bool quote = o.quotedInEcho && o.value.contains(QLatin1Char(' '));
    text += QLatin1Char(' ') + o.name + (quote ? QLatin1Char('"') + o.value + QLatin1Char('"') : o.value);
  }
  return text;
}

EngineCommand fenkCommand(const Project &p, const Run &r, const RunFiles &f) {
  EngineCommand c;
  c.program = QStringLiteral("./fenk");
  // Case matters: -D takes the run's D, but -d the project's number of dummy individuals. Counts
  // made only of digits also keep a glued "-X3" distinct from "-XL2".
  c.options = {{"-F", p.data, true},   {"-N", p.N},           {"-A", p.A},
               {"-L", p.L},            {"-X", p.nQuantVar},   {"-XL", p.nQualVar},
               {"-K", r.K},            {"-D", r.D},           {"-S", r.S},
               {"-B", r.B},            {"-T", r.trendDegree}, {"-r", p.R},
               {"-c", p.C},            {"-d", p.D},           {"-i", p.path, true},
               {"-o", f.runDirectory, true}, {"-sp", yesNo(p.sp)}, {"-rc", yesNo(p.rc)}};
  if (p.hasReferenceCol) c.options.append({"-ref", QString()});
  // Without -M the engine counts the missing code as an allele, so it is passed only when the run
  // asks to leave missing calls out.
  if (r.missingOut) c.options.append({"-M", p.M});
  return c;
}

EngineCommand fenkAdmCommand(const Project &p, const Run &r, const RunFiles &f) {
  EngineCommand c;
  c.program = QStringLiteral("./fenkAdm");
  // Several names differ only in case here too: -x is sigma and -X the number of quantitative
  // covariates, -p the configuration and -P the run's P.
  c.options = {{"-F", p.data, true},
               {"-N", p.N},
               {"-A", p.A},
               {"-L", p.L},
               {"-K", r.K},
               {"-P", r.P},
               {"-D", r.D},
               {"-S", r.S},
               {"-B", r.B},
               {"-T", r.trendDegree},
               {"-r", p.R},
               {"-c", p.C},
               {"-d", p.D},
               {"-i", p.path, true},
               {"-o", f.runDirectory, true},
               {"-p", f.configuration, true},
               {"-v", f.voronoi, true},
               {"-x", r.sigma},
               {"-g", p.geoData, true},
               {"-j", yesNo(r.NJ)},
               {"-sp", yesNo(p.sp)},
               {"-u", yesNo(r.updateParameters)},
               {"-sc", r.scOpt},
               {"-m", r.map, true},
               {"-up", yesNo(r.updatePsiParameter)},
               {"-rc", yesNo(p.rc)},
               {"-X", p.nQuantVar},
               {"-XL", p.nQualVar}};
  return c;
}

EngineLocation locateFenk(const QString &programFolder) {
  EngineLocation where;
  const QString name = QStringLiteral("fenk");
  const QString current = QDir::currentPath();
  where.folders << current;
  // The relative name is resolved against the current folder. The "./" put before it keeps the
  // start from searching the PATH instead.
  if (QFileInfo(name).isFile() && QFileInfo(name).isExecutable()) {
    where.program = QStringLiteral("./") + name;
    return where;
  }
  const QString beside = QDir(programFolder).absolutePath();
  // An empty folder name would make QDir mean the current folder again. Canonical paths are
  // compared so that one folder reached through a link is neither searched nor listed twice.
  if (programFolder.isEmpty() || QFileInfo(beside).canonicalFilePath() == QFileInfo(current).canonicalFilePath())
    return where;
  where.folders << beside;
  const QFileInfo engine(beside + "/" + name);
  if (engine.isFile() && engine.isExecutable()) where.program = engine.absoluteFilePath();
  return where;
}

bool plainCount(const QString &text, int *value) {
  // Ten digits are enough for INT_MAX and keep v at 9999999999 or less, far within qint64. Longer
  // text is refused even if it only has leading zeros.
  if (text.isEmpty() || text.size() > 10) return false;
  qint64 v = 0;
  for (const QChar ch : text) {
    // Compared with '0' and '9' directly, because QChar::isDigit also accepts the digits of other
    // scripts.
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    v = v * 10 + (ch.unicode() - '0');
  }
  // Stops ten-digit values such as 2147483648, which is one too large. *value is left untouched on
  // every refusal.
  if (v > INT_MAX) return false;
  if (value) *value = static_cast<int>(v);
  return true;
}

QString projectCountsProblem(const Project &p) {
  const struct {
    const char *what;
    const QString &text;
  } counts[] = {{"number of individuals", p.N},
                {"ploidy", p.A},
                {"number of loci", p.L},
                {"number of quantitative covariates", p.nQuantVar},
                {"number of qualitative covariates", p.nQualVar},
                {"number of extra rows", p.R},
                {"number of extra columns", p.C},
                {"number of dummy individuals", p.D}};
  // The two-argument form of arg() fills both places in one pass, so a "%1" or "%2" typed into the
  // project's text is shown as it stands.
  for (const auto &c : counts)
    if (!plainCount(c.text))
      return tr("The project's %1 \"%2\" is not a whole number from 0 to 2147483647.\n"
                "Correct it in the project file before running the project.")
          .arg(tr(c.what), c.text);
  return QString();
}

QString locateManual(const QString &programFolder) {
  const QString beside = QDir(programFolder).absoluteFilePath(QStringLiteral("manual.pdf"));
  // With /usr/local/bin this gives /usr/local/share/doc/fenk/manual.pdf; cleanPath removes the
  // ".." from the text of the path.
  const QString installed =
      QDir::cleanPath(QDir(programFolder).absoluteFilePath(QStringLiteral("../share/doc/fenk/manual.pdf")));
  if (!QFileInfo(beside).isFile() && QFileInfo(installed).isFile()) return installed;
  return beside;
}
