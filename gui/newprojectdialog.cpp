/*
 * Builds the new project form, can fill it from a known layout, and checks it against the disk
 * before it closes. OK ends in accept(), which closes the dialog once validate() has passed; the
 * public fields and the clean path getters then hold the answers. validate() starts with names and
 * folders, goes on to the layout fields and reads the files last, since the expected row and
 * column counts come from those fields. Two members carry state between calls: projectPath, the
 * folder handed to the browse dialogs, and counts, the list dataFormat() reuses for whichever file
 * it reads.
 */
#include "newprojectdialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialoghelpers.h"
#include "project.h"
#include "texttable.h"
#include "uiseam.h"

using fenk::DataLayout;

namespace {
// An empty field must stay empty, because callers take that as "no file given" and Qt leaves
// absoluteFilePath() undefined for an empty name. Other text is resolved against the working
// directory if relative, then tidied: "/a/b/../c" becomes "/a/c".
QString absoluteClean(const QString &path) {
  if (path.isEmpty()) return path;
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
}  // namespace

// The labels are made without a parent. They are adopted once their grids are added to the layout
// installed on the dialog, so a label left out of a grid would have no owner.
NewProjectDialog::NewProjectDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("New Project"));

  nameLineEdit = new QLineEdit(this);
  pathLineEdit = new QLineEdit(this);
  dataLineEdit = new QLineEdit(this);
  geoDataLineEdit = new QLineEdit(this);
  auto *browsePathButton = new QPushButton(tr("Browse..."), this);
  auto *browseDataButton = new QPushButton(tr("Browse..."), this);
  auto *browseGeoButton = new QPushButton(tr("Browse..."), this);
  auto *formatButton = new QPushButton(tr("What should be the input format?"), this);
  // Push buttons inside a QDialog are auto-default, so one with the focus would take the Enter
  // key. Turning that off here leaves Enter to the OK button, which is made the default below.
  for (QPushButton *b : {browsePathButton, browseDataButton, browseGeoButton, formatButton})
    b->setAutoDefault(false);

  auto *top = new QGridLayout;
  top->addWidget(new QLabel(tr("Project Name:")), 0, 0);
  top->addWidget(nameLineEdit, 0, 1);
  top->addWidget(new QLabel(tr("Project Path:")), 1, 0);
  top->addWidget(pathLineEdit, 1, 1);
  top->addWidget(browsePathButton, 1, 2);
  top->addWidget(new QLabel(tr("Project Data:")), 2, 0);
  top->addWidget(dataLineEdit, 2, 1);
  top->addWidget(browseDataButton, 2, 2);
  top->addWidget(new QLabel(tr("Geographic Distance File (optional):")), 3, 0);
  top->addWidget(geoDataLineEdit, 3, 1);
  top->addWidget(browseGeoButton, 3, 2);
  top->addWidget(formatButton, 4, 0, 1, 3);

  QFrame *line = sunkenLine(this);

  viewDataPushButton = new QPushButton(tr("View Data..."), this);
  viewGeoDataPushButton = new QPushButton(tr("View Geographic Data..."), this);
  // Both path fields start empty, so there is nothing to view yet; dataChanged() and
  // geoDataChanged() switch these buttons on when text arrives.
  viewDataPushButton->setEnabled(false);
  viewGeoDataPushButton->setEnabled(false);
  viewDataPushButton->setAutoDefault(false);
  viewGeoDataPushButton->setAutoDefault(false);

  nLineEdit = layoutField(LayoutField::Individuals, this);
  dLineEdit = layoutField(LayoutField::Dummies, this);
  aLineEdit = layoutField(LayoutField::Ploidy, this);
  lLineEdit = layoutField(LayoutField::Loci, this);
  qualLineEdit = layoutField(LayoutField::Qualitative, this);
  quantLineEdit = layoutField(LayoutField::Quantitative, this);
  mLineEdit = layoutField(LayoutField::Missing, this);
  rLineEdit = layoutField(LayoutField::ExtraRows, this);
  cLineEdit = layoutField(LayoutField::ExtraColumns, this);

  coordCheckBox = new QCheckBox(tr("Spatial Coordinates (mandatory for admixture models)"), this);
  coordCheckBox->setChecked(true);
  specialCheckBox = new QCheckBox(tr("Data Stored in One Line per Individual Format"), this);
  recessiveCheckBox = new QCheckBox(tr("Row of Recessive Alleles (diploid individuals only)"), this);
  referenceColCheckBox =
      new QCheckBox(tr("Reference Column (if present, must be the first non-extra column)"), this);

  auto *grid = new QGridLayout;
  grid->addWidget(viewDataPushButton, 0, 0);
  grid->addWidget(viewGeoDataPushButton, 0, 1);
  const struct {
    const char *label;
    QLineEdit *edit;
  } rows[] = {{"Number of Individuals:", nLineEdit},
              {"Number of Dummy Individuals:", dLineEdit},
              {"Ploidy:", aLineEdit},
              {"Number of Loci:", lLineEdit},
              {"Number of Qualitative Variables:", qualLineEdit},
              {"Number of Quantitative Variables (except spatial coordinates):", quantLineEdit},
              {"Missing Data Value:", mLineEdit}};
  // r counts the grid rows below the two view buttons in row 0. The seven table entries take rows
  // 1 to 7 and the four check boxes 8 to 11, which is why the last two fields sit at the fixed
  // rows 12 and 13. An entry added to either list means moving those two numbers as well.
  int r = 1;
  for (const auto &row : rows) {
    grid->addWidget(new QLabel(tr(row.label)), r, 0);
    grid->addWidget(row.edit, r, 1);
    ++r;
  }
  for (QCheckBox *box : {coordCheckBox, specialCheckBox, recessiveCheckBox, referenceColCheckBox})
    grid->addWidget(box, r++, 0, 1, 2);
  grid->addWidget(new QLabel(tr("Number of Extra Rows:")), 12, 0);
  grid->addWidget(rLineEdit, 12, 1);
  grid->addWidget(new QLabel(tr("Number of Extra Columns:")), 13, 0);
  grid->addWidget(cLineEdit, 13, 1);

  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  auto *buttons = spacedButtonRow({okButton, cancelButton});

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(line);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addSpacing(5);
  layout->addLayout(buttons);

  // Tab walks the form as it reads, top to bottom and left to right.
  QWidget *order[] = {nameLineEdit, pathLineEdit, browsePathButton, dataLineEdit,
                      browseDataButton, geoDataLineEdit, browseGeoButton, formatButton,
                      viewDataPushButton, viewGeoDataPushButton, nLineEdit, dLineEdit, aLineEdit,
                      lLineEdit, qualLineEdit, quantLineEdit, mLineEdit, coordCheckBox,
                      specialCheckBox, recessiveCheckBox, referenceColCheckBox, rLineEdit,
                      cLineEdit, okButton, cancelButton};
  // setTabOrder() puts its second widget right after its first, so the chain has to be built from
  // front to back: 25 widgets take 24 calls. A new input belongs in the array at the place where
  // it appears in the form.
  for (size_t k = 1; k < sizeof order / sizeof *order; ++k) setTabOrder(order[k - 1], order[k]);

  connect(browsePathButton, &QPushButton::clicked, this, &NewProjectDialog::browsePath);
  connect(browseDataButton, &QPushButton::clicked, this, &NewProjectDialog::browseData);
  connect(browseGeoButton, &QPushButton::clicked, this, &NewProjectDialog::browseGeoData);
  connect(formatButton, &QPushButton::clicked, this, &NewProjectDialog::formatData);
  // textChanged also fires for setText(), unlike textEdited. The view buttons therefore follow
  // prefill() and a browsed file as well as typing.
  connect(dataLineEdit, &QLineEdit::textChanged, this, &NewProjectDialog::dataChanged);
  connect(geoDataLineEdit, &QLineEdit::textChanged, this, &NewProjectDialog::geoDataChanged);
  connect(viewDataPushButton, &QPushButton::clicked, this, &NewProjectDialog::viewData);
  connect(viewGeoDataPushButton, &QPushButton::clicked, this, &NewProjectDialog::viewGeoData);
  connect(okButton, &QPushButton::clicked, this, &NewProjectDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &NewProjectDialog::reject);
}

