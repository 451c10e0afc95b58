/*
 * Lets the user edit the advanced settings of a run and refuses to close on values the chosen
 * model cannot take. setState() has to be called before the dialog is shown, because it fills the
 * fields and sets the three flags, admixture, isBYM and hasGeo, by which validate() picks its
 * rules. OK goes through accept() to validate(). Afterwards scaleOption() turns the radio buttons
 * back into the short text that setState() was given.
 */
#include "advancedialog.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

#include "dialoghelpers.h"
#include "uiseam.h"

namespace {

// Qt's "no limit" on decimals.
constexpr int anyDecimals = 1000;
}  // namespace

AdvancedOption::AdvancedOption(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Advanced Options"));
  setWindowFlags(Qt::WindowCloseButtonHint);

  pLabel = new QLabel(tr("Change Spatial Interaction Parameter:"));
  // This range is wider than what OK accepts, since the real upper limit depends on the model and
  // is not known until setState(). A value of 50 fits the field but is refused by validate().
  pLineEdit = decimalField(0.0, 100.0, 2);
  pUpdateLabel = new QLabel(tr("Update Spatial Interaction Parameter"));
  pUpdateCheckBox = new QCheckBox;
  sigmaLabel = new QLabel(tr("Change Variance:"));
  sigmaLineEdit = decimalField(0.0, 100.0, 2);
  updateLabel = new QLabel(tr("Update Variance"));
  updateCheckBox = new QCheckBox;
  dLabel = new QLabel(tr("Parameter of Allele Freq. Model:"));
  dLineEdit = decimalField(1.0, 10.0, 2);

  mRadioButton = new QRadioButton(tr("Mean pairwise distance between individuals"));
  dRadioButton = new QRadioButton(tr("Median pairwise distance between individuals"));
  xRadioButton = new QRadioButton(tr("Max pairwise distance between individuals"));
  uRadioButton = new QRadioButton(tr("User defined: "));
  uLineEdit = decimalField(0.01, std::numeric_limits<double>::infinity(), anyDecimals);
  missingCheckBox = new QCheckBox(tr("Leave missing data out of the model"));
  missingCheckBox->setToolTip(tr("Allele copies equal to the project's Missing Data Value add nothing to the "
                                 "model (fenk -M); without it they count as an allele"));
  geoGroupBox = new QGroupBox(tr("Geographic Options"));
  auto *geoGrid = new QGridLayout(geoGroupBox);  // one group: the buttons exclude each other
  geoGrid->addWidget(new QLabel(tr("Set the geographic scale parameter:")), 0, 0);
  geoGrid->addWidget(mRadioButton, 1, 0);
  geoGrid->addWidget(dRadioButton, 2, 0);
  geoGrid->addWidget(xRadioButton, 3, 0);
  geoGrid->addWidget(uRadioButton, 4, 0);
  geoGrid->addWidget(uLineEdit, 4, 1);

  auto *grid = new QGridLayout;
  grid->addWidget(pLabel, 0, 0);
  grid->addWidget(pLineEdit, 0, 1);
  grid->addWidget(pUpdateLabel, 1, 0);
  grid->addWidget(pUpdateCheckBox, 1, 1);
  grid->addWidget(sigmaLabel, 2, 0);
  grid->addWidget(sigmaLineEdit, 2, 1);
  grid->addWidget(updateLabel, 3, 0);
  grid->addWidget(updateCheckBox, 3, 1);
  grid->addWidget(dLabel, 4, 0);
  grid->addWidget(dLineEdit, 4, 1);
  grid->addWidget(missingCheckBox, 5, 0, 1, 2);
  grid->addWidget(geoGroupBox, 6, 0);

  auto *okButton = new QPushButton(tr("OK"));
  auto *cancelButton = new QPushButton(tr("Cancel"));
  setFormLayout(this, grid, {okButton, cancelButton});

  // toggled fires when the button is released as well as when it is chosen, so this one connection
  // both enables and disables the number field.
  connect(uRadioButton, &QRadioButton::toggled, this, &AdvancedOption::uRadioToggled);
  connect(okButton, &QPushButton::clicked, this, &AdvancedOption::accept);
  connect(cancelButton, &QPushButton::clicked, this, &AdvancedOption::reject);
}

AdvancedOption::~AdvancedOption() = default;

