/*
 * Names a run from the project's counter, builds the relative paths of its result files, reads its
 * criteria and removes its folder. setResultPaths needs the run's name to be set, and
 * registrationFiles and readCriteria need the paths it stored in the run. The project folder is
 * put in front only when files are looked up. removeRunDirectory deletes nothing until
 * isRunDirectory has agreed.
 */
#include "runrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <climits>

QString runName(const Project &project, qint64 counter) {
  return project.baseName() + "_RUN_" + QStringLiteral("%1").arg(counter, 6, 10, QLatin1Char('0'));
}

bool takeNextRunName(Project &project, QString *name) {
  for (;;) {
    // Tested before the increment, so the counter never passes INT_MAX.
    if (project.i >= INT_MAX) return false;
    ++project.i;
    *name = runName(project, project.i);
    const QFileInfo fi(project.path + "/" + *name);
    // exists() follows a link and is false for one whose target is gone; isSymLink() keeps such a
    // name from being taken.
    if (!fi.exists() && !fi.isSymLink()) return true;
  }
}

void setResultPaths(Run &r, const QString &dataFile) {
  const QString prefix = r.name + "/" + dataFile;
  r.LH = prefix + "LH.png";
  r.AL = prefix + "AL.txt";
  r.fDIC = prefix + "DIC.txt";
  r.fCOR = prefix + "COR.txt";
  r.IM = prefix + "IM.png";
  r.HC = prefix + "HC.png";
  r.BH = prefix + "BH.png";
  r.AP = prefix + "AP.png";
  r.PPM = prefix + "PPM.png";
  r.PPMqual = prefix + "PPMqual.png";
  r.TR = prefix + "TR.txt";
}

QStringList registrationFiles(const Project &project, const Run &r) {
  const QString at = project.path + "/";
  return {at + r.LH, at + r.AL, at + r.fDIC, at + r.fCOR, at + r.AP, at + r.TR};
}

QString firstMissing(const QStringList &files) {
  for (const QString &f : files)
    if (!QFileInfo::exists(f)) return f;
  return QString();
}

QString firstLine(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream in(&f);
  return in.readLine();
}

void readCriteria(const Project &project, Run &run) {
  const QString at = project.path + "/";
  run.L = firstLine(at + run.AL);
  run.DIC = firstLine(at + run.fDIC);
  run.COR = firstLine(at + run.fCOR);
}

bool isRunDirectory(const Project &project, const QString &dirName) {
  const QFileInfo fi(dirName);
  if (fi.isSymLink() || !fi.isDir()) return false;
  const QString projectDir = QFileInfo(project.path).canonicalFilePath();
  // A canonical path is empty for a folder that does not exist, and two empty ones would compare
  // equal.
  if (projectDir.isEmpty() || QFileInfo(fi.absolutePath()).canonicalFilePath() != projectDir) return false;
  // Escaped because a base name such as "a.b" would otherwise match "axb" too.
  const QRegularExpression runName(
      QStringLiteral("^%1_RUN_[0-9]+$").arg(QRegularExpression::escape(project.baseName())));
  return runName.match(fi.fileName()).hasMatch();
}

void removeRunDirectory(const Project &project, const QString &dirName) {
  if (!isRunDirectory(project, dirName)) return;
  QDir dir(dirName);
  const QStringList files = dir.entryList(QDir::Files);
  for (const QString &f : files) dir.remove(f);
  // rmdir takes only an empty folder, so one that still holds a subfolder stays.
  QDir(QFileInfo(dirName).absolutePath()).rmdir(QFileInfo(dirName).fileName());
}
