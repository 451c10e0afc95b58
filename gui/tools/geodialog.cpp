/*
 * Builds a form for a distance calculation and checks its entries before it closes; the
 * calculation itself is not done here. The constructor creates the fields and wires the buttons,
 * and each edit of the input path switches its "View..." button on or off. OK leads through
 * accept() to validate(), which stops at the first failed check, shows one warning and leaves the
 * form open. A caller can read the public fields once the form has been accepted. The checks run
 * from the input file through the layout numbers to the result file, and the later ones rely on
 * the earlier.
 */
#include "geodialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>

#include "dialoghelpers.h"
#include "texttable.h"
#include "uiseam.h"

namespace {
// Whether the distance file can be written at `path`: a name that is not a
// folder, in an existing folder where a file can be created (the file is
// written beside its name first, then renamed). The probe leaves nothing.
bool canWriteResult(const QString &path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (info.isDir() || !info.absoluteDir().exists()) return false;
  // The six X's are replaced to make an unused name, so the probe cannot hit an existing file, and
  // an earlier result at `path` is not opened or truncated by the test. For /data/out.txt the
  // probe is created in /data and is removed when `probe` goes out of scope.
  QTemporaryFile probe(info.absoluteDir().filePath(QStringLiteral(".fenkXXXXXX")));
  return probe.open();
}
}  // namespace

GeoDialog::GeoDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Generate Geographic Distances"));

  sfLineEdit = new QLineEdit(this);
  rfLineEdit = new QLineEdit(this);
  // Only "Browse..." fills it. Shown as read-only, with the window's colour
  // behind the text, and passed over by Tab, so that nobody types into it in vain.
  rfLineEdit->setReadOnly(true);
  QPalette readOnly = rfLineEdit->palette();
  readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
  rfLineEdit->setPalette(readOnly);
  // A click still gives the field focus, so its path can be selected and copied.
  rfLineEdit->setFocusPolicy(Qt::ClickFocus);
  rLineEdit = layoutField(LayoutField::ExtraRows, this);
  cLineEdit = layoutField(LayoutField::ExtraColumns, this);
  nLineEdit = layoutField(LayoutField::Individuals, this);
  aLineEdit = layoutField(LayoutField::Ploidy, this);
  showResult = new QCheckBox(tr("Show Generated (Textual) Result File"), this);
  showResult->setChecked(true);
  gcRadioButton = new QRadioButton(tr("Compute Great Circle Distances"), this);
  euclRadioButton = new QRadioButton(tr("Compute Euclidian Distances"), this);
  // Radio buttons with the same parent exclude each other, so one checked here means that exactly
  // one kind of distance is chosen from the start.
  gcRadioButton->setChecked(true);
  specialCheckBox = new QCheckBox(tr("Data Stored in One Line per Individual Format"), this);
  viewSFilePushButton = new QPushButton(tr("View..."), this);
  // The path starts empty; sFileChanged() enables the button once there is text.
  viewSFilePushButton->setEnabled(false);
  auto *browseSButton = new QPushButton(tr("Browse..."), this);
  auto *browseRButton = new QPushButton(tr("Browse..."), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
  // whichever of these has the focus. Turned off, Enter goes to OK.
  for (QPushButton *b : {browseSButton, browseRButton, viewSFilePushButton}) b->setAutoDefault(false);

  auto *grid = new QGridLayout;
  grid->addWidget(gcRadioButton, 0, 0);
  grid->addWidget(euclRadioButton, 0, 1);
  grid->addWidget(new QLabel(tr("File Containing Spatial Information (ZORV format):")), 1, 0);
  grid->addWidget(sfLineEdit, 1, 1);
  grid->addWidget(browseSButton, 1, 2);
  grid->addWidget(viewSFilePushButton, 1, 3);
  grid->addWidget(specialCheckBox, 2, 0);
  grid->addWidget(new QLabel(tr("Number of Individuals:")), 3, 0);
  grid->addWidget(nLineEdit, 3, 1);
  grid->addWidget(new QLabel(tr("Ploidy:")), 4, 0);
  grid->addWidget(aLineEdit, 4, 1);
  grid->addWidget(new QLabel(tr("Number of Extra Rows:")), 5, 0);
  grid->addWidget(rLineEdit, 5, 1);
  grid->addWidget(new QLabel(tr("Number of Extra Columns:")), 6, 0);
  grid->addWidget(cLineEdit, 6, 1);
  grid->addWidget(new QLabel(tr("Result File with Geographic Distances:")), 7, 0);
  grid->addWidget(rfLineEdit, 7, 1);
  grid->addWidget(browseRButton, 7, 2);
  grid->addWidget(showResult, 8, 0);

  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  setFormLayout(this, grid, {okButton, cancelButton});

  connect(okButton, &QPushButton::clicked, this, &GeoDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &GeoDialog::reject);
  connect(browseSButton, &QPushButton::clicked, this, &GeoDialog::browseSFile);
  connect(browseRButton, &QPushButton::clicked, this, &GeoDialog::browseRFile);
  connect(viewSFilePushButton, &QPushButton::clicked, this, &GeoDialog::viewSFile);
  connect(sfLineEdit, &QLineEdit::textChanged, this, &GeoDialog::sFileChanged);
}

