// A read-only table of a whitespace-separated text file, its column groups
// coloured by their role in the data file.
#ifndef FENK_DATAWINDOW_H
#define FENK_DATAWINDOW_H

#include <QBrush>
#include <QTableView>

class QFrame;

#include "DataLayout.h"

class DataFileModel;

// A view over its file (DataFileModel): the file is indexed once and stays
// open while it is shown; only the cells painted are read. A file rewritten
// in place is seen at the next read or when the window takes the focus: a
// bar across the top of the table says so and offers to reload it (the cells
// are empty meanwhile).
class DataWindow : public QTableView {
  Q_OBJECT
public:
  // The layout's header rows and column groups are coloured; its counts of
  // individuals, ploidy and loci are not used.
  DataWindow(QWidget *parent, const fenk::DataLayout &layout);
  DataWindow(QWidget *parent, int EC, int ER, bool isRecessiveAllele, bool hasReferenceCol,
             int nQualVar, int nQuantVar, bool hasSpatialCoord);

  bool loadFile(const QString &fileName);
  QString currentFile() const { return file; }
  void setCurrentFile(const QString &fileName);
  // The whole table with its headers; the workspace bounds it.
  QSize sizeHint() const override;

  // The table as shown: 0 before a load.
  int rowCount() const;
  int columnCount() const;
  // A cell's text (empty past its row's end) and colour (Qt::NoBrush when none).
  QString cellText(int row, int column) const;
  QBrush cellBackground(int row, int column) const;
  // The file was seen rewritten in place since it was loaded (the bar is up).
  bool fileChanged() const;
  // Loads the file again (the bar's Reload); false, with the warning, when it cannot.
  bool reload();

protected:
  void updateGeometries() override;
  void focusInEvent(QFocusEvent *event) override;

private:
  void showFileChanged();
  void placeBar();

  // The model shown (a child of the window); null before a load.
  DataFileModel *table() const;

  QString file;
  QString loadedName;  // as given to loadFile(), for a reload
  fenk::DataLayout dataLayout;
  QFrame *changedBar;
};

#endif
