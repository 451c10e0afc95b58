/*
 * Puts a DataFileModel behind a table view and swaps in a new one at each successful load, so a
 * failed load leaves the table as it was. Cell and size queries go to the current model, with 0 or
 * empty answers before the first load. The model's change signal raises a bar over the top rows;
 * its button loads the last loaded name again, and a load that succeeds hides the bar.
 */
#include "datawindow.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include "datafilemodel.h"
#include "dialoghelpers.h"
#include "uiseam.h"

using fenk::DataLayout;

// The bar is a child of the window, not of the viewport, so scrolling the cells does not move it;
// placeBar() lays it over the viewport by hand.
DataWindow::DataWindow(QWidget *parent, const DataLayout &layout)
    : QTableView(parent), dataLayout(layout), changedBar(new QFrame(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(QIcon(QStringLiteral(":/images/filedata.png")));

  // Over the top rows, whose cells are empty while it shows.
  changedBar->setObjectName(QStringLiteral("fileChangedBar"));
  changedBar->setFrameShape(QFrame::StyledPanel);
  changedBar->setAutoFillBackground(true);
  changedBar->setBackgroundRole(QPalette::ToolTipBase);
  auto *text = new QLabel(tr("The file has changed on disk since it was shown; its cells are hidden."), changedBar);
  text->setForegroundRole(QPalette::ToolTipText);
  auto *reloadButton = new QPushButton(tr("Reload"), changedBar);
  reloadButton->setObjectName(QStringLiteral("reloadButton"));
  auto *row = new QHBoxLayout(changedBar);
  row->setContentsMargins(6, 2, 6, 2);
  row->addWidget(text, 1);
  row->addWidget(reloadButton);
  changedBar->hide();
  connect(reloadButton, &QPushButton::clicked, this, &DataWindow::reload);
}

namespace {
DataLayout columnLayout(int EC, int ER, bool isRecessiveAllele, bool hasReferenceCol, int nQualVar,
                        int nQuantVar, bool hasSpatialCoord) {
  DataLayout l;
  l.extraColumns = EC;
  l.extraRows = ER;
  l.recessiveRow = isRecessiveAllele;
  l.referenceColumn = hasReferenceCol;
  l.qualitative = nQualVar;
  l.quantitative = nQuantVar;
  l.coordinates = hasSpatialCoord;
  return l;
}
}  // namespace

DataWindow::DataWindow(QWidget *parent, int EC, int ER, bool isRecessiveAllele,
                       bool hasReferenceCol, int nQualVar, int nQuantVar, bool hasSpatialCoord)
    : DataWindow(parent, columnLayout(EC, ER, isRecessiveAllele, hasReferenceCol, nQualVar, nQuantVar,
                                      hasSpatialCoord)) {}

// A header's length is the sum of its section sizes: 10 columns of 100 pixels beside a 30-pixel
// row header, in a 1-pixel frame, ask for a width of 1032.
QSize DataWindow::sizeHint() const {
  const int frame = 2 * frameWidth();
  return QSize(verticalHeader()->sizeHint().width() + horizontalHeader()->length() + frame,
               horizontalHeader()->sizeHint().height() + verticalHeader()->length() + frame);
}

bool DataWindow::loadFile(const QString &fileName) {
  auto *fresh = new DataFileModel(dataLayout, this);
  WaitCursor wait;
  if (!fresh->load(fileName)) {
    delete fresh;
    wait.release();
    ui::warning(this, tr("Cannot load data file %1!").arg(fileName));
    return false;
  }
  // setModel() deletes neither the old model nor its selection model, so both are taken first and
  // deleted once the view has let go of them.
  QItemSelectionModel *oldSelection = selectionModel();
  DataFileModel *old = table();
  setModel(fresh);
  delete oldSelection;
  delete old;
  connect(fresh, &DataFileModel::fileChangedOnDisk, this, &DataWindow::showFileChanged);
  changedBar->hide();
  wait.release();
  setWindowTitle(fileName);
  setCurrentFile(fileName);
  loadedName = fileName;
  return true;
}

bool DataWindow::reload() { return loadFile(loadedName); }

// isVisible() would also be false while the window itself is not shown; isHidden() tells only
// whether the bar was put up.
bool DataWindow::fileChanged() const { return !changedBar->isHidden(); }

void DataWindow::showFileChanged() {
  placeBar();
  changedBar->show();
  changedBar->raise();
  viewport()->update();  // the cells read before are hidden too
}

void DataWindow::placeBar() {
  const QRect area = viewport()->geometry();
  // The bar never outgrows the cell area: if it wants 34 pixels and the viewport has 20, it gets
  // 20.
  changedBar->setGeometry(area.left(), area.top(), area.width(),
                          qMin(area.height(), changedBar->sizeHint().height()));
}

void DataWindow::updateGeometries() {
  // The base call comes first because it places the viewport around the headers, and placeBar()
  // reads that position.
  QTableView::updateGeometries();
  placeBar();
}

void DataWindow::focusInEvent(QFocusEvent *event) {
  // Coming back to the window is when a user expects to see a change.
  if (const DataFileModel *m = table()) m->checkFile();
  QTableView::focusInEvent(event);
}

DataFileModel *DataWindow::table() const { return qobject_cast<DataFileModel *>(model()); }

int DataWindow::rowCount() const {
  const DataFileModel *m = table();
  return m ? m->rowCount() : 0;
}

int DataWindow::columnCount() const {
  const DataFileModel *m = table();
  return m ? m->columnCount() : 0;
}

QString DataWindow::cellText(int row, int column) const {
  const DataFileModel *m = table();
  return m ? m->text(row, column) : QString();
}

QBrush DataWindow::cellBackground(int row, int column) const {
  const DataFileModel *m = table();
  return m ? m->background(row, column) : QBrush();
}

void DataWindow::setCurrentFile(const QString &fileName) {
  // canonicalFilePath() gives an empty string when no such file exists, whereas loadedName keeps
  // the path as given.
  file = QFileInfo(fileName).canonicalFilePath();
}
