/*
 * Asks for the spatial file, the genetic file with its layout and the result file, and lets OK
 * through only when the files on disk agree with what was typed. accept runs validate, which
 * counts the fields on each row of both inputs, compares them with the layout and then works out
 * where the result and its chart will go. chartPath and overwriteProblem build on the folder and
 * base name that validate stores, so they mean something only after it has come that far. The
 * caller reads the fields directly once the dialog is accepted, and can ask overwriteProblem again
 * just before writing.
 */
#include "generatedialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <climits>

#include "dialoghelpers.h"
#include "texttable.h"
#include "uiseam.h"

using fenk::DataLayout;


GenerateDialog::GenerateDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Generate Spatial Coordinates"));

  sfLineEdit = new QLineEdit(this);
  gfLineEdit = new QLineEdit(this);
  rfLineEdit = new QLineEdit(this);
  // Dummies, extra rows and extra columns may be absent from a file, so they start at 0;
  // individuals, ploidy and loci need at least 1.
  nLineEdit = integerField(1, INT_MAX, QString(), this);
  dLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  aLineEdit = integerField(1, INT_MAX, QStringLiteral("2"), this);
  lLineEdit = integerField(1, INT_MAX, QString(), this);
  aCheckBox = new QCheckBox(tr("Data Containing Information for Association Mapping Test"), this);
  aCheckBox->hide();  // never placed in the form: the option stays off
  rLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  cLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  showResult = new QCheckBox(tr("Show Generated (Textual) Result File"), this);
  showResult->setChecked(true);
  showCoords = new QCheckBox(tr("Show Generated Spatial Coordinates (Visually)"), this);
  showCoords->setChecked(true);

  auto *browseSButton = new QPushButton(tr("Browse..."), this);
  auto *browseGButton = new QPushButton(tr("Browse..."), this);
  auto *browseRButton = new QPushButton(tr("Browse..."), this);
  viewSFilePushButton = new QPushButton(tr("View..."), this);
  viewGFilePushButton = new QPushButton(tr("View..."), this);
  // The fields start empty and no textChanged has been sent yet, so the buttons are disabled by
  // hand; later the two changed slots keep them in step.
  viewSFilePushButton->setEnabled(false);
  viewGFilePushButton->setEnabled(false);
  // Enter in a field presses OK, not a Browse or View button.
  for (QPushButton *b :
       {browseSButton, browseGButton, browseRButton, viewSFilePushButton, viewGFilePushButton})
    b->setAutoDefault(false);

  // Labels are made without a parent; they become children of the dialog when the grid is
  // installed on it. row always holds the row last used, so a new line begins with ++row.
  auto *grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel(tr("Spatial Information File:")), row, 0);
  grid->addWidget(sfLineEdit, row, 1);
  grid->addWidget(browseSButton, row, 2);
  grid->addWidget(viewSFilePushButton, row, 3);
  grid->addWidget(sunkenLine(this), ++row, 0, 1, 4);
  ++row;
  grid->addWidget(new QLabel(tr("Genetic Information File:")), row, 0);
  grid->addWidget(gfLineEdit, row, 1);
  grid->addWidget(browseGButton, row, 2);
  grid->addWidget(viewGFilePushButton, row, 3);
  // This local table hides the member counts, the list that infoFormat fills, until the
  // constructor ends.
  const struct {
    const char *label;
    QLineEdit *edit;
  } counts[] = {{"Number of Individuals:", nLineEdit}, {"Number of Dummy Individuals:", dLineEdit},
                {"Ploidy:", aLineEdit},                {"Number of Loci:", lLineEdit},
                {"Number of Extra Rows:", rLineEdit},  {"Number of Extra Columns:", cLineEdit}};
  for (const auto &c : counts) {
    grid->addWidget(new QLabel(tr(c.label)), ++row, 0);
    grid->addWidget(c.edit, row, 1);
  }
  grid->addWidget(sunkenLine(this), ++row, 0, 1, 4);
  grid->addWidget(new QLabel(tr("Result File with Combined Info.:")), ++row, 0);
  grid->addWidget(rfLineEdit, row, 1);
  grid->addWidget(browseRButton, row, 2);
  grid->addWidget(showResult, ++row, 0, 1, 2);
  grid->addWidget(showCoords, ++row, 0, 1, 2);

  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  setFormLayout(this, grid, {okButton, cancelButton});

  connect(browseSButton, &QPushButton::clicked, this, &GenerateDialog::browseSFile);
  connect(browseGButton, &QPushButton::clicked, this, &GenerateDialog::browseGFile);
  connect(browseRButton, &QPushButton::clicked, this, &GenerateDialog::browseRFile);
  connect(sfLineEdit, &QLineEdit::textChanged, this, &GenerateDialog::sFileChanged);
  connect(gfLineEdit, &QLineEdit::textChanged, this, &GenerateDialog::gFileChanged);
  connect(viewSFilePushButton, &QPushButton::clicked, this, &GenerateDialog::viewSFile);
  connect(viewGFilePushButton, &QPushButton::clicked, this, &GenerateDialog::viewGFile);
  // OK leads to the accept of this class, so the checks cannot be passed by; Enter takes the same
  // way, as OK is the default button.
  connect(okButton, &QPushButton::clicked, this, &GenerateDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &GenerateDialog::reject);
}

