/*
 * Builds the resampling form, keeps its sampling controls in step with each other, and refuses OK
 * until the entries fit the data file. The locus count feeds the list model, and the chosen radio
 * button decides whether the number field or the list is enabled. OK runs accept, which closes the
 * dialog only after validate has compared the layout with the file's rows and columns. The answers
 * stay in the widgets, and selectedLoci turns the list's selection into locus numbers.
 */
#include "resampledialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string>

#include "dialoghelpers.h"
#include "texttable.h"
#include "uiseam.h"

using fenk::DataLayout;

ResampleDialog::ResampleDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Resample Loci"));

  dfLineEdit = new QLineEdit(this);
  nLineEdit = integerField(1, INT_MAX, QString(), this);
  dLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  aLineEdit = integerField(1, INT_MAX, QStringLiteral("2"), this);
  lLineEdit = integerField(1, INT_MAX, QString(), this);
  rLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  cLineEdit = integerField(0, INT_MAX, QStringLiteral("0"), this);
  containSI = new QCheckBox(tr("Data Containing Spatial Information"), this);
  containSI->setChecked(true);
  rfLineEdit = new QLineEdit(this);
  sLabel = new QLabel(tr("Number of Resampled Loci (S):"), this);
  sLineEdit = integerField(1, INT_MAX, QString(), this);
  sGroupBox = new QGroupBox(tr("Sampling Method"), this);
  // The five radio buttons share the group box as parent, which makes them exclude one another.
  rRadioButton = new QRadioButton(tr("Sampling Random S Loci"), sGroupBox);
  fRadioButton = new QRadioButton(tr("Sampling the First S Loci"), sGroupBox);
  mRadioButton = new QRadioButton(tr("Sampling the Middle S Loci"), sGroupBox);
  lRadioButton = new QRadioButton(tr("Sampling the Last S Loci"), sGroupBox);
  sRadioButton = new QRadioButton(tr("Flexible Sampling (Selecting Loci from List)"), sGroupBox);
  // Checked before the signals are connected, so rToggled does not run for it; the matching state,
  // with the number field enabled and the list disabled, is set up here by hand.
  rRadioButton->setChecked(true);
  // There are no loci to pick from until a locus count has been entered; lEditingFinished enables
  // this button.
  sRadioButton->setEnabled(false);
  locusModel = new LocusListModel(this);
  sListWidget = new LocusListView(sGroupBox);  // nothing per locus: any number of loci
  // Setting the model also gives the view the selection model that validate and selectedLoci read.
  sListWidget->setModel(locusModel);
  sListWidget->setEnabled(false);
  auto *groupLayout = new QVBoxLayout(sGroupBox);
  for (QWidget *w : std::initializer_list<QWidget *>{rRadioButton, fRadioButton, mRadioButton, lRadioButton,
                                                     sRadioButton, sListWidget})
    groupLayout->addWidget(w);
  showResult = new QCheckBox(tr("Show Resampled File"), this);
  showResult->setChecked(true);
  viewDFilePushButton = new QPushButton(tr("View Input Data..."), this);
  viewDFilePushButton->setEnabled(false);
  auto *browseDButton = new QPushButton(tr("Browse..."), this);
  auto *browseRButton = new QPushButton(tr("Browse..."), this);
  // Push buttons in a dialog are auto-default, so one with the focus would take the Enter key from
  // OK.
  for (QPushButton *b : {browseDButton, browseRButton, viewDFilePushButton}) b->setAutoDefault(false);

  QFrame *line = sunkenLine(this);

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("Input Data File:")), 1, 0);
  grid->addWidget(dfLineEdit, 1, 1);
  grid->addWidget(browseDButton, 1, 2);
  grid->addWidget(viewDFilePushButton, 2, 0);
  grid->addWidget(new QLabel(tr("Number of Individuals:")), 3, 0);
  grid->addWidget(nLineEdit, 3, 1);
  grid->addWidget(new QLabel(tr("Number of Dummy Individuals:")), 4, 0);
  grid->addWidget(dLineEdit, 4, 1);
  grid->addWidget(new QLabel(tr("Ploidy:")), 5, 0);
  grid->addWidget(aLineEdit, 5, 1);
  grid->addWidget(new QLabel(tr("Number of Loci:")), 6, 0);
  grid->addWidget(lLineEdit, 6, 1);
  grid->addWidget(new QLabel(tr("Number of Extra Rows:")), 7, 0);
  grid->addWidget(rLineEdit, 7, 1);
  grid->addWidget(new QLabel(tr("Number of Extra Columns:")), 8, 0);
  grid->addWidget(cLineEdit, 8, 1);
  grid->addWidget(containSI, 9, 0, 1, 3);
  grid->addWidget(line, 10, 0, 1, 3);
  grid->addWidget(new QLabel(tr("Output Resampled File:")), 11, 0);
  grid->addWidget(rfLineEdit, 11, 1);
  grid->addWidget(browseRButton, 11, 2);
  grid->addWidget(sLabel, 12, 0);
  grid->addWidget(sLineEdit, 12, 1);
  grid->addWidget(sGroupBox, 13, 0, 1, 2);
  grid->addWidget(showResult, 14, 0, 1, 3);

  auto *okButton = new QPushButton(tr("OK"), this);
  auto *cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setDefault(true);
  setFormLayout(this, grid, {okButton, cancelButton});

  connect(okButton, &QPushButton::clicked, this, &ResampleDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &ResampleDialog::reject);
  connect(browseDButton, &QPushButton::clicked, this, &ResampleDialog::browseDFile);
  connect(browseRButton, &QPushButton::clicked, this, &ResampleDialog::browseRFile);
  connect(viewDFilePushButton, &QPushButton::clicked, this, &ResampleDialog::viewDFile);
  // textChanged also fires when the text is set from code, so a path that was not typed enables
  // the view button too.
  connect(dfLineEdit, &QLineEdit::textChanged, this, &ResampleDialog::dFileChanged);
  // textEdited fires on the user's typing and editingFinished on Enter or loss of focus. Code that
  // sets lLineEdit's text fires neither, and must call setCount on the model and enable
  // sRadioButton itself if the list is to follow.
  connect(lLineEdit, &QLineEdit::textEdited, this, &ResampleDialog::lTextEdited);
  connect(lLineEdit, &QLineEdit::editingFinished, this, &ResampleDialog::lEditingFinished);
  connect(rRadioButton, &QRadioButton::toggled, this, &ResampleDialog::rToggled);
  connect(fRadioButton, &QRadioButton::toggled, this, &ResampleDialog::fToggled);
  connect(mRadioButton, &QRadioButton::toggled, this, &ResampleDialog::mToggled);
  connect(lRadioButton, &QRadioButton::toggled, this, &ResampleDialog::lToggled);
  connect(sRadioButton, &QRadioButton::toggled, this, &ResampleDialog::sToggled);
}

