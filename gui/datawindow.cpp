#include "datawindow.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>

#include "datafilemodel.h"
#include "dialoghelpers.h"
#include "uiseam.h"

using fenk::DataLayout;

DataWindow::DataWindow(QWidget *parent, const DataLayout &layout)
    : QTableView(parent), dataLayout(layout) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(QIcon(QStringLiteral(":/images/filedata.png")));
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
  QItemSelectionModel *oldSelection = selectionModel();
  DataFileModel *old = table();
  setModel(fresh);
  delete oldSelection;
  delete old;
  wait.release();
  setWindowTitle(fileName);
  setCurrentFile(fileName);
  return true;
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
  file = QFileInfo(fileName).canonicalFilePath();
}
