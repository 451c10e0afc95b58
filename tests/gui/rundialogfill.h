// The run dialog filled as a user fills it, for tiny runs (60 sweeps, 20 of
// burn-in), and accepted. Shared by the local and the cluster batch tests.
#ifndef FENK_TESTS_GUI_RUNDIALOGFILL_H
#define FENK_TESTS_GUI_RUNDIALOGFILL_H

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include "runs/newrundialog.h"

// toK empty: one number of clusters. The result code, Rejected for another
// dialog.
inline int fillRunDialog(QDialog *d, bool admixture, const QString &runs, const QString &K,
                         const QString &toK = {}, bool continuation = false) {
  auto *dialog = qobject_cast<NewRunDialog *>(d);
  if (!dialog) return int(QDialog::Rejected);
  (admixture ? dialog->admRadioButton : dialog->noAdmRadioButton)->setChecked(true);
  dialog->runsLineEdit->setText(runs);
  dialog->kLineEdit->setText(K);
  dialog->scriptCheckBox->setChecked(!toK.isEmpty());
  if (!toK.isEmpty()) dialog->toKLineEdit->setText(toK);
  dialog->sweepsLineEdit->setText("60");
  dialog->burnInLineEdit->setText("20");
  dialog->zCheckBox->setChecked(continuation);
  dialog->accept();
  return dialog->result();
}

#endif