void AdvancedOption::setState(QString scOption, bool hasGeoData, QString oldPsi, bool oldUpdatePsi,
                              QString oldSigma, bool oldUpdateSigma, bool adm, bool bBYM,
                              QString oldLambda) {
  admixture = adm;
  isBYM = bBYM;
  hasGeo = hasGeoData;

  // The spatial interaction parameter is open to editing for admixture models other than BYM. Its
  // text is filled in even when the field is disabled, because validate() still reads it for
  // models without admixture.
  const bool psiUsed = adm && !bBYM;
  pLineEdit->setText(oldPsi);
  for (QWidget *w : {static_cast<QWidget *>(pLineEdit), static_cast<QWidget *>(pLabel),
                     static_cast<QWidget *>(pUpdateLabel), static_cast<QWidget *>(pUpdateCheckBox)})
    w->setEnabled(psiUsed);
  pUpdateCheckBox->setChecked(oldUpdatePsi);

  // The variance applies to both kinds of admixture model, so isBYM plays no part here.
  for (QWidget *w : {static_cast<QWidget *>(sigmaLineEdit), static_cast<QWidget *>(sigmaLabel),
                     static_cast<QWidget *>(updateLabel), static_cast<QWidget *>(updateCheckBox)})
    w->setEnabled(adm);
  sigmaLineEdit->setText(oldSigma);
  updateCheckBox->setChecked(oldUpdateSigma);

  dLineEdit->setText(oldLambda);
  // Only fenk leaves missing data out; the admixture engine knows no -M.
  missingCheckBox->setEnabled(!adm);

  geoGroupBox->setEnabled(hasGeoData);
  // On a new dialog no radio button is checked at this point, so scaleOption() then returns empty
  // text.
  if (!hasGeoData) return;
  // Text other than the three letters is taken as the user's own number: "2.5" selects the last
  // button and appears in its field. Empty text ends there too, and OK is then refused until a
  // number is entered.
  if (scOption == tr("m"))
    mRadioButton->setChecked(true);
  else if (scOption == tr("d"))
    dRadioButton->setChecked(true);
  else if (scOption == tr("x"))
    xRadioButton->setChecked(true);
  else
    uRadioButton->setChecked(true);
  // Set directly because toggled fires on a change only. On a new dialog, choosing "m" never
  // toggles the user defined button, and the field would stay enabled.
  uLineEdit->setEnabled(uRadioButton->isChecked());
  if (uRadioButton->isChecked()) uLineEdit->setText(scOption);
}

// The reverse of the choice in setState(): "d" comes back as "d", and a user defined scale comes
// back as typed.
QString AdvancedOption::scaleOption() const {
  if (mRadioButton->isChecked()) return QStringLiteral("m");
  if (dRadioButton->isChecked()) return QStringLiteral("d");
  if (xRadioButton->isChecked()) return QStringLiteral("x");
  if (uRadioButton->isChecked()) return uLineEdit->text();
  return QString();
}

void AdvancedOption::uRadioToggled(bool checked) { uLineEdit->setEnabled(checked); }

void AdvancedOption::accept() {
  if (validate()) QDialog::accept();
}

// The flags from setState() choose the limits. With admixture, BYM skips the interaction
// parameter, while the other kind takes 0.99 but not 1.0; without admixture, 10.0 still passes.
// The variance is checked for admixture alone, and the allele frequency parameter in both cases.
bool AdvancedOption::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  if (admixture) {
    if (!isBYM && (!acceptableNumber(pLineEdit) || decimalValue(pLineEdit) >= 1.0))
      return refuse(tr("Please input a float from 0.0 to 0.99 for spatial interaction parameter (admixture)."));
    if (!acceptableNumber(sigmaLineEdit))
      return refuse(tr("Please input a float from 0.0 to 100.0 for the initial variance of CAR."));
  } else if (!acceptableNumber(pLineEdit) || decimalValue(pLineEdit) > 10.0) {
    // Checked although disabled: it holds what the run dialog passed in.
    return refuse(tr("Please input a float from 0.0 to 10.0 for spatial interaction parameter (no admixture)."));
  }
  if (!acceptableNumber(dLineEdit))
    return refuse(tr("Please input a float from 1.0 to 10.0 for parameter of allele freq. model."));
  // The number matters only if geographic data exist and the user defined button is chosen;
  // otherwise leftover text in the field does not block OK.
  if (hasGeo && uRadioButton->isChecked() && !acceptableNumber(uLineEdit))
    return refuse(tr("Please input a float greater than 0.01 for the scale parameter"));
  return true;
}
