/*
 * Saves a project, its prediction codes and its runs to an INI file through QSettings, and loads
 * them again. A signature marks the file as a project, and the reader checks it before taking any
 * values. Writer and reader meet only in the group and key names, so a key changed in one must be
 * changed in the other. The reader's defaults stand in for keys that a file lacks.
 * resetDefaultRun() is separate from the file and sets starting values for a new run.
 */
#include "project.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
// Group and key names go through this function as well as shown text. Without a catalogue entry
// translate() returns its input, so the keys reach the file as spelled here.
QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

// The inner text fills %1, which untranslated gives "FENK GUI Project". The reader compares the
// whole string, so changing it would make existing project files unreadable.
QString signature() { return tr("%1 Project").arg(tr("FENK GUI")); }
}  // namespace

// For the name "soil.v2.tp" this gives "soil". Dots in the folder do not matter, as QFileInfo
// looks at the last path component.
QString Project::baseName() const { return QFileInfo(path + "/" + name).baseName(); }

// The project's name and path are not stored, because the reader derives them from the file's
// location; a project file can thus be moved or renamed.
bool writeProjectFile(const QString &fileName, const Project &p, const PredictionCodes &codes) {
  if (fileName.isEmpty()) return false;
  {
    // An existing file must itself be writable; for a new one it is the folder that counts.
    QFileInfo fi(fileName);
    // QSettings silently keeps values in memory when it cannot write: look first.
    if (fi.exists() ? !fi.isWritable() : !QFileInfo(fi.absolutePath()).isWritable()) return false;
  }
  // Opening an existing file keeps its entries, and the calls below replace values key by key.
  // Keys not set here survive a save.
  QSettings s(fileName, QSettings::IniFormat);
  s.setValue(tr("projectSignature"), signature());

  s.beginGroup(tr("projectInfo"));
  s.setValue(tr("data"), p.data);
  s.setValue(tr("v"), p.v);
  s.setValue(tr("n"), p.n);
  s.setValue(tr("c"), p.c);
  s.setValue(tr("znoAdm"), p.znoAdm);
  s.setValue(tr("zadmCAR"), p.zadmCAR);
  s.setValue(tr("zadmBYM"), p.zadmBYM);
  s.setValue(tr("mlAdmCAR"), p.mlAdmCAR);
  s.setValue(tr("mlAdmBYM"), p.mlAdmBYM);
  s.setValue(tr("mlnoAdm"), p.mlnoAdm);
  s.setValue(tr("hasGeo"), p.hasGeo);
  s.setValue(tr("geoData"), p.geoData);
  s.endGroup();

  s.beginGroup(tr("dataInfo"));
  s.setValue(tr("N"), p.N);
  s.setValue(tr("D"), p.D);
  s.setValue(tr("A"), p.A);
  s.setValue(tr("L"), p.L);
  s.setValue(tr("nQuantVar"), p.nQuantVar);
  s.setValue(tr("nQualVar"), p.nQualVar);
  s.setValue(tr("M"), p.M);
  s.setValue(tr("sp"), p.sp);
  s.setValue(tr("rc"), p.rc);
  s.setValue(tr("hasSpatialCoord"), p.hasSpatialCoord);
  s.setValue(tr("hasReferenceCol"), p.hasReferenceCol);
  s.endGroup();

  s.beginGroup(tr("dataFormat"));
  s.setValue(tr("R"), p.R);
  s.setValue(tr("C"), p.C);
  s.endGroup();

  // No size is given, so QSettings records it at endArray() from the highest index used. If a list
  // has become shorter, older entries past that size may remain in the file but are not read back.
  s.beginWriteArray(tr("predictionCodes"));
  int k = 0;
  for (const QString &code : codes) {
    s.setArrayIndex(k++);
    s.setValue(tr("code"), code);
  }
  s.endArray();

  s.beginGroup(tr("runInfo"));
  s.setValue(tr("i"), p.i);
  s.endGroup();

  s.beginWriteArray(tr("runs"));
  for (int j = 0; j < p.runs.size(); ++j) {
    const Run &r = p.runs.at(j);
    // The index keeps the runs apart, and also keeps keys such as "D" clear of the same key in
    // dataInfo. QSettings numbers from one in the file, so run 0 has its name under runs/1/name.
    s.setArrayIndex(j);
    s.setValue(tr("name"), r.name);
    s.setValue(tr("q"), r.q);
    s.setValue(tr("trendDegree"), r.trendDegree);
    s.setValue(tr("hasCovariates"), r.hasCovariates);
    s.setValue(tr("sigma"), r.sigma);
    s.setValue(tr("scOpt"), r.scOpt);
    s.setValue(tr("T"), r.T);
    s.setValue(tr("admMod"), r.admMod);
    s.setValue(tr("K"), r.K);
    s.setValue(tr("P"), r.P);
    s.setValue(tr("updateParameters"), r.updateParameters);
    s.setValue(tr("updatePsiParameter"), r.updatePsiParameter);
    s.setValue(tr("D"), r.D);
    s.setValue(tr("S"), r.S);
    s.setValue(tr("B"), r.B);
    s.setValue(tr("C"), r.C);
    s.setValue(tr("NJ"), r.NJ);
    s.setValue(tr("LH"), r.LH);
    s.setValue(tr("L"), r.L);
    s.setValue(tr("AL"), r.AL);
    s.setValue(tr("DIC"), r.DIC);
    s.setValue(tr("fDIC"), r.fDIC);
    s.setValue(tr("COR"), r.COR);
    s.setValue(tr("fCOR"), r.fCOR);
    s.setValue(tr("IM"), r.IM);
    s.setValue(tr("HC"), r.HC);
    s.setValue(tr("BH"), r.BH);
    s.setValue(tr("AP"), r.AP);
    s.setValue(tr("PPM"), r.PPM);
    s.setValue(tr("PPMqual"), r.PPMqual);
    s.setValue(tr("TR"), r.TR);
    s.setValue(tr("map"), r.map);
  }
  s.endArray();
  // setValue() may only change memory. Syncing first forces the write, so that status() can report
  // a failure to the caller.
  s.sync();
  return s.status() == QSettings::NoError;
}

