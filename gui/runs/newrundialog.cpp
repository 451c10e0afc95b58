/*
 * Builds the form for a batch of runs, fills it from a stored run and hands the confirmed settings
 * back as a RunChoice. Control goes from the constructor to fill(), then to the slots that keep
 * linked boxes consistent, then through accept() and validate() to choice(). The advanced options
 * live in plain members: advOpt() edits them in a second dialog and stores them only when that is
 * accepted. Continuing an earlier run adds a stage that compares the form with that run's files;
 * it needs the folder and file names that fill() supplies.
 */
#include "newrundialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <climits>
#include <memory>

#include "advancedialog.h"
#include "dialoghelpers.h"
#include "project.h"
#include "uiseam.h"

namespace {
// The engines' largest number of clusters.
constexpr int maxClusters = 216;

// The previous maximal number of clusters: the configuration file begins
// with it; only its first 8 characters are looked at.
QString previousClusters(QFile &file) {
  // A head of "12 0.5 3" has its blank at index 2 and gives "12". Without a blank the whole head
  // is returned, and an empty file gives an empty string, which differs from any accepted cluster
  // count.
  QTextStream in(&file);
  const QString head = in.read(8);
  const int blank = head.indexOf(' ');
  return blank < 0 ? head : head.left(blank);
}

// The first line of a lowest-DIC settings file ends with a value (the trend
// degree, or the spatial interaction parameter without admixture), a blank
// and a one-character model code, possibly followed by one more blank.
struct SettingsTail {
  int modelCode = 0;  // 0: BYM, anything else: CAR
  // Kept as text because validateContinuation() quotes it in a question as well as comparing it as
  // a number.
  QString value;
};

// Takes the line apart from its end, so whatever precedes the value does not matter. "0.5 2 1"
// gives code 1 and leaves "0.5 2", whose last blank is at index 3, so the value is "2". An empty
// line gives code 0 and an empty value.
SettingsTail settingsTail(QFile &file) {
  QTextStream in(&file);
  const QString line = in.readLine();
  SettingsTail tail;
  // Two characters cover both endings: " 1" and "1 " each trim to "1".
  tail.modelCode = line.right(2).trimmed().toInt();  // not a number: 0
  // The clamp matters for a line shorter than two characters, because left() with a negative
  // length returns the whole string. The size test in the search below has a similar reason: a
  // negative start position would count from the end of the string.
  const QString rest = line.left(qMax(0, int(line.size()) - 2));
  // The last blank before the final character (a trailing blank is not it).
  const int blank = rest.size() >= 2 ? int(rest.lastIndexOf(' ', rest.size() - 2)) : -1;
  // Without a blank the index is -1, so mid(0) takes all of the rest as the value. Trimming drops
  // the blank left over when the line itself ended with one: "2 " becomes "2".
  tail.value = rest.mid(blank + 1).trimmed();
  return tail;
}
}  // namespace

QString NewRunDialog::admixtureEngine() { return QStringLiteral("./fenkAdm"); }