GeoDialog::~GeoDialog() = default;

void GeoDialog::accept() {
  if (validate()) QDialog::accept();
}

// Any text enables the button, even a path that does not exist; viewSFile() passes along the
// message for that case.
void GeoDialog::sFileChanged() { viewSFilePushButton->setEnabled(!sfLineEdit->text().isEmpty()); }

void GeoDialog::viewSFile() {
  viewDataFile(this, sfLineEdit->text(), tr("Spatial Information File"),
               tr("The specified spatial information file does not exist."), nullptr, Qt::WindowFlags());
}

void GeoDialog::browseSFile() {
  browseForFile(this, tr("Choose Spatial Information File"), FileDialogKind::Open, commonPath, sfLineEdit);
}

void GeoDialog::browseRFile() {
  browseForFile(this, tr("Save Result File"), FileDialogKind::Save, commonPath, rfLineEdit);
}

// The list has an entry for each row of the file, so validate() takes its size as the number of
// rows found.
const QList<int> &GeoDialog::infoFormat(const QString &infoFile) {
  return columnCountsPerRow(counts, infoFile, tr("Cannot verify information file %1!"), this);
}

bool GeoDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString input = sfLineEdit->text();
  if (input.isEmpty() || !QFileInfo::exists(input))
    return refuse(tr("The specified spatial information file does not exist."));
  // The four numbers are checked as fields before fieldNumber() reads them below, so the row
  // arithmetic works on accepted values only.
  LayoutFields fields;
  fields.individuals = nLineEdit;
  fields.ploidy = aLineEdit;
  fields.extraRows = rLineEdit;
  fields.extraColumns = cLineEdit;
  if (const QString problem = layoutFieldProblem(fields);
      !problem.isEmpty())
    return refuse(problem);
  // 64 bits: each count may be up to INT_MAX.
  const qint64 N = fieldNumber(nLineEdit), A = fieldNumber(aLineEdit), R = fieldNumber(rLineEdit);
  // With 100 individuals, ploidy 2 and 1 extra row, the file must have 1 + 2 * 100 = 201 rows, or
  // 1 + 100 = 101 when each individual takes one line. Even with every count at INT_MAX the sum
  // stays below the 64-bit limit.
  const qint64 sRows = R + (specialCheckBox->isChecked() ? N : A * N);
  const qint64 eRows = infoFormat(input).size();
  if (sRows != eRows)
    return refuse(tr("According to your input, there should be totally %1 rows in the\n"
                     "genetic information file, but I detected that there are actually %2 rows.\n\n"
                     "Please check whether you have correctly input:\n"
                     "Number of Individuals\nPloidy\nNumber of Extra Rows")
                      .arg(sRows)
                      .arg(eRows));
  // Needed besides the write test below, which the input's own path could pass: it is a file in an
  // existing folder.
  if (sameFile(input, rfLineEdit->text()))
    return refuse(tr("The result file is the spatial information file itself.\nPlease choose another result file."));
  // Refused here, with the form still open, rather than after the form has
  // closed and everything entered is gone.
  if (!canWriteResult(rfLineEdit->text())) return refuse(tr("Cannot open the result file %1!").arg(rfLineEdit->text()));
  return true;
}
