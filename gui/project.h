// The open project record and its project file (an INI file, ".tp").
#ifndef FENK_PROJECT_H
#define FENK_PROJECT_H

#include <QList>
#include <QString>
#include <set>

#include "run.h"

class Project {
public:
  QString name;
  QString path;
  QString data;
  QString geoData;
  QString v;
  QString n;
  QString c;
  QString znoAdm;
  QString zadmCAR;
  QString zadmBYM;
  QString mlAdmCAR;
  QString mlAdmBYM;
  QString mlnoAdm;
  bool hasGeo = false;
  bool sp = false;
  bool rc = false;
  bool hasReferenceCol = false;
  bool hasSpatialCoord = false;
  QString N;
  QString D;
  QString A;
  QString L;
  QString nQuantVar;
  QString nQualVar;
  QString M;
  QString R;
  QString C;
  int i = 0;
  QList<Run> runs;

  // The part of the project name before its first dot: heads run names and the tree.
  QString baseName() const;
};

typedef std::set<QString> PredictionCodes;  // sorted by UTF-16 code units

// Writes the project, its codes and runs. False for an empty path or when the
// file could not be written.
bool writeProjectFile(const QString &fileName, const Project &project, const PredictionCodes &codes);
// Reads a project file. Sets name and path from the file name first (also on
// failure); false for an empty path or a missing or different signature, in
// which case nothing else changes.
bool readProjectFile(const QString &fileName, Project &project, PredictionCodes &codes);
// The values that fill the run dialog of a freshly opened project.
void resetDefaultRun(Run &run);

#endif