// Only creates and connects the widgets; the texts and check states come from fill(). The
// connections are made last, so no slot can run while a widget it uses is still missing.
NewRunDialog::NewRunDialog(QWidget *parent, QString scOption, bool hasGeo, QString psi,
                           bool updatePsi, QString sigma, bool updateSigma, QString lambda,
                           bool hasSpatialCoord)
    : QDialog(parent),
      scOption(scOption),
      hasGeo(hasGeo),
      psi(psi),
      updatePsi(updatePsi),
      sigma(sigma),
      updateSigma(updateSigma),
      lambda(lambda) {
  setWindowTitle(tr("New Run(s)"));
  // This replaces the whole flag set, window type included. The dialog is a separate window
  // because it is created without a parent; given one, it would be embedded in it.
  setWindowFlags(Qt::WindowCloseButtonHint);

  advPushButton = new QPushButton(tr("Advanced Options"));
  // Return in a field means OK, not a detour through the advanced options.
  advPushButton->setAutoDefault(false);
  noAdmRadioButton = new QRadioButton(tr("Without Admixture"));
  admRadioButton = new QRadioButton(tr("With Admixture"));
  // Radio buttons exclude each other among siblings, so each pair gets a group box of its own. In
  // one common parent, choosing CAR would switch off "With Admixture".
  modelGroupBox = new QGroupBox(tr("Model"));
  auto *modelRow = new QHBoxLayout(modelGroupBox);
  modelRow->addWidget(noAdmRadioButton);
  modelRow->addWidget(admRadioButton);

  bymRadioButton = new QRadioButton(tr("BYM Model"));
  carRadioButton = new QRadioButton(tr("CAR Model"));
  admModelGroupBox = new QGroupBox(tr("Admixture Model"));
  auto *admModelColumn = new QVBoxLayout(admModelGroupBox);
  admModelColumn->addWidget(bymRadioButton);
  admModelColumn->addWidget(carRadioButton);

  runsLabel = new QLabel(tr("Number of Runs (per K):"));
  runsLineEdit = integerField(1, INT_MAX);
  kLabel = new QLabel(tr("Maximal Number of Clusters:"));
  kLineEdit = integerField(2, maxClusters);
  toKLabel = new QLabel(tr("to:"));
  toKLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  toKLineEdit = integerField(2, maxClusters);
  scriptLabel = new QLabel(tr("Set Multiple Ks"));
  scriptCheckBox = new QCheckBox;

  trendLabel = new QLabel(tr("Degree of trend:"));
  trendComboBox = new QComboBox;
  // Not translated: the index is the degree the engines receive.
  trendComboBox->addItems({QStringLiteral("Constant (0)"), QStringLiteral("Linear (1)"),
                           QStringLiteral("Quadratic (2)"), QStringLiteral("Cubic (3)")});
  trendLabel->setEnabled(hasSpatialCoord);
  trendComboBox->setEnabled(hasSpatialCoord);

  sweepsLabel = new QLabel(tr("Total Number of Sweeps:"));
  sweepsLineEdit = integerField(1, INT_MAX);
  burnInLabel = new QLabel(tr("Burn In Number of Sweeps:"));
  // Burn-in may be 0 while the total starts at 1, so 1 and 0 is the smallest pair that validate()
  // accepts.
  burnInLineEdit = integerField(0, INT_MAX);
  zCheckBox = new QCheckBox(tr("Continuing Lowest DIC Run"));
  njCheckBox = new QCheckBox(tr("Start from Neighbour Joining Tree"));

  mapLabel = new QLabel(tr("Map Path:"));
  mapLineEdit = new QLineEdit;
  auto *browseButton = new QPushButton(tr("Browse..."));
  browseButton->setAutoDefault(false);
  mapGroupBox = new QGroupBox(tr("Input Prediction Map (optional)"));
  auto *mapRow = new QHBoxLayout(mapGroupBox);
  mapRow->addWidget(mapLabel);
  mapRow->addWidget(mapLineEdit);
  mapRow->addWidget(browseButton);

  auto *grid = new QGridLayout;
  // The last widget of each line raises the row. The four widgets from kLabel to toKLineEdit
  // therefore share one row, and a widget added after a row++ lands on the next.
  int row = 0;
  grid->addWidget(modelGroupBox, row++, 0, 1, 3);
  grid->addWidget(scriptLabel, row, 0);
  grid->addWidget(scriptCheckBox, row++, 1);
  grid->addWidget(runsLabel, row, 0);
  grid->addWidget(runsLineEdit, row++, 1, 1, 3);
  grid->addWidget(kLabel, row, 0);
  grid->addWidget(kLineEdit, row, 1);
  grid->addWidget(toKLabel, row, 2);
  grid->addWidget(toKLineEdit, row++, 3);
  grid->addWidget(trendLabel, row, 0);
  grid->addWidget(trendComboBox, row, 1);
  grid->addWidget(advPushButton, row++, 3);
  grid->addWidget(sweepsLabel, row, 0);
  grid->addWidget(sweepsLineEdit, row++, 1, 1, 3);
  grid->addWidget(burnInLabel, row, 0);
  grid->addWidget(burnInLineEdit, row++, 1, 1, 3);
  grid->addWidget(mapGroupBox, row++, 0, 1, 4);
  grid->addWidget(zCheckBox, row, 0, 1, 2);
  grid->addWidget(njCheckBox, row++, 2, 1, 2);

  auto *okButton = new QPushButton(tr("OK"));
  auto *cancelButton = new QPushButton(tr("Cancel"));
  setFormLayout(this, grid, {okButton, cancelButton});

  // One connection serves both model buttons, since choosing the other one toggles this one off.
  // These signals fire only on a change, which is why fill() also sets the enabling itself.
  connect(admRadioButton, &QRadioButton::toggled, this, &NewRunDialog::admToggled);
  connect(scriptCheckBox, &QCheckBox::stateChanged, this, &NewRunDialog::scriptStateChanged);
  connect(advPushButton, &QPushButton::clicked, this, &NewRunDialog::advOpt);
  connect(njCheckBox, &QCheckBox::stateChanged, this, &NewRunDialog::njStateChanged);
  connect(zCheckBox, &QCheckBox::stateChanged, this, &NewRunDialog::zStateChanged);
  connect(browseButton, &QPushButton::clicked, this, &NewRunDialog::browseData);
  connect(okButton, &QPushButton::clicked, this, &NewRunDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &NewRunDialog::reject);
}

