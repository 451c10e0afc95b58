#include "ClusterOptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "BatchText.h"
#include "DataLayout.h"
#include "RunData.h"
#include "enginecommand.h"
#include "runchoice.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// sbatch options that a batch sets itself, or that have a field of their
// own: given again as further arguments they would override it (the last
// #SBATCH line wins), and the batch could no longer be followed, keep its
// logs or show what it asks.
struct Reserved {
  const char *name;  // long form; sbatch also takes an unambiguous start of it
  char letter;       // short form, or 0
  bool field;        // has a field of its own
};
const Reserved kReserved[] = {
    {"array", 'a', false},     {"output", 'o', false},   {"error", 'e', false},      {"open-mode", 0, false},
    {"job-name", 'J', false},  {"chdir", 'D', false},    {"wrap", 0, false},         {"partition", 'p', true},
    {"time", 't', true},       {"mem", 0, true},         {"mem-per-cpu", 0, true},   {"cpus-per-task", 'c', true},
    {"account", 'A', true},
};

// The reserved option that an sbatch argument gives, or nullptr.
const Reserved *reservedOption(const QString &arg) {
  if (arg.startsWith(QLatin1String("--"))) {
    const QString name = arg.mid(2).section(QRegularExpression(QStringLiteral("[= ]")), 0, 0);
    if (name.isEmpty()) return nullptr;
    for (const Reserved &r : kReserved)
      if (QString::fromLatin1(r.name).startsWith(name)) return &r;
    return nullptr;
  }
  if (arg.size() >= 2 && arg.at(0) == '-')
    for (const Reserved &r : kReserved)
      if (r.letter && arg.at(1) == QLatin1Char(r.letter)) return &r;
  return nullptr;
}

using fenk::DataLayout;
using fenk::DataRowPlace;
using fenk::DataTokenReader;

// Gathers the distinct values of each locus, walking the file as the engine
// reads it; the rest is skipped.
class AlleleVisitor {
 public:
  explicit AlleleVisitor(const DataLayout &layout) : layout_(layout), values_(static_cast<size_t>(layout.loci)) {}

  bool recessiveRow(DataTokenReader &r) { return r.skipLines(1, "recessive allele row"); }
  bool extraColumns(DataTokenReader &r, const DataRowPlace &) { return r.skipTokens(layout_.extraColumns, {"extra column"}); }
  bool referenceFlag(DataTokenReader &r, const DataRowPlace &) { return r.skipTokens(1, {"reference flag"}); }
  bool qualitative(DataTokenReader &r, const DataRowPlace &) { return r.skipTokens(layout_.qualitative, {"covariate"}); }
  bool quantitative(DataTokenReader &r, const DataRowPlace &) { return r.skipTokens(layout_.quantitative, {"covariate"}); }
  bool coordinates(DataTokenReader &r, const DataRowPlace &) { return r.skipTokens(2, {"coordinate"}); }
  bool genotypes(DataTokenReader &r, const DataRowPlace &) {
    const long long perRow = layout_.genotypesPerRow(), copies = layout_.copiesPerRow();
    for (long long g = 0; g < perRow; ++g) {
      int v = 0;
      if (!r.readInt(v, {"genotype"})) return false;
      std::vector<int> &seen = values_[static_cast<size_t>(g / copies)];
      const auto at = std::lower_bound(seen.begin(), seen.end(), v);
      if (at == seen.end() || *at != v) seen.insert(at, v);
    }
    return true;
  }
  void endIndividual(const DataRowPlace &) {}

  qint64 total() const {
    qint64 n = 0;
    for (const std::vector<int> &v : values_) n += static_cast<qint64>(v.size());
    return n;
  }

 private:
  const DataLayout &layout_;
  std::vector<std::vector<int>> values_;
};

