#include "RememberedOptions.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace fenkcluster {

namespace {

// The shell's settings, where its dialog has always kept these.
const char *const kOrganisation = "Kelvara";
const char *const kApplication = "FENK GUI";

// The settings' group of a project: its file's path, with the slashes that
// QSettings reads as groups escaped.
QString groupOf(const QString &projectFile) {
  QString key = QFileInfo(projectFile).absoluteFilePath();
  key.replace('%', QLatin1String("%25")).replace('/', QLatin1String("%2F")).replace('\\', QLatin1String("%5C"));
  return QStringLiteral("clusterOptions/") + key;
}

}  // namespace

ClusterOptions rememberedOptions(const QString &projectFile) {
  QSettings s(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  s.beginGroup(groupOf(projectFile));
  ClusterOptions o;
  o.partition = s.value("partition").toString();
  o.time = s.value("time").toString();
  o.memory = s.value("memory").toString();
  o.cpus = qMax(1, s.value("cpus", 1).toInt());
  o.maxRunning = qMax(0, s.value("maxRunning", 0).toInt());
  o.account = s.value("account").toString();
  o.sbatchArgs = s.value("sbatchArgs").toStringList();
  o.before = s.value("before").toStringList();
  o.fenk = s.value("fenk").toString();
  o.seedGiven = s.value("seedGiven", false).toBool();
  o.seed = s.value("seed", 0).toUInt();
  // Settings written before seeds were kept to the range every generator takes.
  if (o.seed < 1 || o.seed > kMaxSeed) o.seed = 1;
  return o;
}

void remember(const QString &projectFile, const ClusterOptions &o, const Batch *batch) {
  QSettings s(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  s.beginGroup(groupOf(projectFile));
  s.setValue("partition", o.partition);
  s.setValue("time", o.time);
  s.setValue("memory", o.memory);
  s.setValue("cpus", o.cpus);
  s.setValue("maxRunning", o.maxRunning);
  s.setValue("account", o.account);
  s.setValue("sbatchArgs", o.sbatchArgs);
  s.setValue("before", o.before);
  s.setValue("fenk", o.fenk);
  s.setValue("seedGiven", o.seedGiven);
  quint32 seed = o.seed;
  if (o.seedGiven && batch && !batch->runs.isEmpty()) {
    quint32 last = 0;
    for (const BatchRun &r : batch->runs) last = std::max(last, r.seed);
    seed = last >= kMaxSeed ? 1 : last + 1;
  }
  s.setValue("seed", seed);
}

}  // namespace fenkcluster