NewProjectDialog::~NewProjectDialog() = default;

// The three getters work from the current text at each call and check nothing, so a path is known
// to exist only after validate() has passed. An empty geographic path comes back empty and means
// that no such file was given.
QString NewProjectDialog::cleanProjectPath() const { return absoluteClean(pathLineEdit->text()); }
QString NewProjectDialog::cleanDataPath() const { return absoluteClean(dataLineEdit->text()); }
QString NewProjectDialog::cleanGeoDataPath() const {
  return absoluteClean(geoDataLineEdit->text());
}

// The folder is taken from the already absolute file name, so the path and data fields agree as
// validate() demands. Setting the data text enables its view button, and clearing the geographic
// field disables the other. The name is not touched, and gets the focus because it is what remains
// to be typed.
void NewProjectDialog::prefill(const QString &dataFile, const DataLayout &layout) {
  const QString file = absoluteClean(dataFile);
  projectPath = QFileInfo(file).absolutePath();
  pathLineEdit->setText(projectPath);
  dataLineEdit->setText(file);
  geoDataLineEdit->clear();
  nLineEdit->setText(QString::number(layout.individuals));
  dLineEdit->setText(QString::number(layout.dummies));
  aLineEdit->setText(QString::number(layout.ploidy));
  lLineEdit->setText(QString::number(layout.loci));
  qualLineEdit->setText(QString::number(layout.qualitative));
  quantLineEdit->setText(QString::number(layout.quantitative));
  mLineEdit->setText(QString::number(layout.missingValue));
  coordCheckBox->setChecked(layout.coordinates);
  specialCheckBox->setChecked(layout.oneRowPerIndividual);
  recessiveCheckBox->setChecked(layout.recessiveRow);
  referenceColCheckBox->setChecked(layout.referenceColumn);
  rLineEdit->setText(QString::number(layout.extraRows));
  cLineEdit->setText(QString::number(layout.extraColumns));
  nameLineEdit->setFocus();
}