// When a check fails the dialog stays open with the fields as typed, and exec returns Accepted
// only after every check has passed.
void GenerateDialog::accept() {
  if (validate()) QDialog::accept();
}

// Gives one entry per row of the file, the number of fields on that row. The reference is to the
// member list, so it holds good only until the next call for another file.
const QList<int> &GenerateDialog::infoFormat(const QString &file) {
  return columnCountsPerRow(counts, file, tr("Cannot verify information file %1!"), this);
}

// Uses the folder and base name stored by validate, not the text now in the field; a result of
// /data/run.txt puts the chart at /data/run.png.
QString GenerateDialog::chartPath() const { return resultPath + "/" + resultBase + ".png"; }

// Returns the text of the refusal, or an empty string when no output would land on an input and
// the chart would not land on the result. It changes nothing and shows nothing, so it can be
// called again after the dialog has closed.
QString GenerateDialog::overwriteProblem() const {
  const QString sf = sfLineEdit->text(), gf = gfLineEdit->text(), rf = rfLineEdit->text();
  if (sameFile(rf, sf) || sameFile(rf, gf))
    return tr("The result file %1 is one of the input files.\nPlease choose another result file.").arg(rf);
  // A result file named /data/run.png has a chart of the very same name, which is caught by the
  // first of these comparisons.
  const QString chart = chartPath();
  if (sameFile(chart, rf) || sameFile(chart, sf) || sameFile(chart, gf))
    return tr("The coordinates chart %1 would replace the result file or an input file.\n"
              "Please choose another result file name.")
        .arg(chart);
  return QString();
}