ResampleDialog::~ResampleDialog() = default;

// A refused form stays open with its entries, since the base class's accept is what closes it.
void ResampleDialog::accept() {
  if (validate()) QDialog::accept();
}

// Looks only at whether a path is present; whether the file exists is left to the moment of
// viewing or validating.
void ResampleDialog::dFileChanged() { viewDFilePushButton->setEnabled(!dfLineEdit->text().isEmpty()); }

void ResampleDialog::viewDFile() {
  viewDataFile(this, dfLineEdit->text(), tr("Data File"), tr("The data file does not exist."), nullptr,
               Qt::WindowFlags());
}

void ResampleDialog::browseDFile() {
  browseForFile(this, tr("Choose Data File"), FileDialogKind::Open, commonPath, dfLineEdit);
}

void ResampleDialog::browseRFile() {
  browseForFile(this, tr("Save Resampled File"), FileDialogKind::Save, commonPath, rfLineEdit);
}

// Keeps the number field and the list opposite: exactly one of them is enabled. validate relies on
// this when it takes an enabled sLineEdit to mean that the number of loci matters.
void ResampleDialog::enableS(bool enable) {
  sLabel->setEnabled(enable);
  sLineEdit->setEnabled(enable);
  sListWidget->setEnabled(!enable);
}

// Moving the choice makes two buttons emit toggled, one switched off and one switched on. This
// slot and its siblings act on the latter alone, so the order of the two signals does not matter.
void ResampleDialog::rToggled(bool checked) {
  if (checked) enableS(true);
}
void ResampleDialog::fToggled(bool checked) {
  if (checked) enableS(true);
}
void ResampleDialog::mToggled(bool checked) {
  if (checked) enableS(true);
}
void ResampleDialog::lToggled(bool checked) {
  if (checked) enableS(true);
}
void ResampleDialog::sToggled(bool checked) {
  if (checked) enableS(false);
}

// While the user types, the list is emptied only if the text reads as zero, which includes an
// empty field and a number too large for an int. Other values wait for lEditingFinished, so typing
// 120 does not rebuild the list at 1, 12 and 120.
void ResampleDialog::lTextEdited(const QString &text) {
  if (text.toInt(nullptr, 10) == 0) {
    sRadioButton->setEnabled(false);
    locusModel->setCount(0);
  }
}

void ResampleDialog::lEditingFinished() {
  // Rebuilt even when the value did not change: the selection is dropped.
  sRadioButton->setEnabled(true);
  // Text that is no int reads as 0 and gives an empty list.
  locusModel->setCount(lLineEdit->text().toInt(nullptr, 10));
}