// The allele values of all loci of the project's data file (the missing
// value counted as one, as the engine numbers it); 0 when the file is not
// read: too large to read in a moment (its estimate is then the codes'
// more than the alleles'), or not as the project describes it. Remembered
// per file, size and time of change.
qint64 dataAlleleCount(const Project &project) {
  const qint64 kMostCopies = 20000000;  // about half a second of reading (5,000 x 2,000)
  int N = 0, D = 0, A = 0, L = 0, nQual = 0, nQuant = 0, R = 0, C = 0;
  if (!plainCount(project.N, &N) || !plainCount(project.D, &D) || !plainCount(project.A, &A) ||
      !plainCount(project.L, &L) || !plainCount(project.nQualVar, &nQual) ||
      !plainCount(project.nQuantVar, &nQuant) || !plainCount(project.R, &R) || !plainCount(project.C, &C) || A < 1 ||
      L < 1 || (qint64(N) + D) * A * L > kMostCopies)
    return 0;
  const QFileInfo file(project.path + "/" + project.data);
  const QString key = file.absoluteFilePath() + '\n' + QString::number(file.size()) + '\n' +
                      QString::number(file.lastModified().toMSecsSinceEpoch());
  static QMutex mutex;
  static QHash<QString, qint64> counted;
  {
    QMutexLocker lock(&mutex);
    if (counted.contains(key)) return counted.value(key);
  }
  DataLayout layout;
  layout.individuals = N;
  layout.dummies = D;
  layout.ploidy = A;
  layout.loci = L;
  layout.qualitative = nQual;
  layout.quantitative = nQuant;
  layout.extraRows = R;
  layout.extraColumns = C;
  layout.oneRowPerIndividual = project.sp;
  layout.referenceColumn = project.hasReferenceCol;
  layout.recessiveRow = project.rc;
  layout.coordinates = project.hasSpatialCoord;
  std::ifstream in(QFile::encodeName(file.absoluteFilePath()).toStdString());
  qint64 alleles = 0;
  if (in) {
    DataTokenReader reader(in, "data file");
    AlleleVisitor visitor(layout);
    if (fenk::WalkDataFile(reader, layout, visitor)) alleles = visitor.total();
  }
  QMutexLocker lock(&mutex);
  counted.insert(key, alleles);
  return alleles;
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
    if (const Reserved *r = reservedOption(a))
      return r->field ? tr("The sbatch argument \"%1\" gives --%2, which has a field of its own: use that.")
                            .arg(a, QString::fromLatin1(r->name))
                      : tr("The sbatch argument \"%1\" gives --%2, which the batch sets itself to follow its runs "
                           "and keep their logs.")
                            .arg(a, QString::fromLatin1(r->name));
  }
  for (const QString &l : o.before)
    if (hasLineBreak(l)) return tr("A line to run before each run holds a line break.");
  if (!o.fenk.isEmpty() && QDir::isRelativePath(o.fenk))
    return tr("The path of fenk on the nodes, \"%1\", must be absolute.").arg(o.fenk);
  if (!o.fenkAdm.isEmpty() && QDir::isRelativePath(o.fenkAdm))
    return tr("The path of fenkAdm on the nodes, \"%1\", must be absolute.").arg(o.fenkAdm);
  return QString();
}

QString defaultMemory(const Project &project, const Run &record, qint64 runs, int cpus) {
  fenk::RunDimensions dims;
  int n = 0;
  plainCount(project.N, &n);
  dims.N = n;
  int dummies = 0;
  plainCount(project.D, &dummies);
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
  dims.alleles = dataAlleleCount(project);
  qint64 K = record.K.toLongLong();
  if (record.multipleK && runs > 0) K = batchRunK(record, runs - 1).toLongLong();
  dims.K = K;
  // Measured with bench/cluster_memory_bench.sh: the program itself holds
  // about 16 MB (code, libraries, the charts' drawing) and the task's bash
  // 2 MB more beside it (a script of a thousand runs), a run about 3 kB per
  // individual that the engine's formula leaves out, and each thread beside
  // the first 3 to 8 MB (its stack and heap, its share of the sweeps'
  // scratch); a small margin on the rest. On one CPU, from 1,000 x 2,000 to
  // 10,000 x 10,000 and K 2 to 12, this asks 1.1 to 1.4 times the peak.
  const double MB = 1024.0 * 1024.0, individuals = static_cast<double>(dims.N) + dummies;
  const double estimate = static_cast<double>(fenk::EstimateRunBytes(dims)) / MB;
  const double threads = cpus > 0 ? cpus - 1 : 15;  // any number: as for a node of 16
  const double asked =
      20.0 + 1.15 * estimate + 3.5 / 1024.0 * individuals + threads * (4.0 + 0.6 / 1024.0 * individuals);
  return QString::number(static_cast<qint64>(std::min(std::ceil(asked), 1e15))) + 'M';
}

QString defaultFenk(const QString &programFolder) { return QDir(programFolder).absoluteFilePath("fenk"); }

}  // namespace fenkcluster