// A refused form stays open with its entries intact, so the user can correct the one that was
// named and press OK again.
void NewProjectDialog::accept() {
  if (validate()) QDialog::accept();
}

// The result has one entry per row of the file, holding that row's number of columns: size() is
// the row count and at(k) the width of row k. The reference is good until the next call, so copy
// the list if another file is to be read meanwhile.
const QList<int> &NewProjectDialog::dataFormat(const QString &fileName) {
  return columnCountsPerRow(counts, fileName, tr("Cannot verify data file %1!"), this);
}

// Stops at the first problem, so the user sees one refusal at a time. The order matters: later
// steps rely on a path, a number or a row count that earlier ones have established. It does not
// close the dialog itself; accept() does that on true.
bool NewProjectDialog::validate() {
  // Returns false so that a failed check can show its message and leave validate() in a single
  // return statement.
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString name = nameLineEdit->text();
  if (name.isEmpty()) return refuse(tr("Project name cannot be empty."));
  // The name becomes a file name in the project directory: no separators, no "..".
  if (name.contains('/') || name.contains('\\') || name.contains(QStringLiteral("..")))
    return refuse(tr("The project name cannot contain \"/\", \"\\\" or \"..\"."));
  const QString path = pathLineEdit->text();
  if (path.isEmpty() || !QFileInfo(path).isDir())
    return refuse(tr("The specified project path does not exist."));
  // Room is left for the names made beside the project file (its lock, the
  // temporary of a save), else the project could not be locked nor saved.
  int length = 0, longest = 0;
  if (!projectFileNameFits(cleanProjectPath() + "/" + name + ".tp", &length, &longest)) {
    // Both numbers come back counting the extension, while the user typed the name without it. If
    // the longest were 250 and this one 260, the message would say at most 247 and has 257.
    const int extension = 3;  // ".tp"
    return refuse(tr("The project name is too long: it may have at most %1 bytes (it has %2).\n"
                     "Please change the name of your project.")
                      .arg(longest - extension)
                      .arg(length - extension));
  }
  if (QFileInfo::exists(path + "/" + name + ".tp"))
    return refuse(tr("A project with same name already exists.\nPlease change the name of your project."));
  // Run folders, batches and charts are named after the name up to its first
  // dot: two projects alike there would share them.
  const QString sharing = projectSharingBaseName(path, name + ".tp");
  if (!sharing.isEmpty())
    return refuse(tr("The project %1 in this folder names its runs %2_RUN_... as this project would: the names "
                     "of two projects in one folder must differ before their first dot.\nPlease change the name "
                     "of your project.")
                      .arg(sharing, QFileInfo(name + ".tp").baseName()));
  // This file is optional, so an empty field passes. isFile() also turns down a folder, which a
  // plain test for existence would let through.
  const QString geo = geoDataLineEdit->text();
  if (!geo.isEmpty() && !QFileInfo(geo).isFile())
    return refuse(tr("The specified geographic distances file does not exist."));
  const QString data = dataLineEdit->text();
  if (data.isEmpty() || !QFileInfo(data).isFile())
    return refuse(tr("The specified project data does not exist."));
  // The data must lie directly in the project folder, as the two folders are compared for
  // equality. For project "/p", the file "/p/sub/d.txt" is refused, while "/p/./d.txt" passes
  // because both sides are cleaned first.
  if (QDir::cleanPath(QFileInfo(data).absolutePath()) != cleanProjectPath())
    return refuse(tr("Please put data in the project directory."));
  // The layout fields are checked in two passes. These three come first because the recessive
  // allele rule below reads the ploidy as a number, which needs a field already found valid. An
  // empty problem text means the fields are fine.
  LayoutFields fields;
  fields.individuals = nLineEdit;
  fields.dummies = dLineEdit;
  fields.ploidy = aLineEdit;
  if (const QString problem = layoutFieldProblem(fields); !problem.isEmpty()) return refuse(problem);
  // This is a notice and not a refusal: the checks go on, and a project without coordinates can
  // still be accepted.
  if (!coordCheckBox->isChecked())
    ui::warning(this, tr("Note that spatial coordinates are mandatory if you use admixture models"));
  if (recessiveCheckBox->isChecked() && fieldNumber(aLineEdit) != 2)
    return refuse(tr("Recessive alleles option available for diploid individuals only"));
  LayoutFields rest;
  rest.loci = lLineEdit;
  rest.quantitative = quantLineEdit;
  rest.qualitative = qualLineEdit;
  rest.missing = mLineEdit;
  rest.extraRows = rLineEdit;
  rest.extraColumns = cLineEdit;
  if (const QString problem = layoutFieldProblem(rest); !problem.isEmpty()) return refuse(problem);

  // The first set is completed here, so that one LayoutFields describes the whole form when it is
  // turned into a layout.
  fields.loci = lLineEdit;
  fields.quantitative = quantLineEdit;
  fields.qualitative = qualLineEdit;
  fields.missing = mLineEdit;
  fields.extraRows = rLineEdit;
  fields.extraColumns = cLineEdit;
  DataLayout layout = layoutFromFields(fields);
  // The check box answers are copied in by hand. This has to happen before fileRows(),
  // valuesPerRow() and headerRows() are asked, since they answer for the layout as it then stands.
  layout.oneRowPerIndividual = specialCheckBox->isChecked();
  layout.recessiveRow = recessiveCheckBox->isChecked();
  layout.referenceColumn = referenceColCheckBox->isChecked();
  layout.coordinates = coordCheckBox->isChecked();
  const qint64 N = layout.individuals;

  if (!geo.isEmpty()) {
    // The geographic file needs one row per individual, dummies not included: with 100 individuals
    // and 5 dummies, 100 rows are expected. Its column counts are not compared.
    const qint64 geoRows = dataFormat(geo).size();
    if (geoRows != N)
      return refuse(tr("According to your input, there should be totally %1 rows in the geographic data file,\n"
                       "but I detected that there are actually %2 rows.\n\n"
                       "Please check whether you have correctly input:\n"
                       "Number of Individuals\nGeographic File\n")
                        .arg(N)
                        .arg(geoRows));
  }

  // The storage format decides this number. Going by the text in formatData(), 50 diploid
  // individuals take 100 rows by default but 50 in the one-line format, before dummies and leading
  // rows are considered.
  const qint64 expectedRows = layout.fileRows();
  const QList<int> dataCounts = dataFormat(data);  // a copy: dataFormat reuses its list
  if (qint64(dataCounts.size()) != expectedRows)
    return refuse(tr("According to your input, there should be totally %1 rows in the data file,\n"
                     "but I detected that there are actually %2 rows.\n\n"
                     "Please check whether you have correctly input:\n"
                     "Number of Individuals\nNumber of Dummy Individuals\nPloidy\n"
                     "Number of Extra Rows\n"
                     "Special Format Option for Data Stored in 1 Line per Individual")
                      .arg(expectedRows)
                      .arg(qint64(dataCounts.size())));

  const qint64 expectedFields = layout.valuesPerRow();
  // The leading rows may have a different width, so checking starts after them: with headerRows()
  // at 2, row index 2 is the first one compared. The first row of the wrong width ends the check,
  // and its count is the one reported.
  for (qint64 k = layout.headerRows(); k < qint64(dataCounts.size()); ++k) {
    if (dataCounts.at(k) != expectedFields)
      return refuse(tr("According to your input, there should be %1 columns in data area,\n"
                       "but I detected that there are actually %2 columns.\n\n"
                       "Please check whether you have correctly input:\n"
                       "Number of Loci\nNumber of Qualitative Covariates\n"
                       "Number of Quantitative Covariates (except spatial coordinates)\n"
                       "Presence or Absence of Spatial Coordinates\nNumber of Extra Columns\n"
                       "Number of Extra Rows\nPloidy\n"
                       "Special Format Option for Data Stored in 1 Line per Individual")
                        .arg(expectedFields)
                        .arg(dataCounts.at(k)));
  }
  return true;
}

