/*
 * Collects the settings for a genotype import and keeps the choice of columns in step with the
 * sample table. Each change of the table's path rereads its header into `columns` and refills the
 * two covariate lists and the two coordinate boxes, which themselves hold the user's choices. The
 * accessors read those widgets back, and options() packs everything into the structure the
 * importer takes. OK closes the form only if validate() finds no problem; otherwise one warning is
 * shown and the entries stay.
 */
#include "importdialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <iterator>
#include <string>
#include <vector>

#include "dialoghelpers.h"
#include "uiseam.h"

namespace {
// Paths use Qt's file-name encoding, while column names are converted with the local 8-bit
// encoding, the same one readColumns() decodes them with.
std::string localPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The checked items of a role's list, in the list's order.
QStringList checkedItems(const QListWidget *list) {
  // Rows are read as they stand now, so dragging an item changes the order of the covariates
  // returned.
  QStringList names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) names << list->item(i)->text();
  return names;
}

// Refills a role's list with `columns`: the names in `first` lead, checked and
// in that order; the other columns follow unchecked, in the table's order.
void fillRoleList(QListWidget *list, const QStringList &columns, const QStringList &first) {
  // Clearing also discards the check marks, so a caller that wants to keep a selection must read
  // it before this call.
  list->clear();
  auto add = [list](const QString &name, bool checked) {
    // Constructing the item with the list as parent appends it, and the list owns it from then on.
    auto *item = new QListWidgetItem(name, list);
    // Items are not drop-enabled, so a dragged one lands between others and cannot be dropped onto
    // one and replace it.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  };
  // A name that is no longer a column is passed over silently. With columns A, B, C and `first`
  // holding C, A, the list becomes C and A checked, then B unchecked.
  for (const QString &name : first)
    if (columns.contains(name)) add(name, true);
  for (const QString &name : columns)
    if (!first.contains(name)) add(name, false);
}

// A list whose items are checked to take a role and dragged into the order wanted.
QListWidget *roleList(QWidget *parent) {
  auto *list = new QListWidget(parent);
  // InternalMove keeps drags inside this list, so a column cannot be dragged from the qualitative
  // list to the quantitative one.
  list->setDragDropMode(QAbstractItemView::InternalMove);
  list->setDefaultDropAction(Qt::MoveAction);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setMinimumHeight(90);
  list->setMaximumHeight(140);
  return list;
}

// Refills a coordinate's choice: "(none)", then the columns; keeps `current`
// when it is still offered.
void fillCoordinate(QComboBox *box, const QStringList &columns, const QString &current) {
  box->clear();
  box->addItem(QObject::tr("(none)"));
  box->addItems(columns);
  // findText() gives -1 for a name that is not offered, and qMax turns that into 0, the "(none)"
  // entry. With columns lon and lat, "lat" selects index 2 and an unknown name selects 0.
  box->setCurrentIndex(current.isEmpty() ? 0 : qMax(0, box->findText(current)));
}

// Entry 0 is "(none)" and -1 means no selection; both come back as an empty string, which the rest
// of the form takes as no coordinate.
QString chosenCoordinate(const QComboBox *box) { return box->currentIndex() > 0 ? box->currentText() : QString(); }
}  // namespace