// Works from the selection alone, whichever sampling method is checked, so a caller must look at
// sRadioButton first. The result takes one entry per chosen locus, however few ranges describe
// them.
std::vector<long long> ResampleDialog::selectedLoci() const {
  std::vector<long long> loci;
  const QItemSelectionModel *selection = sListWidget->selectionModel();
  if (!selection) return loci;
  std::vector<std::pair<int, int>> spans;  // rows, first to last
  for (const QItemSelectionRange &range : selection->selection())
    if (range.isValid()) spans.emplace_back(std::max(range.top(), 0), std::min(range.bottom(), locusModel->count() - 1));
  // Ranges come in the order they were selected; sorting by first row lets one pass produce
  // ascending numbers.
  std::sort(spans.begin(), spans.end());
  long long next = 0;  // the first row not yet taken: overlapping spans count once
  for (const auto &[top, bottom] : spans) {
    // Rows 2 to 5 and 4 to 7 give loci 3 to 6, then, from row 6 on, loci 7 and 8.
    for (long long row = std::max<long long>(top, next); row <= bottom; ++row) loci.push_back(row + 1);
    // The maximum matters when a span lies inside an earlier one: after rows 2 to 9, rows 4 to 5
    // must not move next back from 10. The long long constant keeps the sum from overflowing at
    // the largest int.
    next = std::max<long long>(next, bottom + 1LL);
  }
  return loci;
}

// The list has one entry for each row of the file, its number of columns; validate uses its size
// as the row count.
const QList<int> &ResampleDialog::infoFormat(const QString &infoFile) {
  return columnCountsPerRow(counts, infoFile, tr("Cannot verify information file %1!"), this);
}

// Stops at the first problem, so the user sees one warning per attempt. The order matters: later
// checks use the layout, which is built only from fields that passed, and the file is not scanned
// before that.
bool ResampleDialog::validate() {
  auto refuse = [this](const QString &text) {
    ui::warning(this, text);
    return false;
  };
  const QString data = dfLineEdit->text();
  if (data.isEmpty() || !QFileInfo::exists(data)) return refuse(tr("The specified data file does not exist."));
  const LayoutFields fields = genotypeTableFields(nLineEdit, dLineEdit, aLineEdit, lLineEdit, rLineEdit, cLineEdit);
  if (const QString problem = layoutFieldProblem(fields); !problem.isEmpty()) return refuse(problem);
  // A row per allele copy: extra columns, the coordinates if any, the loci; 64-bit counts.
  DataLayout layout = layoutFromFields(fields);
  // The check box is not among the number fields, so it is added here, before the layout is asked
  // for its rows and columns.
  layout.coordinates = containSI->isChecked();
  const qint64 sRows = layout.fileRows();
  const QList<int> &rows = infoFormat(data);
  const qint64 eRows = rows.size();
  // Besides catching a wrong layout, this equality guarantees that rows.at(k) below stays inside
  // the list for each k under sRows.
  if (sRows != eRows)
    return refuse(tr("According to your input, there should be totally %1 rows in the data file,\n"
                     "but I detected that there are actually %2 rows.\n\n"
                     "Please check whether you have correctly input:\n"
                     "Number of Individuals\nNumber of Dummy Individuals\nPloidy\nNumber of Extra Rows")
                      .arg(sRows)
                      .arg(eRows));
  const qint64 sCols = layout.valuesPerRow();
  // Header rows are skipped, so their column counts may differ from the data area's. The first
  // differing row is the one reported.
  for (qint64 k = layout.headerRows(); k < sRows; ++k)
    if (rows.at(k) != sCols)
      return refuse(tr("According to your input, there should be %1 columns in the data area of\n"
                       "the data file, but I detected that there are actually %2 columns.\n\n"
                       "Please check whether you have correctly input:\n"
                       "Number of Loci\nData Containing Information for Association Mapping Test\n"
                       "Number of Extra Columns\nData Containing Spatial Information\nNumber of Extra Rows")
                        .arg(sCols)
                        .arg(rows.at(k)));
  const QString result = rfLineEdit->text();
  // The folder must exist, but the file itself need not. A relative path is resolved against the
  // current directory.
  if (result.isEmpty() || !QFileInfo(QFileInfo(result).absolutePath()).isDir())
    return refuse(tr("The specified result PATH does not exist."));
  // Refused because the result would be written over the data it is drawn from.
  if (sameFile(data, result))
    return refuse(tr("The output resampled file is the input data file itself.\nPlease choose another output file."));
  // Skipped for flexible sampling, where the field is disabled. A number equal to the locus count
  // is accepted; one above it is not.
  if (sLineEdit->isEnabled() && (!acceptableNumber(sLineEdit) || fieldNumber(sLineEdit) > layout.loci))
    return refuse(tr("Invalid Number of Resampled Loci"));
  // Checked only for flexible sampling, as a selection left in the disabled list has no bearing on
  // the other methods.
  if (sRadioButton->isChecked() && !sListWidget->selectionModel()->hasSelection())
    return refuse(tr("Flexible sampling method selected, but no locus sampled!"));
  return true;
}
