// "New Run(s)": the parameters of one batch of engine runs.
//
// Use: create without a parent (constructor arguments from the default run
// and the project), fill(), run through UiSeam::exec(), and after Accepted
// read the widgets and strings back. OK closes the dialog only when
// validate() passes; validate() also asks, through the seam, about every
// difference from the lowest-DIC run that "Continuing Lowest DIC Run" would
// continue, and refuses an admixture run when ./fenkAdm is missing.
//
// Reading back into a Run:
//   q                   admRadioButton->isChecked()
//   T, admMod           "with Admixture" + "CAR" (carRadioButton is always
//                       checked) or "without Admixture" + "noAdm"
//   trendDegree         trendComboBox->currentIndex() with spatial
//                       coordinates, else "-1"
//   multipleK           scriptCheckBox->isChecked()
//   runsPerK, fromK/K   runsLineEdit, kLineEdit texts
//   toK                 toKLineEdit text, only when scriptCheckBox is checked
//   S, B                sweepsLineEdit, burnInLineEdit texts
//   P, updatePsiParameter, sigma, updateParameters, D, scOpt
//                       psi, updatePsi, sigma, updateSigma, lambda, scOption
//   C                   continueChosen()          -- never zCheckBox directly
//   NJ                  neighbourJoiningChosen()  -- never njCheckBox directly
//   map                 mapLineEdit text
// The two check boxes keep their check state while disabled (switching to
// "Without Admixture" or to multiple K disables them); a disabled box is not
// a choice, so read them through the two accessors, which answer false for
// a run without admixture and for a disabled box.
//
// Number fields are validated and read in the C locale without group
// separators ("1,000" is refused), whatever the user's locale.
#ifndef FENK_NEWRUNDIALOG_H
#define FENK_NEWRUNDIALOG_H

#include <QDialog>
#include <QString>

#include "runchoice.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Project;
class Run;

class NewRunDialog : public QDialog {
  Q_OBJECT
public:
  // scOption: "m", "d", "x" or the user's scale value; psi, sigma, lambda:
  // spatial interaction parameter, initial CAR variance and parameter of the
  // allele-frequency model, as typed. hasSpatialCoord only sets the trend
  // widgets' enabling.
  NewRunDialog(QWidget *parent, QString scOption, bool hasGeo, QString psi, bool updatePsi,
               QString sigma, bool updateSigma, QString lambda, bool hasSpatialCoord);
  ~NewRunDialog() override;

  // Fills the form from the default run and the open project, enabling as
  // the opening of a run batch requires (the slots run on every change).
  void fill(const Run &defaultRun, const Project &project);
  bool validate();

  // The effective start choices; see the note at the top.
  bool continueChosen() const;
  bool neighbourJoiningChosen() const;
  // What the confirmed dialog asks for, its advanced options included.
  RunChoice choice() const;

  // The admixture engine, relative to the current directory as the run batch
  // starts it.
  static QString admixtureEngine();

  QString scOption;
  bool hasGeo;
  QPushButton *advPushButton;
  QRadioButton *noAdmRadioButton;
  QRadioButton *admRadioButton;
  QRadioButton *carRadioButton;
  QRadioButton *bymRadioButton;
  QGroupBox *modelGroupBox;
  // Built but never shown (no parent, not in the layout): every admixture
  // run uses the CAR model. Owned by the dialog.
  QGroupBox *admModelGroupBox;
  QLabel *runsLabel;
  QLineEdit *runsLineEdit;
  QLabel *kLabel;
  QLineEdit *kLineEdit;
  QLabel *toKLabel;
  QLineEdit *toKLineEdit;
  QLabel *scriptLabel;
  QCheckBox *scriptCheckBox;
  QString psi;
  bool updatePsi;
  QLabel *trendLabel;
  QComboBox *trendComboBox;
  QString sigma;
  bool updateSigma;
  QString lambda;
  bool missingOut = false;  // the advanced options' "Leave missing data out of the model"
  QLabel *sweepsLabel;
  QLineEdit *sweepsLineEdit;
  QLabel *burnInLabel;
  QLineEdit *burnInLineEdit;
  QCheckBox *zCheckBox;
  QCheckBox *njCheckBox;
  QLabel *mapLabel;
  QLineEdit *mapLineEdit;
  QGroupBox *mapGroupBox;
  QString projectDir;
  QString znoAdm, zadmCAR, zadmBYM;        // configuration files, names only
  QString mlAdmCAR, mlAdmBYM, mlnoAdm;     // lowest-DIC settings files, names only
  QString mapDirectory;

public slots:
  void njStateChanged(int state);
  void zStateChanged(int state);
  void admToggled(bool checked);
  void scriptStateChanged(int state);
  void advOpt();
  void browseData();
  void accept() override;

private:
  bool validateContinuation();
};

#endif
