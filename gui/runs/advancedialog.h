// "Advanced Options" of the run dialog: the spatial interaction parameter,
// the initial CAR variance (each with its update flag), the parameter of the
// allele-frequency model and the geographic scale option.
//
// The run dialog creates one without a parent per click, fills it with
// setState(), runs it through UiSeam::exec() and, after Accepted, reads the
// widgets directly:
//   pLineEdit->text()              spatial interaction parameter
//   pUpdateCheckBox->isChecked()   update it during the run
//   sigmaLineEdit->text()          initial CAR variance
//   updateCheckBox->isChecked()    update the variance during the run
//   dLineEdit->text()              parameter of the allele-frequency model
//   scaleOption()                  "m", "d", "x" or the user's value (only
//                                  meaningful when the project has a
//                                  geographic distance file)
//   missingCheckBox->isChecked()   leave missing data out of the model
// Number fields are read in the C locale: "0.6", never "0,6".
#ifndef FENK_ADVANCEDIALOG_H
#define FENK_ADVANCEDIALOG_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class AdvancedOption : public QDialog {
  Q_OBJECT
public:
  explicit AdvancedOption(QWidget *parent = nullptr);
  ~AdvancedOption() override;

  // scOption: "m", "d", "x" or a user value; bBYM: admixture with the BYM
  // model (the spatial interaction parameter then is not used).
  void setState(QString scOption, bool hasGeoData, QString oldPsi, bool oldUpdatePsi,
                QString oldSigma, bool oldUpdateSigma, bool adm, bool bBYM, QString oldLambda);
  bool validate();
  // The checked scale button as the scale option; empty when none is checked.
  QString scaleOption() const;

  bool admixture = false;
  bool isBYM = false;
  bool hasGeo = false;
  QLabel *pLabel;
  QLineEdit *pLineEdit;
  QLabel *pUpdateLabel;
  QCheckBox *pUpdateCheckBox;
  QLabel *sigmaLabel;
  QLineEdit *sigmaLineEdit;
  QLabel *updateLabel;
  QCheckBox *updateCheckBox;
  QLabel *dLabel;
  QLineEdit *dLineEdit;
  QRadioButton *mRadioButton;
  QRadioButton *dRadioButton;
  QRadioButton *xRadioButton;
  QRadioButton *uRadioButton;
  QLineEdit *uLineEdit;
  QGroupBox *geoGroupBox;
  // Runs of fenk get -M with the project's missing data value; not for runs
  // with admixture.
  QCheckBox *missingCheckBox;

public slots:
  void accept() override;
  void uRadioToggled(bool checked);
};

#endif
