// The new-project dialog filled as a user fills it for a simulated data file
// of fenksim's default layout: diploid individuals on two rows each, one
// quantitative covariate, x y coordinates. Shared by the tests and the
// benchmarks that build a project through the real main window.
#ifndef FENK_TESTS_GUI_SIMPROJECT_H
#define FENK_TESTS_GUI_SIMPROJECT_H

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "newprojectdialog.h"

struct SimProject {
  QString name;  // the project's name
  QString path;  // its folder, holding the data file
  QString data;  // the data file's path
  int N = 30;    // individuals
  int L = 6;     // loci
};

#ifdef FENK_BIN_DIR
// The data of a SimProject as the batch tests use it: fenksim's seed 11, 30
// diploid individuals, 6 loci, coordinates and one quantitative covariate,
// made once per test program; empty when fenksim failed.
inline QString sharedSimData() {
  static QTemporaryDir dir;
  static QString path;
  if (path.isEmpty() &&
      QProcess::execute(FENK_BIN_DIR "/fenksim", {"--quiet", "--seed=11", "--N=30", "--L=6", "--coords", "--quant=1",
                                                  "--out=" + dir.path() + "/sim.txt"}) == 0)
    path = dir.path() + "/sim.txt";
  return path;
}
#endif

// Fills and accepts the dialog; the result code, Rejected for another dialog.
inline int fillSimProject(QDialog *d, const SimProject &p) {
  auto *dialog = qobject_cast<NewProjectDialog *>(d);
  if (!dialog) return int(QDialog::Rejected);
  dialog->nameLineEdit->setText(p.name);
  dialog->pathLineEdit->setText(p.path);
  dialog->dataLineEdit->setText(p.data);
  dialog->nLineEdit->setText(QString::number(p.N));
  dialog->dLineEdit->setText("0");
  dialog->aLineEdit->setText("2");
  dialog->lLineEdit->setText(QString::number(p.L));
  dialog->quantLineEdit->setText("1");
  dialog->qualLineEdit->setText("0");
  dialog->rLineEdit->setText("0");
  dialog->cLineEdit->setText("0");
  dialog->coordCheckBox->setChecked(true);
  dialog->specialCheckBox->setChecked(false);
  dialog->accept();
  return dialog->result();
}

#endif