// Deleting the box also deletes the BYM and CAR buttons, which its layout made its children.
NewRunDialog::~NewRunDialog() { delete admModelGroupBox; }

void NewRunDialog::fill(const Run &run, const Project &project) {
  // The comparison is with the translated text, so run.T has to hold the same translation. With
  // any other text neither model button is touched here.
  const bool withAdmixture = run.T == tr("with Admixture");
  if (run.T == tr("without Admixture")) noAdmRadioButton->setChecked(true);
  if (withAdmixture) admRadioButton->setChecked(true);
  trendLabel->setEnabled(project.hasSpatialCoord);
  trendComboBox->setEnabled(project.hasSpatialCoord);
  // The casts give the braced list a single element type; a list of mixed pointer types would not
  // compile.
  for (QWidget *w : {static_cast<QWidget *>(mapGroupBox), static_cast<QWidget *>(admModelGroupBox),
                     static_cast<QWidget *>(carRadioButton), static_cast<QWidget *>(bymRadioButton)})
    w->setEnabled(withAdmixture);
  carRadioButton->setChecked(true);  // the buttons exclude each other: BYM goes off

  runsLineEdit->setText(run.runsPerK);
  scriptCheckBox->setChecked(run.multipleK);
  kLineEdit->setText(run.fromK);
  // Set directly because scriptStateChanged() does not run when the stored value equals the box's
  // present state.
  toKLabel->setEnabled(scriptCheckBox->isChecked());
  toKLineEdit->setEnabled(scriptCheckBox->isChecked());
  toKLineEdit->setText(run.toK);

  njCheckBox->setEnabled(withAdmixture);
  // Only the admixture engine can continue a run, and only with one K.
  zCheckBox->setEnabled(withAdmixture && !scriptCheckBox->isChecked());
  // Disabling the button does not uncheck it, so a stored admixture run stays selected.
  admRadioButton->setEnabled(project.hasSpatialCoord);
  trendComboBox->setCurrentIndex(run.trendDegree.toInt());  // "-1": no item

  sweepsLineEdit->setText(run.S);
  burnInLineEdit->setText(run.B);
  // The order decides if a run has both flags set: checking the second box makes njStateChanged()
  // clear the first, so the tree start wins.
  if (run.C) zCheckBox->setChecked(true);
  if (run.NJ) njCheckBox->setChecked(true);
  missingOut = run.missingOut;

  projectDir = project.path;
  znoAdm = project.znoAdm;
  zadmCAR = project.zadmCAR;
  zadmBYM = project.zadmBYM;
  mlAdmCAR = project.mlAdmCAR;
  mlAdmBYM = project.mlAdmBYM;
  mlnoAdm = project.mlnoAdm;
  mapLineEdit->setText(run.map);

  // One existing file among the three is enough to leave the box as it was set above. Whether the
  // files of the chosen model can be read is tested later, in validateContinuation().
  const QDir dir(projectDir);
  if (!QFileInfo::exists(dir.filePath(znoAdm)) && !QFileInfo::exists(dir.filePath(zadmCAR)) &&
      !QFileInfo::exists(dir.filePath(zadmBYM)))
    zCheckBox->setEnabled(false);
}

bool NewRunDialog::continueChosen() const {
  // isEnabledTo(this) looks at the box and its parents below the dialog, so the answer does not
  // change when the dialog itself is disabled.
  return admRadioButton->isChecked() && zCheckBox->isEnabledTo(this) && zCheckBox->isChecked();
}

bool NewRunDialog::neighbourJoiningChosen() const {
  return admRadioButton->isChecked() && njCheckBox->isEnabledTo(this) && njCheckBox->isChecked();
}