// Stops at the first problem, shows it and returns false. The cheap test that a file exists comes
// before its rows are counted, and the typed layout is checked before the genetic file is read
// against it.
bool GenerateDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString sf = sfLineEdit->text();
  if (sf.isEmpty() || !QFileInfo(sf).isFile())
    return refuse(tr("The specified spatial information file does not exist."));
  const QList<int> spatial = infoFormat(sf);  // a copy: infoFormat reuses its list
  sfNumRow = int(spatial.size());
  // Seven fields: the number of individuals, then minimum, maximum and sigma for X and again for
  // Y. One row of another width refuses the whole file.
  for (int fields : spatial)
    if (fields != 7)
      return refuse(tr("For the spatial information file, there should be exactly %1 columns on each row.\n\n"
                       "The correct format is as following:\n"
                       "Number-of-Individuals-in-Region X-Min X-Max X-Sigma Y-Min Y-Max Y-Sigma")
                        .arg(7));

  const QString gf = gfLineEdit->text();
  if (gf.isEmpty() || !QFileInfo(gf).isFile())
    return refuse(tr("The specified genetic information file does not exist."));
  const LayoutFields fields = genotypeTableFields(nLineEdit, dLineEdit, aLineEdit, lLineEdit, rLineEdit, cLineEdit);
  if (const QString problem = layoutFieldProblem(fields); !problem.isEmpty()) return refuse(problem);

  // A row per allele copy, the extra columns before the loci; 64-bit counts.
  const DataLayout layout = layoutFromFields(fields);
  // With 100 individuals, 5 dummies, ploidy 2 and 1 extra row, the file must have 1 + 105 x 2 =
  // 211 rows.
  const qint64 expectedRows = layout.fileRows();
  // A reference is enough here, as infoFormat is not called again while the list is in use.
  const QList<int> &genetic = infoFormat(gf);
  if (qint64(genetic.size()) != expectedRows)
    return refuse(tr("According to your input, there should be totally %1 rows in the\n"
                     "genetic information file, but I detected that there are actually %2 rows.\n\n"
                     "Please check whether you have correctly input:\n"
                     "Number of Individuals\nNumber of Dummy Individuals\nPloidy\nNumber of Extra Rows")
                      .arg(expectedRows)
                      .arg(qint64(genetic.size())));
  const qint64 expectedFields = layout.valuesPerRow();
  // The extra rows at the top may have any width, so the test starts below them. The row count was
  // matched above, which keeps every k within the list. With 3 extra columns and 10 loci each data
  // row needs 13 fields.
  for (qint64 k = layout.headerRows(); k < qint64(genetic.size()); ++k)
    if (genetic.at(k) != expectedFields)
      return refuse(tr("According to your input, there should be %1 columns in the data area of\n"
                       "the genetic information file, but I detected that there are actually %2 columns.\n\n"
                       "Please check whether you have correctly input:\n"
                       "Number of Loci\nData Containing Information for Association Mapping Test\n"
                       "Number of Extra Columns\nNumber of Extra Rows")
                        .arg(expectedFields)
                        .arg(genetic.at(k)));

  const QString rf = rfLineEdit->text();
  const QFileInfo result(rf);
  // Stored as an absolute folder, so the chart's path no longer depends on how the result was
  // typed. Only the folder has to exist; the result file itself may be new.
  resultPath = rf.isEmpty() ? QString() : result.absolutePath();
  if (rf.isEmpty() || !QFileInfo(resultPath).isDir())
    return refuse(tr("The specified result PATH does not exist."));
  // Cut at the first dot, not the last: run.v2.txt gives run, and so does run.v3.txt in the same
  // folder, which means both have the chart run.png.
  resultBase = result.fileName().section(QLatin1Char('.'), 0, 0);
  // Has to come after resultPath and resultBase are set, because the chart's path is built from
  // them.
  const QString problem = overwriteProblem();
  if (!problem.isEmpty()) return refuse(problem);
  return true;
}

void GenerateDialog::browseSFile() {
  // The three browse slots hand over the same commonPath and differ in title, field and kind of
  // dialog.
  browseForFile(this, tr("Choose Spatial Information File"), FileDialogKind::Open, commonPath,
                sfLineEdit);
}

void GenerateDialog::browseGFile() {
  browseForFile(this, tr("Choose Genetic Information File"), FileDialogKind::Open, commonPath,
                gfLineEdit);
}

void GenerateDialog::browseRFile() {
  // Save rather than Open, since the result file need not exist yet.
  browseForFile(this, tr("Save Result File"), FileDialogKind::Save, commonPath, rfLineEdit);
}

// Looks only for an empty field; whether the file exists is left to the View button and to
// validate, so typing does not touch the disk.
void GenerateDialog::sFileChanged() { viewSFilePushButton->setEnabled(!sfLineEdit->text().isEmpty()); }

void GenerateDialog::gFileChanged() { viewGFilePushButton->setEnabled(!gfLineEdit->text().isEmpty()); }

void GenerateDialog::viewSFile() {
  viewDataFile(this, sfLineEdit->text(), tr("Spatial Information File"),
               tr("The specified spatial information file does not exist."), nullptr,
               Qt::WindowFlags());
}

void GenerateDialog::viewGFile() {
  // Takes the name as it stands in the field, before any check by validate, and so passes along
  // the text to show if there is no such file.
  viewDataFile(this, gfLineEdit->text(), tr("Genetic Information File"),
               tr("The specified genetic information file does not exist."), nullptr,
               Qt::WindowFlags());
}
