// A read-only table of a whitespace-separated text file, its column groups
// coloured by their role in the data file.
#ifndef FENK_DATAWINDOW_H
#define FENK_DATAWINDOW_H

#include <QTableWidget>

class DataWindow : public QTableWidget {
  Q_OBJECT
public:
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
  int extraCol;
  int extraRow;
  int refCol;
  int qualCol;
  int quantCol;
  int spatialCol;
};

#endif