ImportDialog::ImportDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Import Genotypes"));

  vfLineEdit = new QLineEdit(this);
  tfLineEdit = new QLineEdit(this);
  qualList = roleList(this);
  quantList = roleList(this);
  xComboBox = new QComboBox(this);
  yComboBox = new QComboBox(this);
  // Filled before any table is named, so that "(none)" is there to choose from the start.
  fillCoordinate(xComboBox, {}, QString());
  fillCoordinate(yComboBox, {}, QString());
  mLineEdit = layoutField(LayoutField::Missing, this);
  ofLineEdit = new QLineEdit(this);
  auto *browseVButton = new QPushButton(tr("Browse..."), this);
  auto *browseTButton = new QPushButton(tr("Browse..."), this);
  auto *browseOButton = new QPushButton(tr("Browse..."), this);
  // Without this, Enter in the form could press a "Browse..." button instead of OK.
  for (QPushButton *b : {browseVButton, browseTButton, browseOButton}) b->setAutoDefault(false);

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("VCF or BCF File:")), 0, 0);
  grid->addWidget(vfLineEdit, 0, 1);
  grid->addWidget(browseVButton, 0, 2);
  grid->addWidget(new QLabel(tr("Sample Table (sample names in the first column):")), 1, 0);
  grid->addWidget(tfLineEdit, 1, 1);
  grid->addWidget(browseTButton, 1, 2);
  grid->addWidget(sunkenLine(this), 2, 0, 1, 3);
  auto *note = new QLabel(tr("Check the columns of each kind of covariate; drag them into the order wanted."));
  note->setWordWrap(true);
  grid->addWidget(note, 3, 0, 1, 3);
  auto *qualLabel = new QLabel(tr("Qualitative Covariates (integer codes,\nor text labels coded 1, 2, ...):"));
  qualLabel->setToolTip(tr("A column of integers keeps them as its codes. A column of text labels (population "
                           "names) is coded 1, 2, ... in order of first appearance in the table; the codes and "
                           "labels are listed in DATAFILE.levels.txt and in the import's summary."));
  grid->addWidget(qualLabel, 4, 0, Qt::AlignTop);
  grid->addWidget(qualList, 4, 1);
  grid->addWidget(new QLabel(tr("Quantitative Covariates (reals):")), 5, 0, Qt::AlignTop);
  grid->addWidget(quantList, 5, 1);
  grid->addWidget(new QLabel(tr("X Coordinate Column:")), 6, 0);
  grid->addWidget(xComboBox, 6, 1);
  grid->addWidget(new QLabel(tr("Y Coordinate Column:")), 7, 0);
  grid->addWidget(yComboBox, 7, 1);
  grid->addWidget(new QLabel(tr("Missing Call Code:")), 8, 0);
  grid->addWidget(mLineEdit, 8, 1);
  grid->addWidget(sunkenLine(this), 9, 0, 1, 3);
  grid->addWidget(new QLabel(tr("Output Data File:")), 10, 0);
  grid->addWidget(ofLineEdit, 10, 1);
  grid->addWidget(browseOButton, 10, 2);

  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  setFormLayout(this, grid, {okButton, cancelButton});

  // Tab walks the form as it reads, top to bottom and left to right.
  QWidget *order[] = {vfLineEdit, browseVButton, tfLineEdit, browseTButton, qualList, quantList, xComboBox,
                      yComboBox, mLineEdit, ofLineEdit, browseOButton, okButton, cancelButton};
  // setTabOrder() links two widgets at a time, so the loop starts at 1 and joins each widget to
  // the one before it.
  for (size_t k = 1; k < std::size(order); ++k) setTabOrder(order[k - 1], order[k]);

  connect(okButton, &QPushButton::clicked, this, &ImportDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &ImportDialog::reject);
  connect(browseVButton, &QPushButton::clicked, this, &ImportDialog::browseVFile);
  connect(browseTButton, &QPushButton::clicked, this, &ImportDialog::browseTFile);
  connect(browseOButton, &QPushButton::clicked, this, &ImportDialog::browseOFile);
  connect(tfLineEdit, &QLineEdit::textChanged, this, &ImportDialog::tFileChanged);
}

ImportDialog::~ImportDialog() = default;

void ImportDialog::accept() {
  if (validate()) QDialog::accept();
}

void ImportDialog::browseVFile() {
  browseForFile(this, tr("Choose VCF or BCF File"), FileDialogKind::Open, commonPath, vfLineEdit);
}

void ImportDialog::browseTFile() {
  browseForFile(this, tr("Choose Sample Table"), FileDialogKind::Open, commonPath, tfLineEdit);
}

void ImportDialog::browseOFile() {
  browseForFile(this, tr("Save Data File"), FileDialogKind::Save, commonPath, ofLineEdit);
}

// On failure `names` is left empty and `error` holds the reason; on success `error` is not
// touched. The member `columns` is not changed either, so validate() can call this without
// disturbing what the lists offer.
bool ImportDialog::readColumns(QStringList &names, QString &error) const {
  names.clear();
  // Only a regular file is opened: a FIFO or a device named here does not
  // block the form while a name is typed.
  std::vector<std::string> header;
  std::string why;
  if (!fenktools::ReadSampleColumns(localPath(tfLineEdit->text()), header, why)) {
    error = QString::fromLocal8Bit(why.c_str());
    return false;
  }
  // Starts at 1 to leave out the sample names. A header of id, pop, lon, lat offers pop, lon and
  // lat.
  for (size_t k = 1; k < header.size(); ++k) names << QString::fromLocal8Bit(header[k].c_str());
  return true;
}

