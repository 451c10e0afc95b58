#include "ClusterOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>

#include "BatchText.h"
#include "RunData.h"
#include "enginecommand.h"
#include "runchoice.h"

namespace fenkcluster {

namespace {

QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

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

}  // namespace fenkcluster