// Together with zStateChanged() this keeps at most one of the two boxes checked while still
// allowing neither. The calls cannot chase each other, because an unchecked state does nothing.
void NewRunDialog::njStateChanged(int state) {
  if (state == Qt::Checked) zCheckBox->setChecked(false);
}

void NewRunDialog::zStateChanged(int state) {
  if (state == Qt::Checked) njCheckBox->setChecked(false);
}

void NewRunDialog::admToggled(bool checked) {
  for (QWidget *w : {static_cast<QWidget *>(mapGroupBox), static_cast<QWidget *>(admModelGroupBox),
                     static_cast<QWidget *>(carRadioButton), static_cast<QWidget *>(bymRadioButton),
                     static_cast<QWidget *>(njCheckBox)})
    w->setEnabled(checked);
  // The same two conditions are tested in scriptStateChanged(), so the result does not depend on
  // which of the two controls changed last.
  zCheckBox->setEnabled(checked && !scriptCheckBox->isChecked());
}

void NewRunDialog::scriptStateChanged(int state) {
  const bool multiple = state == Qt::Checked;
  toKLabel->setEnabled(multiple);
  toKLineEdit->setEnabled(multiple);
  // Unlike a change of model, choosing multiple Ks clears the check. Going back to one K enables
  // the box again but leaves it unchecked.
  if (multiple) zCheckBox->setChecked(false);
  zCheckBox->setEnabled(!multiple && admRadioButton->isChecked());
}

void NewRunDialog::advOpt() {
  std::unique_ptr<AdvancedOption> adv(new AdvancedOption(nullptr));
  const bool adm = admRadioButton->isChecked();
  // The BYM button keeps its state when admixture is off, so it counts only together with adm.
  adv->setState(scOption, hasGeo, psi, updatePsi, sigma, updateSigma, adm,
                adm && bymRadioButton->isChecked(), lambda);
  adv->missingCheckBox->setChecked(missingOut);
  // Cancelling returns before anything is stored, so the members keep their earlier values.
  if (UiSeam::current().exec(adv.get()) != QDialog::Accepted) return;
  missingOut = adv->missingCheckBox->isChecked();
  psi = adv->pLineEdit->text();
  updatePsi = adv->pUpdateCheckBox->isChecked();
  sigma = adv->sigmaLineEdit->text();
  updateSigma = adv->updateCheckBox->isChecked();
  lambda = adv->dLineEdit->text();
  // Without geographic data the scale option passed to the constructor is kept.
  if (hasGeo) scOption = adv->scaleOption();
}

void NewRunDialog::browseData() {
  browseForFile(this, tr("Choose Map File"), FileDialogKind::Open, mapDirectory, mapLineEdit);
}

void NewRunDialog::accept() {
  // The base class is named explicitly because a plain accept() would call this function again.
  // When validate() fails, the dialog stays open with its contents.
  if (validate()) QDialog::accept();
}

// Stops at the first failure, so the user sees one message at a time. Each number is checked
// before fieldNumber() reads it, and the questions about an earlier run come last, when the form
// is otherwise acceptable.
bool NewRunDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  if (!acceptableNumber(runsLineEdit)) return refuse(tr("Invalid Number of Runs"));
  if (!acceptableNumber(kLineEdit))
    return refuse(tr("Please input an integer from 2 to 216 for number of clusters."));
  // The upper number counts only with multiple Ks, so leftover text in its disabled field cannot
  // block a single-K run. Equal limits pass: 5 to 5 is one K.
  if (scriptCheckBox->isChecked()) {
    if (!acceptableNumber(toKLineEdit))
      return refuse(tr("Please input an integer from 2 to 216 for the upper number of clusters."));
    if (fieldNumber(toKLineEdit) < fieldNumber(kLineEdit))
      return refuse(tr("The upper number of clusters must be greater or equal than the lower number of clusters."));
  }
  if (!acceptableNumber(sweepsLineEdit)) return refuse(tr("Invalid Total Number of Sweeps"));
  if (!acceptableNumber(burnInLineEdit)) return refuse(tr("Invalid Burn In Number of Sweeps"));
  // Equality is refused, as no sweep would be left after burn-in: 100 with 100 fails, 101 with 100
  // passes.
  if (fieldNumber(sweepsLineEdit) <= fieldNumber(burnInLineEdit))
    return refuse(tr("Total number of sweeps must be larger than burn in number of sweeps."));
  if (continueChosen() && neighbourJoiningChosen())
    return refuse(tr("You cannot continue lowest DIC run and start from Neighbour Joining Tree at the same time!"));
  if (admRadioButton->isChecked()) {
    const QFileInfo engine(admixtureEngine());  // relative: the shell's current directory
    if (!engine.isFile() || !engine.isExecutable())
      return refuse(tr("The admixture engine %1 cannot be found or is not executable in %2.\n"
                       "Runs with admixture need it in the folder fenkgui is started from.")
                        .arg(admixtureEngine(), QDir::currentPath()));
  }
  if (!continueChosen()) return true;
  return validateContinuation();
}