void NewProjectDialog::browsePath() {
  QString dir = UiSeam::current().existingDirectory(this, tr("Choose Project Path"), projectPath);
  if (dir.endsWith('/') || dir.endsWith('\\')) dir.chop(1);
  // An empty answer leaves both the field and the remembered folder as they were. Otherwise the
  // two change together, so that the file dialogs are handed the folder just chosen; a path typed
  // by hand does not update projectPath.
  if (!dir.isEmpty()) {
    pathLineEdit->setText(dir);
    projectPath = dir;
  }
}

void NewProjectDialog::browseData() {
  browseForFile(this, tr("Choose Project Data File"), FileDialogKind::Open, projectPath,
                dataLineEdit);
}

void NewProjectDialog::browseGeoData() {
  browseForFile(this, tr("Choose Geographic Distances File"), FileDialogKind::Open, projectPath,
                geoDataLineEdit, false);
}

// Tests for text, not for an existing file, so the button can be pressed on a wrong path. That is
// why viewData() passes along a message for a file that does not exist.
void NewProjectDialog::dataChanged() {
  viewDataPushButton->setEnabled(!dataLineEdit->text().isEmpty());
}

void NewProjectDialog::geoDataChanged() {
  viewGeoDataPushButton->setEnabled(!geoDataLineEdit->text().isEmpty());
}

