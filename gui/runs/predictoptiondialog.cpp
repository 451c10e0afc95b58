/*
 * Collects the path, shape and output code of a new data file and lets OK close the dialog only
 * after checking them against the file itself. setState fills the fields, and the public widgets
 * hold the values. OK runs accept, which calls validate; that tests the path, the fields and the
 * code first, then gets the column count of each row through dataFormat. A pass also leaves the
 * individuals' column count in dataColLineEdit, which is null until then.
 */
#include "predictoptiondialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialoghelpers.h"
#include "texttable.h"
#include "uiseam.h"

// Shared by all dialogs of this class and handed to each dataFormat call, so a reference from an
// earlier call may show a later file's counts.
QList<int> PredictOptionDialog::counts;

// Both separators are refused on all platforms. An empty code passes and gives names ending in
// "PPM_" before the extension.
bool predictionCodeAcceptable(const QString &code) {
  return !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\'));
}

PredictOptionDialog::PredictOptionDialog(QWidget *parent) : QDialog(parent) {
  setWindowFlags(Qt::WindowCloseButtonHint);
  setWindowTitle(tr("Prediction Options"));

  inputGroupBox = new QGroupBox(tr("New Data for Prediction"), this);
  outputGroupBox = new QGroupBox(tr("Output Files"), this);
  dataLineEdit = new QLineEdit(this);
  auto *browseButton = new QPushButton(tr("Browse..."), this);
  // Without auto-default, Enter goes to OK, the default button, and not to the browse or view
  // button.
  browseButton->setAutoDefault(false);
  viewDataPushButton = new QPushButton(tr("View Data..."), this);
  viewDataPushButton->setAutoDefault(false);
  viewDataPushButton->setEnabled(false);
  nLineEdit = layoutField(LayoutField::Individuals, this);
  rLineEdit = layoutField(LayoutField::ExtraRows, this);
  cLineEdit = layoutField(LayoutField::ExtraColumns, this);
  outfileCodeLineEdit = new QLineEdit(this);
  plotCheckBox = new QCheckBox(tr("Plot Predicted Assignment Probabilities (Barplots)"), this);

  auto *input = new QGridLayout(inputGroupBox);
  // Labels made without a parent get the group box as parent through its layout, and the box
  // deletes them.
  input->addWidget(new QLabel(tr("New Data Path:")), 0, 0);
  input->addWidget(dataLineEdit, 0, 1);
  input->addWidget(browseButton, 0, 2);
  input->addWidget(viewDataPushButton, 1, 2);
  input->addWidget(new QLabel(tr("Number of Individuals:")), 2, 0);
  input->addWidget(nLineEdit, 2, 1);
  input->addWidget(new QLabel(tr("Number of Extra Rows:")), 3, 0);
  input->addWidget(rLineEdit, 3, 1);
  input->addWidget(new QLabel(tr("Number of Extra Columns:")), 4, 0);
  input->addWidget(cLineEdit, 4, 1);

  // The labels show the pattern of the output names: data name, "PPM_", code.
  auto *output = new QGridLayout(outputGroupBox);
  auto *before = new QLabel(tr("DataNamePPM_"));
  before->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto *after = new QLabel(tr(".txt"));
  after->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  output->addWidget(before, 0, 0);
  output->addWidget(outfileCodeLineEdit, 0, 1);
  output->addWidget(after, 0, 2);
  output->addWidget(plotCheckBox, 1, 1);

  auto *form = new QVBoxLayout;
  form->addWidget(inputGroupBox);
  form->addWidget(outputGroupBox);
  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  setFormLayout(this, form, {okButton, cancelButton});

  connect(dataLineEdit, &QLineEdit::textChanged, this, &PredictOptionDialog::dataChanged);
  connect(browseButton, &QPushButton::clicked, this, &PredictOptionDialog::browseData);
  connect(viewDataPushButton, &QPushButton::clicked, this, &PredictOptionDialog::viewData);
  connect(okButton, &QPushButton::clicked, this, &PredictOptionDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &PredictOptionDialog::reject);
}

PredictOptionDialog::~PredictOptionDialog() = default;