void ImportDialog::tFileChanged() {
  // Read again on every change, typed or browsed; a table that cannot be
  // read offers nothing, and OK says why.
  QString error;
  QStringList names;
  if (!tfLineEdit->text().isEmpty()) readColumns(names, error);
  // The choices live in the widgets that are about to be refilled, so they must be read first.
  // Those whose columns are also in the new table survive; if the table cannot be read, `columns`
  // becomes empty and all of them are dropped.
  const QStringList qual = qualColumns(), quant = quantColumns();
  const QString x = xColumn(), y = yColumn();
  columns = names;
  fillRoleList(qualList, columns, qual);
  fillRoleList(quantList, columns, quant);
  fillCoordinate(xComboBox, columns, x);
  fillCoordinate(yComboBox, columns, y);
}

bool ImportDialog::selectColumns(const QStringList &qual, const QStringList &quant, const QString &x,
                                 const QString &y) {
  // Every name is checked before anything is refilled, so a false return leaves the form as it
  // was. Empty names are skipped, because an empty x or y stands for no coordinate. A single
  // coordinate is accepted here and refused later by validate().
  for (const QStringList &names : {qual, quant, QStringList{x, y}})
    for (const QString &name : names)
      if (!name.isEmpty() && !columns.contains(name)) return false;
  fillRoleList(qualList, columns, qual);
  fillRoleList(quantList, columns, quant);
  fillCoordinate(xComboBox, columns, x);
  fillCoordinate(yComboBox, columns, y);
  return true;
}

QStringList ImportDialog::qualColumns() const { return checkedItems(qualList); }
QStringList ImportDialog::quantColumns() const { return checkedItems(quantList); }
QString ImportDialog::xColumn() const { return chosenCoordinate(xComboBox); }
QString ImportDialog::yColumn() const { return chosenCoordinate(yComboBox); }

// Reads the widgets as they are and checks nothing, so the result is fit for an import only after
// validate() has returned true.
fenktools::ImportOptions ImportDialog::options() const {
  fenktools::ImportOptions o;
  o.vcfPath = localPath(vfLineEdit->text());
  o.samplesPath = localPath(tfLineEdit->text());
  o.outPath = localPath(ofLineEdit->text());
  for (const QString &name : qualColumns()) o.qual.push_back(name.toLocal8Bit().toStdString());
  for (const QString &name : quantColumns()) o.quant.push_back(name.toLocal8Bit().toStdString());
  // Holds either nothing or exactly two names, x before y. Testing x alone is enough once
  // validate() has refused a half-filled pair, which it does before it calls this function.
  if (!xColumn().isEmpty()) o.coords = {xColumn().toLocal8Bit().toStdString(), yColumn().toLocal8Bit().toStdString()};
  o.missingCode = fieldNumber(mLineEdit);
  return o;
}

bool ImportDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString vcf = vfLineEdit->text(), table = tfLineEdit->text(), output = ofLineEdit->text();
  if (vcf.isEmpty() || !QFileInfo::exists(vcf)) return refuse(tr("The specified VCF or BCF file does not exist."));
  if (table.isEmpty() || !QFileInfo::exists(table)) return refuse(tr("The specified sample table does not exist."));
  QStringList header;
  QString error;
  // The table is read again because it may have changed on disk since its path was entered. Only
  // success matters here; on failure the user now sees the reason that tFileChanged() dropped.
  if (!readColumns(header, error)) return refuse(error);
  if (xColumn().isEmpty() != yColumn().isEmpty())
    return refuse(tr("Please choose both coordinate columns, or neither."));
  // The two covariate lists and the coordinate boxes are filled independently from the same
  // columns, so nothing earlier stops a column from being checked as both qualitative and
  // quantitative.
  if (const std::string twice = fenktools::ColumnWithTwoRoles(options()); !twice.empty())
    return refuse(tr("The column %1 is chosen for more than one role.").arg(QString::fromLocal8Bit(twice.c_str())));
  // The importer's own rule, so that the form and fenkimport refuse the same codes.
  if (const std::string problem = fenktools::MissingCodeProblem(mLineEdit->text().toStdString()); !problem.empty())
    return refuse(QString::fromStdString(problem));
  // Only the folder has to exist; the data file itself may be new. A relative name is resolved
  // against the current directory first.
  if (output.isEmpty() || !QFileInfo(QFileInfo(output).absolutePath()).isDir())
    return refuse(tr("The specified result PATH does not exist."));
  // Both inputs are compared with the output, since writing the data file over either would
  // destroy what the import reads.
  if (sameFile(output, vcf))
    return refuse(tr("The output data file is the VCF or BCF file itself.\nPlease choose another output file."));
  if (sameFile(output, table))
    return refuse(tr("The output data file is the sample table itself.\nPlease choose another output file."));
  return true;
}
