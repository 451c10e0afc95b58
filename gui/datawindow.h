// A read-only table of a whitespace-separated text file, its column groups
// coloured by their role in the data file.
#ifndef FENK_DATAWINDOW_H
#define FENK_DATAWINDOW_H

#include <QTableWidget>

#include "DataLayout.h"

class DataWindow : public QTableWidget {
  Q_OBJECT
public:
  // The layout's header rows and column groups are coloured; its counts of
  // individuals, ploidy and loci are not used.
  DataWindow(QWidget *parent, const fenk::DataLayout &layout);
  DataWindow(QWidget *parent, int EC, int ER, bool isRecessiveAllele, bool hasReferenceCol,
             int nQualVar, int nQuantVar, bool hasSpatialCoord);
  ~DataWindow() override;

  bool loadFile(const QString &fileName);
  QString currentFile() const { return file; }
  void setCurrentFile(const QString &fileName);
  // The whole table with its headers; the workspace bounds it.
  QSize sizeHint() const override;

private:
  QString file;
  fenk::DataLayout dataLayout;
};

#endif