// Only admixture runs can continue (continueChosen()), so only the admixture
// files are compared.
bool NewRunDialog::validateContinuation() {
  const bool bym = bymRadioButton->isChecked();
  const QString model = bym ? QStringLiteral("BYM") : QStringLiteral("CAR");
  const QDir dir(projectDir);
  QFile configuration(dir.filePath(bym ? zadmBYM : zadmCAR));
  QFile settings(dir.filePath(bym ? mlAdmBYM : mlAdmCAR));
  // Both files are needed. If only the first opens, its QFile closes it on return.
  if (!configuration.open(QIODevice::ReadOnly) || !settings.open(QIODevice::ReadOnly)) {
    ui::warning(this, tr("No configuration file found for the %1 admixture model\n"
                         "You can continue previous runs for the no-admixture model or the other admixture model.\n"
                         "Please modify settings for current run.\n")
                          .arg(model));
    return false;
  }
  // Both files are read and closed before the first question, so neither stays open while the user
  // decides. The cluster number is compared as text: "10" in the file and "12" in the field bring
  // up the question. Answering No goes on to the next comparison.
  const QString previousK = previousClusters(configuration);
  configuration.close();
  const SettingsTail previous = settingsTail(settings);
  settings.close();

  // Yes means "let me change the settings": stay open, ask nothing more.
  if (previousK != kLineEdit->text() &&
      ui::question(this, tr("You have chosen to continue from lowest DIC run.\n"
                            "The maximal number of clusters was set to %1 in this previous run,\n"
                            "while the maximal number of clusters is set to %2 for the current run.\n"
                            "Do you want to modify settings for current run?\n")
                             .arg(previousK, kLineEdit->text())))
    return false;
  const QString previousModel = previous.modelCode == 0 ? QStringLiteral("BYM") : QStringLiteral("CAR");
  if (previousModel != model &&
      ui::question(this, tr("You have chosen to continue from lowest DIC run.\n"
                            "The admixture model was set to %1 in this previous run,\n"
                            "while it is set to %2 for the current run.\n"
                            "Do you want to modify settings for current run?\n")
                             .arg(previousModel, model)))
    return false;
  // A value that is not a number counts as 0 and so matches the constant trend. With no item
  // selected the index is -1, which differs from the degrees 0 to 3.
  if (previous.value.toInt() != trendComboBox->currentIndex() &&
      ui::question(this, tr("You have chosen to continue from lowest DIC run.\n"
                            "The trend degree was set to %1 in this previous run,\n"
                            "while it is set to %2 for the current run.\n"
                            "Do you want to modify settings for current run?\n")
                             .arg(previous.value, QString::number(trendComboBox->currentIndex()))))
    return false;
  return true;
}

// Copies the form without checking it, so it belongs after a successful validate().
RunChoice NewRunDialog::choice() const {
  RunChoice c;
  c.admixture = admRadioButton->isChecked();
  c.trendIndex = trendComboBox->currentIndex();
  c.runsPerK = runsLineEdit->text();
  c.fromK = kLineEdit->text();
  c.multipleK = scriptCheckBox->isChecked();
  // Copied even when the field is disabled, so multipleK has to be looked at before toK is used.
  c.toK = toKLineEdit->text();
  c.sweeps = sweepsLineEdit->text();
  c.burnIn = burnInLineEdit->text();
  // Disabled boxes are not choices: a run without admixture neither
  // continues nor starts from a tree.
  c.continueLowest = continueChosen();
  c.neighbourJoining = neighbourJoiningChosen();
  c.map = mapLineEdit->text();
  c.psi = psi;
  c.sigma = sigma;
  c.lambda = lambda;
  c.scOpt = scOption;
  c.updatePsi = updatePsi;
  c.updateSigma = updateSigma;
  // As the other advanced options: kept while the model is switched, used
  // only without admixture.
  c.missingOut = missingOut && !c.admixture;
  return c;
}