void NewProjectDialog::viewData() {
  viewDataFile(this, dataLineEdit->text(), tr("Project Data"),
               tr("The specified project data does not exist."), this, Qt::WindowTitleHint,
               QSize(480, 320));
}

void NewProjectDialog::viewGeoData() {
  viewDataFile(this, geoDataLineEdit->text(), tr("Geographic Distances File"),
               tr("The specified geographic distances file does not exist."), nullptr,
               Qt::WindowFlags(), QSize(480, 320));
}

// Changes no field. The row order listed here is what validate() relies on when it skips the
// leading rows, and the text has to stay in step with the layout's counts.
void NewProjectDialog::formatData() {
  ui::warning(this,
              tr("Columns must be stored in a predefined order :\n"
                 "1) extra columns (optional, e.g identifier for samples, country names),\n"
                 "2) reference column (optional, see manual for details), \n"
                 "3) environmental qualitative covariates (optional),\n"
                 "4) environmental quantitative covariates (optional),\n"
                 "5) longitude and latitude (optional),\n"
                 "6) genetic markers (mandatory).\n\n"
                 "Rows must be stored in a predefined order:\n"
                 "1) extra rows (optional, e.g identifiers for covariates and genetic markers),\n"
                 "2) row of recessive alleles (optional),\n"
                 "3) data for each individual (mandatory)\n"
                 "                 - default format: 2 rows for each diploid individual \n"
                 "                 - special format: 1 row for each individual "));
}