void PredictOptionDialog::setState(const QString &dataPath, const QString &n, const QString &r,
                                   const QString &c, const QString &code, bool plot) {
  dataLineEdit->setText(dataPath);
  nLineEdit->setText(n);
  rLineEdit->setText(r);
  cLineEdit->setText(c);
  outfileCodeLineEdit->setText(code);
  plotCheckBox->setChecked(plot);
  // setText sends no textChanged when the text stays the same, so the View Data button is set here
  // in either case.
  dataChanged();
}

const QList<int> &PredictOptionDialog::dataFormat(const QString &fileName) {
  return columnCountsPerRow(counts, fileName, tr("Cannot verify data file %1!"), this);
}

void PredictOptionDialog::accept() {
  if (validate()) QDialog::accept();
}

bool PredictOptionDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString data = dataLineEdit->text();
  // isFile also turns down directories, which exist but hold no rows to count.
  if (data.isEmpty() || !QFileInfo(data).isFile())
    return refuse(tr("The specified data file does not exist."));
  LayoutFields fields;
  fields.individuals = nLineEdit;
  fields.extraRows = rLineEdit;
  fields.extraColumns = cLineEdit;
  if (const QString problem = layoutFieldProblem(fields);
      !problem.isEmpty())
    return refuse(problem);
  if (!predictionCodeAcceptable(outfileCodeLineEdit->text()))
    return refuse(tr("The code for the output names cannot contain \"/\" or \"\\\"."));

  // Read after layoutFieldProblem has passed the fields; 64 bits keep R + N from overflowing when
  // both are near INT_MAX.
  const qint64 N = fieldNumber(nLineEdit), R = fieldNumber(rLineEdit);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QList<int> rows = dataFormat(data);  // a copy: dataFormat reuses its list
  QApplication::restoreOverrideCursor();
  if (qint64(rows.size()) != R + N)
    return refuse(tr("According to your input, there should be totally %1 rows in the data file,\n"
                     "but I detected that there are actually %2 rows.\n\n"
                     "Please check whether you have correctly input:\n"
                     "Number of Individuals (1 row per individual)\nNumber of Extra Rows")
                      .arg(R + N)
                      .arg(qint64(rows.size())));
  // The extra rows come first and may have any number of columns. With R = 2 and N = 100, rows has
  // 102 entries: entry 2 sets the expected count and entries 3 to 101 are compared with it, while
  // the message counts lines from 1. N must be at least 1 for this entry to exist.
  const int first = rows.at(int(R));
  for (qint64 i = R + 1; i < R + N; ++i) {
    if (rows.at(int(i)) != first)
      return refuse(tr("I detected different numbers of columns at line %1 (%2 columns) and %3 (%4 columns) "
                       "in your input.\n\nPlease check your datafile and whether you have correctly input:\n"
                       "Number of Individuals\nNumber of Extra Rows")
                        .arg(R + 1)
                        .arg(first)
                        .arg(i + 1)
                        .arg(rows.at(int(i))));
  }
  // A repeated validate replaces the hidden field instead of adding another; on the first pass the
  // pointer is null and delete does nothing. Pointers kept to the old field are no longer valid
  // afterwards.
  delete dataColLineEdit;
  dataColLineEdit = new QLineEdit(QStringLiteral("%1").arg(first), this);
  dataColLineEdit->hide();
  return true;
}

// Tests just for an empty path; viewData brings its own message for a path to no file.
void PredictOptionDialog::dataChanged() {
  viewDataPushButton->setEnabled(!dataLineEdit->text().isEmpty());
}

void PredictOptionDialog::browseData() {
  browseForFile(this, tr("Choose Project Data File"), FileDialogKind::Open, projectPath,
                dataLineEdit);
}

void PredictOptionDialog::viewData() {
  viewDataFile(this, dataLineEdit->text(), tr("Project Data"),
               tr("The specified project data does not exist."), this, Qt::WindowTitleHint,
               QSize(480, 320));
}

// Kept as a slot for the form's interface; the code is checked on OK.
void PredictOptionDialog::codeChanged() {}
