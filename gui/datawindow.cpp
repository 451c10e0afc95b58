#include "datawindow.h"

#include <climits>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QTextStream>

#include "regularopen.h"
#include "texttable.h"
#include "uiseam.h"

using fenk::DataLayout;

DataWindow::DataWindow(QWidget *parent, const DataLayout &layout)
    : QTableWidget(parent), dataLayout(layout) {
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

DataWindow::~DataWindow() = default;

QSize DataWindow::sizeHint() const {
  const int frame = 2 * frameWidth();
  return QSize(verticalHeader()->sizeHint().width() + horizontalHeader()->length() + frame,
               horizontalHeader()->sizeHint().height() + verticalHeader()->length() + frame);
}

bool DataWindow::loadFile(const QString &fileName) {
  QFile f(fileName);
  // Only a regular file: a FIFO would block the shell, /dev/zero never end.
  if (!openRegularForReading(f, nullptr, QIODevice::ReadOnly | QIODevice::Text)) {
    ui::warning(this, tr("Cannot load data file %1!").arg(fileName));
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QList<QStringList> rows;
  qsizetype columns = 0;
  {
    QTextStream in(&f);
    QString line;
    QStringList fields;
    while (in.readLineInto(&line)) {
      if (!tableLineFields(line, fields)) continue;
      columns = qMax(columns, fields.size());
      rows.append(fields);
    }
  }
  const bool wasVisible = isVisible();
  if (wasVisible) hide();  // lay the grid out once (a new window is not shown yet)
  clear();
  setRowCount(int(rows.size()));
  setColumnCount(int(columns));
  // Group ends in 64 bits: a project may give counts near INT_MAX, whose sum overflows int.
  const DataLayout::ColumnGroups groups = dataLayout.columnGroups();
  const qint64 headerRows = dataLayout.headerRows(), b1 = groups.extraEnd, b2 = groups.referenceEnd,
               b3 = groups.qualitativeEnd, b4 = groups.quantitativeEnd, b5 = groups.coordinatesEnd;
  const QBrush lightGray(Qt::lightGray), gray(Qt::gray), qual(QColor(255, 221, 65)),
      quant(QColor(158, 228, 71)), spatial(QColor(78, 220, 185));
  for (int i = 0; i < rows.size(); ++i) {
    const QStringList &r = rows.at(i);
    for (int j = 0; j < r.size(); ++j) {
      auto *item = new QTableWidgetItem(r.at(j));
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      item->setTextAlignment(Qt::AlignCenter);
      if (i < headerRows || j < b1)
        item->setBackground(lightGray);
      else if (j < b2)
        item->setBackground(gray);
      else if (j < b3)
        item->setBackground(qual);
      else if (j < b4)
        item->setBackground(quant);
      else if (j < b5)
        item->setBackground(spatial);
      setItem(i, j, item);
    }
  }
  if (wasVisible) show();
  QApplication::restoreOverrideCursor();
  setWindowTitle(fileName);
  setCurrentFile(fileName);
  return true;
}

void DataWindow::setCurrentFile(const QString &fileName) {
  file = QFileInfo(fileName).canonicalFilePath();
}