bool readProjectFile(const QString &fileName, Project &p, PredictionCodes &codes) {
  if (fileName.isEmpty()) return false;
  QFileInfo fi(fileName);
  p.name = fi.fileName();
  p.path = fi.absolutePath();

  QSettings s(fileName, QSettings::IniFormat);
  // A missing file yields an empty signature and fails here too, before the caller's codes and
  // runs are cleared.
  if (s.value(tr("projectSignature")).toString() != signature()) return false;

  s.beginGroup(tr("projectInfo"));
  p.data = s.value(tr("data")).toString();
  p.v = s.value(tr("v")).toString();
  p.n = s.value(tr("n")).toString();
  p.c = s.value(tr("c")).toString();
  p.znoAdm = s.value(tr("znoAdm")).toString();
  p.zadmCAR = s.value(tr("zadmCAR")).toString();
  p.zadmBYM = s.value(tr("zadmBYM")).toString();
  // The second argument applies when the key is absent; a stored empty text stays empty. Keys read
  // without a default give empty text instead.
  p.mlAdmCAR = s.value(tr("mlAdmCAR"), "NA").toString();
  p.mlAdmBYM = s.value(tr("mlAdmBYM"), "NA").toString();
  p.mlnoAdm = s.value(tr("mlnoAdm")).toString();
  p.hasGeo = s.value(tr("hasGeo"), false).toBool();
  p.geoData = s.value(tr("geoData")).toString();
  s.endGroup();

  s.beginGroup(tr("dataInfo"));
  p.N = s.value(tr("N")).toString();
  p.D = s.value(tr("D"), "0").toString();
  p.A = s.value(tr("A")).toString();
  p.L = s.value(tr("L")).toString();
  p.nQuantVar = s.value(tr("nQuantVar")).toString();
  p.nQualVar = s.value(tr("nQualVar")).toString();
  p.M = s.value(tr("M")).toString();
  p.sp = s.value(tr("sp"), false).toBool();
  p.rc = s.value(tr("rc"), false).toBool();
  p.hasSpatialCoord = s.value(tr("hasSpatialCoord"), false).toBool();
  p.hasReferenceCol = s.value(tr("hasReferenceCol"), false).toBool();
  s.endGroup();

  s.beginGroup(tr("dataFormat"));
  p.R = s.value(tr("R")).toString();
  p.C = s.value(tr("C")).toString();
  s.endGroup();

  // The caller's set may still hold another project's codes. Inserting into a set also merges
  // duplicates found in the file.
  codes.clear();
  const int nCodes = s.beginReadArray(tr("predictionCodes"));
  for (int k = 0; k < nCodes; ++k) {
    s.setArrayIndex(k);
    codes.insert(s.value(tr("code")).toString());
  }
  s.endArray();

  s.beginGroup(tr("runInfo"));
  p.i = s.value(tr("i"), 0).toInt();  // 0 when missing or not an integer
  s.endGroup();

  p.runs.clear();
  const int nRuns = s.beginReadArray(tr("runs"));
  for (int j = 0; j < nRuns; ++j) {
    s.setArrayIndex(j);
    // A fresh Run for each entry keeps values from leaking between runs. Members without a key,
    // such as fromK and runsPerK, keep what a new Run starts with.
    Run r;
    r.name = s.value(tr("name")).toString();
    r.q = s.value(tr("q"), false).toBool();
    r.trendDegree = s.value(tr("trendDegree")).toString();
    r.hasCovariates = s.value(tr("hasCovariates"), false).toBool();
    r.sigma = s.value(tr("sigma")).toString();
    r.scOpt = s.value(tr("scOpt"), "m").toString();
    r.T = s.value(tr("T"), tr("without Admixture")).toString();
    r.admMod = s.value(tr("admMod"), "NA").toString();
    r.K = s.value(tr("K")).toString();
    r.toK = s.value(tr("toK")).toString();
    r.P = s.value(tr("P")).toString();
    r.updateParameters = s.value(tr("updateParameters"), false).toBool();
    r.updatePsiParameter = s.value(tr("updatePsiParameter"), false).toBool();
    r.D = s.value(tr("D")).toString();
    r.S = s.value(tr("S")).toString();
    r.B = s.value(tr("B")).toString();
    r.C = s.value(tr("C"), false).toBool();
    r.NJ = s.value(tr("NJ"), false).toBool();
    r.LH = s.value(tr("LH")).toString();
    r.L = s.value(tr("L"), "NA").toString();
    r.AL = s.value(tr("AL"), "NA").toString();
    r.DIC = s.value(tr("DIC"), "NA").toString();
    r.fDIC = s.value(tr("fDIC"), "NA").toString();
    r.COR = s.value(tr("COR"), "NA").toString();
    r.fCOR = s.value(tr("fCOR"), "NA").toString();
    r.IM = s.value(tr("IM")).toString();
    r.HC = s.value(tr("HC")).toString();
    r.BH = s.value(tr("BH"), "NA").toString();
    r.AP = s.value(tr("AP")).toString();
    r.PPM = s.value(tr("PPM")).toString();
    r.PPMqual = s.value(tr("PPMqual")).toString();
    r.TR = s.value(tr("TR")).toString();
    r.map = s.value(tr("map"), "NA").toString();
    p.runs.append(r);
  }
  s.endArray();
  return true;
}

// Numbers are set as text, the form in which Run holds them. Members not listed, among them name,
// K and hasCovariates, keep their old values, so this is not a full reset. The defaults differ
// from the reader's in places: admMod is "BYM" here, but a file without that key reads as "NA".
void resetDefaultRun(Run &r) {
  r.T = tr("without Admixture");
  r.admMod = tr("BYM");
  r.runsPerK = "1";
  r.fromK.clear();
  r.toK.clear();
  r.P = "0.6";
  r.map.clear();
  r.D = "1.0";
  r.sigma = "1.0";
  r.scOpt = "m";
  r.trendDegree = "1";
  r.S = "1200";
  r.B = "200";
  r.C = false;
  r.NJ = false;
  r.q = false;
  r.updateParameters = false;
  r.updatePsiParameter = false;
  r.multipleK = false;
}
