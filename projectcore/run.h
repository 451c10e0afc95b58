// One engine run: its parameters as typed, its result files and criteria.
#ifndef FENK_RUN_H
#define FENK_RUN_H

#include <QString>

class QTreeWidgetItem;

class Run {
public:
  QString name;
  bool q = false;
  bool updateParameters = false;
  bool updatePsiParameter = false;
  bool multipleK = false;  // not stored
  bool hasCovariates = false;
  QString T;
  QString admMod;
  QString runsPerK;  // not stored
  QString K;
  QString fromK;  // not stored
  QString toK;    // read, never written
  QString P;
  QString trendDegree;
  QString D;
  QString sigma;
  QString scOpt;
  QString S;
  QString B;
  bool C = false;
  bool NJ = false;
  // Runs of fenk leave allele copies equal to the project's missing data
  // value out of the model (-M); stored only when set.
  bool missingOut = false;
  QString map;
  QString LH;
  QString L;
  QString AL;
  QString DIC;
  QString fDIC;
  QString COR;
  QString fCOR;
  QString IM;
  QString HC;
  QString AP;
  QString PPM;
  QString PPMqual;
  QString TR;
  QString BH;
  QTreeWidgetItem *predictionItem = nullptr;  // not owned, not stored
};

#endif
