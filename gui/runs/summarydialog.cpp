/*
 * Builds the window in which runs are listed, picked for export or prediction, and given
 * prediction options. The constructor creates the widgets and connects only the buttons that the
 * dialog handles itself; the plot, export and run-prediction buttons get no connection here. A
 * click on an arrow moves the selected items between a candidate list and its target list, then
 * refreshes that pair's arrow buttons from the new counts. The prediction options live in members
 * that seed the options dialog and change only when it is accepted. The Close button and Escape
 * both go through close() to closeEvent, which announces the close by finished().
 */
#include "summarydialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialoghelpers.h"
#include "predictoptiondialog.h"
#include "summarytable.h"
#include "uiseam.h"

namespace {

// Extended selection lets Ctrl and Shift pick several runs, which one arrow click then moves
// together.
QListWidget *runList() {
  auto *list = new QListWidget;
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press a
// focused arrow and move runs. Space and the mouse still work.
QPushButton *arrowButton(const QString &text) {
  auto *button = new QPushButton(text);
  button->setAutoDefault(false);
  return button;
}

// A label above a list, as one block of a group's grid.
QVBoxLayout *listBlock(const QString &title, QListWidget *list) {
  auto *block = new QVBoxLayout;
  block->addWidget(new QLabel(title));
  block->addWidget(list);
  return block;
}

// The equal stretches above and below keep the two arrows at mid-height beside the lists.
QVBoxLayout *arrowBlock(QPushButton *right, QPushButton *left) {
  auto *block = new QVBoxLayout;
  block->addStretch();
  block->addWidget(right, 0, Qt::AlignHCenter);
  block->addWidget(left, 0, Qt::AlignHCenter);
  block->addStretch();
  return block;
}

// Moves the selected items of from to the end of to (the items themselves,
// not copies), then sorts both lists by text.
void moveSelected(QListWidget *from, QListWidget *to) {
  // The selection is copied first because taking items out changes it. Each row is looked up at
  // the moment of the move, since every removal shifts the rows below it. takeItem gives up
  // ownership and addItem passes it to the other list, so no item is leaked or deleted. With
  // nothing selected the lists are merely sorted again.
  const QList<QListWidgetItem *> selected = from->selectedItems();
  for (QListWidgetItem *item : selected) to->addItem(from->takeItem(from->row(item)));
  from->sortItems(Qt::AscendingOrder);
  to->sortItems(Qt::AscendingOrder);
}

}  // namespace

// The widgets are created without a parent and get one when the layouts holding them are installed
// on the dialog or on a group box. The lists stay empty here, except for the filter's fixed items.
SummaryDialog::SummaryDialog(QWidget *parent, QString predictDataPath, QString predictN,
                             QString predictR, QString predictC, QString predictCode,
                             bool predictPlot)
    : QDialog(parent),
      predictDataPath(predictDataPath),
      predictN(predictN),
      predictR(predictR),
      predictC(predictC),
      predictCode(predictCode),
      predictPlot(predictPlot) {
  setWindowTitle(tr("Summarize Project Runs"));
  setModal(false);

  // Range, filter, averages and the table buttons.
  fromRunComboBox = new QComboBox;
  toRunComboBox = new QComboBox;
  filterComboBox = new QComboBox;
  // The number is padded to three digits, so that index 0 reads "010 %", index 2 "030 %" and index
  // 9 "100 %". The order matters, as the filter's percentage is worked out from the index and not
  // from the text.
  for (int percent = 10; percent <= 100; percent += 10)
    filterComboBox->addItem(QStringLiteral("%1 %").arg(percent, 3, 10, QLatin1Char('0')));
  filterComboBox->setCurrentIndex(0);
  avgDICLabel = new QLabel;
  avgCORLabel = new QLabel;
  plotDICPushButton = new QPushButton(tr("Plot DIC"));
  plotCORPushButton = new QPushButton(tr("Plot Correlation"));
  exportTextPushButton = new QPushButton(tr("Export Table to Text File"));

  auto *top = new QGridLayout;
  auto labelAbove = [](const QString &text, QWidget *widget) {
    auto *block = new QVBoxLayout;
    block->addWidget(new QLabel(text));
    block->addWidget(widget);
    return block;
  };
  top->addLayout(labelAbove(tr("From run number: "), fromRunComboBox), 0, 0);
  top->addLayout(labelAbove(tr("To run number: "), toRunComboBox), 0, 1);
  top->addLayout(labelAbove(tr("Filter lowest DIC runs:"), filterComboBox), 0, 2);
  auto *averages = new QHBoxLayout;
  averages->addWidget(new QLabel(tr("Avg. DIC =   ")));
  averages->addWidget(avgDICLabel);
  averages->addWidget(new QLabel(tr("Avg. COR =   ")));
  averages->addWidget(avgCORLabel);
  averages->addStretch();
  top->addLayout(averages, 1, 0);
  auto *plots = new QHBoxLayout;
  plots->addWidget(plotDICPushButton);
  plots->addWidget(plotCORPushButton);
  top->addLayout(plots, 1, 1);
  top->addWidget(exportTextPushButton, 1, 2);
  for (int c = 0; c < 3; ++c) top->setColumnStretch(c, 1);

  // The table has no rows yet, so the columns are fitted to their titles. The minimum taken from
  // them keeps the dialog wide enough to show all titles; it is not recomputed here when rows
  // arrive.
  summaryTable = new SummaryTable(this);
  summaryTable->resizeColumnsToContents();
  summaryTable->setMinimumSize(summaryTable->minimumSizeHint());

  // CLUMPP export group.
  clumppGroupBox = new QGroupBox(tr("Export to CLUMPP Utilities"));
  clumppKmaxComboBox = new QComboBox;
  assignmentComboBox = new QComboBox;
  candidateListWidget = runList();
  exportListWidget = runList();
  c2ePushButton = arrowButton(QStringLiteral("->"));
  e2cPushButton = arrowButton(QStringLiteral("<-"));
  popfileLineEdit = new QLineEdit;
  browsePushButton = new QPushButton(tr("Browse..."));
  paramfileCheckBox = new QCheckBox(tr("Write CLUMPP Paramfile"));
  paramfileCheckBox->setChecked(true);
  exportClumppPushButton = new QPushButton(tr("Export to CLUMPP"));
  auto *clumpp = new QGridLayout(clumppGroupBox);
  clumpp->addWidget(new QLabel(tr("Kmax:")), 0, 0, Qt::AlignLeft);
  clumpp->addWidget(new QLabel(tr("Estimated/Predicted Assignements:")), 0, 1, Qt::AlignLeft);
  clumpp->addWidget(clumppKmaxComboBox, 1, 0, Qt::AlignLeft);
  clumpp->addWidget(assignmentComboBox, 1, 1, Qt::AlignLeft);
  clumpp->addLayout(listBlock(tr("Candidate Runs:"), candidateListWidget), 2, 0, 1, 2,
                    Qt::AlignLeft);
  clumpp->addLayout(arrowBlock(c2ePushButton, e2cPushButton), 2, 2, Qt::AlignCenter);
  clumpp->addLayout(listBlock(tr("Runs to Export:"), exportListWidget), 2, 3, 1, 2,
                    Qt::AlignLeft);
  clumpp->addWidget(new QLabel(tr("Export CLUMPP Popfile to:")), 3, 0, Qt::AlignLeft);
  clumpp->addWidget(popfileLineEdit, 3, 1, 1, 2);
  clumpp->addWidget(browsePushButton, 3, 3, Qt::AlignLeft);
  clumpp->addWidget(paramfileCheckBox, 4, 1, Qt::AlignLeft);
  clumpp->addWidget(exportClumppPushButton, 4, 3);

  // Prediction group.
  predictGroupBox = new QGroupBox(tr("Predictions Utilities"));
  predictKmaxComboBox = new QComboBox;
  predictCandidateListWidget = runList();
  predictListWidget = runList();
  predictc2ePushButton = arrowButton(QStringLiteral("->"));
  predicte2cPushButton = arrowButton(QStringLiteral("<-"));
  predictOptPushButton = new QPushButton(tr("Prediction Parameters"));
  runPredictionPushButton = new QPushButton(tr("Run Prediction"));
  runPredictionPushButton->setAutoDefault(false);
  runPredictionPushButton->setEnabled(false);  // until options are accepted once
  auto *predict = new QGridLayout(predictGroupBox);
  predict->addWidget(new QLabel(tr("Kmax:")), 0, 0, Qt::AlignLeft);
  predict->addWidget(predictKmaxComboBox, 1, 0, Qt::AlignLeft);
  predict->addLayout(listBlock(tr("Candidate Runs:"), predictCandidateListWidget), 2, 0, 1, 2,
                     Qt::AlignLeft);
  predict->addLayout(arrowBlock(predictc2ePushButton, predicte2cPushButton), 2, 2,
                     Qt::AlignCenter);
  predict->addLayout(listBlock(tr("Runs to Use for Predictions:"), predictListWidget), 2, 3, 1,
                     2, Qt::AlignLeft);
  predict->addWidget(predictOptPushButton, 4, 3);
  predict->addWidget(runPredictionPushButton, 4, 4);

  auto *closeButton = new QPushButton(tr("Close"));
  // Installing this layout makes the dialog the parent of the widgets collected in the top grid.
  // Of spare height the table takes three parts for each part given to a group box.
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(summaryTable, 3);
  layout->addWidget(clumppGroupBox, 1);
  layout->addWidget(predictGroupBox, 1);
  layout->addStretch();
  layout->addLayout(spacedButtonRow({closeButton}));

  connect(browsePushButton, &QPushButton::clicked, this, &SummaryDialog::browsePopfile);
  connect(c2ePushButton, &QPushButton::clicked, this, &SummaryDialog::c2eClicked);
  connect(e2cPushButton, &QPushButton::clicked, this, &SummaryDialog::e2cClicked);
  connect(predictOptPushButton, &QPushButton::clicked, this, &SummaryDialog::predictOpt);
  connect(predictc2ePushButton, &QPushButton::clicked, this, &SummaryDialog::predictc2eClicked);
  connect(predicte2cPushButton, &QPushButton::clicked, this, &SummaryDialog::predicte2cClicked);
  connect(closeButton, &QPushButton::clicked, this, &SummaryDialog::closeClicked);
}

// Deleting the table early is sound although the dialog is its parent: a destroyed child removes
// itself from its parent, so the base destructor does not delete it again.
SummaryDialog::~SummaryDialog() {
  delete summaryTable;
  summaryTable = nullptr;
}

void SummaryDialog::clear() {
  // Disconnect first, so that emptying the lists runs none of the main
  // window's summary slots.
  for (QComboBox *box : {fromRunComboBox, toRunComboBox, clumppKmaxComboBox, predictKmaxComboBox,
                         assignmentComboBox, filterComboBox})
    QObject::disconnect(box, &QComboBox::currentIndexChanged, nullptr, nullptr);
  // The null receiver and slot remove every connection of this signal, whoever made it, so the
  // next project must connect anew. The button connections made in the constructor are not
  // touched.
  QObject::disconnect(summaryTable, &QTableWidget::itemDoubleClicked, nullptr, nullptr);

  fromRunComboBox->clear();
  toRunComboBox->clear();
  clumppKmaxComboBox->clear();
  predictKmaxComboBox->clear();
  assignmentComboBox->clear();
  candidateListWidget->clear();
  exportListWidget->clear();
  predictCandidateListWidget->clear();
  predictListWidget->clear();
  // Both pairs of lists are empty now, so these calls disable all four arrows.
  updateButtons();
  predictUpdateButtons();
}

void SummaryDialog::browsePopfile() {
  browseForFile(this, tr("Save CLUMPP popfile"), FileDialogKind::Save, popfilePath,
                popfileLineEdit);
}

void SummaryDialog::closeClicked() { close(); }

void SummaryDialog::c2eClicked() {
  moveSelected(candidateListWidget, exportListWidget);
  updateButtons();
}

void SummaryDialog::e2cClicked() {
  moveSelected(exportListWidget, candidateListWidget);
  updateButtons();
}

// The arrows follow the number of items, not the selection. Nothing here watches the lists, so
// code that fills or empties them from outside must call this afterwards.
void SummaryDialog::updateButtons() {
  c2ePushButton->setEnabled(candidateListWidget->count() > 0);
  e2cPushButton->setEnabled(exportListWidget->count() > 0);
}

void SummaryDialog::predictc2eClicked() {
  moveSelected(predictCandidateListWidget, predictListWidget);
  predictUpdateButtons();
}

void SummaryDialog::predicte2cClicked() {
  moveSelected(predictListWidget, predictCandidateListWidget);
  predictUpdateButtons();
}

void SummaryDialog::predictUpdateButtons() {
  predictc2ePushButton->setEnabled(predictCandidateListWidget->count() > 0);
  predicte2cPushButton->setEnabled(predictListWidget->count() > 0);
}

// Each call makes a new options dialog from the remembered values; cancelling it leaves them as
// they were.
void SummaryDialog::predictOpt() {
  auto *dialog = new PredictOptionDialog;
  dialog->setState(predictDataPath, predictN, predictR, predictC, predictCode, predictPlot);
  if (UiSeam::current().exec(dialog) == QDialog::Accepted) {
    predictDataPath = dialog->dataLineEdit->text();
    predictN = dialog->nLineEdit->text();
    predictR = dialog->rLineEdit->text();
    predictC = dialog->cLineEdit->text();
    predictCode = dialog->outfileCodeLineEdit->text();
    predictPlot = dialog->plotCheckBox->isChecked();
    // One acceptance is enough: clear() leaves the button enabled, just as it leaves the options
    // in place.
    runPredictionPushButton->setEnabled(true);
    // The column field may be null, in which case the count is stored as an empty text. All fields
    // must be read before the dialog is deleted.
    predictDataColumns = dialog->dataColLineEdit ? dialog->dataColLineEdit->text() : QString();
  }
  delete dialog;
}

// Escape uses close() rather than the base class's reject(), so that closeEvent runs as it does
// for the Close button.
void SummaryDialog::keyPressEvent(QKeyEvent *event) {
  // Escape closes; no other key reaches the dialog's default-button handling.
  if (event->key() == Qt::Key_Escape) close();
}

// The signal is emitted while the close is still being handled, before Qt hides the window, so its
// slots can still read the dialog.
void SummaryDialog::closeEvent(QCloseEvent *event) {
  event->accept();
  emit finished();
}
