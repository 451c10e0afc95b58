// The list of locus numbers of the resampling form, for any number of loci.
//
// What: LocusListModel answers the numbers 1..n, zero-padded to the width of n
// ("01".."10"), computed from the row; LocusListView shows them one row at a
// time with the usual extended selection (click, Ctrl+click, Shift+click,
// dragging, the arrow, page, Home and End keys with Shift or Ctrl, Ctrl+A) and
// jumps to a locus whose number is typed.
// Contract: neither holds anything per locus. The selection lives in the view's
// selection model as ranges of rows, so choosing loci 5 to 2000000000 is one
// range.
// Notes: a QListView lays out every row, one position per row, as soon as it is
// shown: gigabytes and minutes for two thousand million loci. This view scrolls
// by rows (the scroll bar's value is the first row shown) and computes every
// row's place from its number, so pixel positions never exceed the viewport.
#ifndef FENK_LOCUSLIST_H
#define FENK_LOCUSLIST_H

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QTimer>

class LocusListModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setCount(int n);
  int count() const { return n_; }
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QString text(int row) const;

private:
  int n_ = 0;
  int digits_ = 1;
};

class LocusListView : public QAbstractItemView {
  Q_OBJECT
public:
  explicit LocusListView(QWidget *parent = nullptr);

  QRect visualRect(const QModelIndex &index) const override;
  void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint &point) const override;
  // Digits typed in quick succession name a locus: it becomes the current and
  // only selected row (the anchor of a later Shift+click).
  void keyboardSearch(const QString &search) override;

protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override { return 0; }
  bool isIndexHidden(const QModelIndex &) const override { return false; }
  void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection &selection) const override;
  // Only the rows in view: the whole list of selected indexes could hold
  // thousands of millions.
  QModelIndexList selectedIndexes() const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  int rows() const;
  int rowHeight() const;
  int firstRow() const;
  int rowsInView() const;  // rows that fit whole, at least 1
  // The row under viewport height y, which may lie outside the viewport;
  // clamped to the list.
  int rowAtY(int y) const;
  QModelIndex rowIndex(int row) const;
  void setCurrentRow(int row);
  // Rows from..to (either order) with `command`, over the selection `base`
  // (replaced when command holds Clear).
  void selectRows(int from, int to, QItemSelectionModel::SelectionFlags command,
                  const QItemSelection &base = QItemSelection());
  // Where a selection gesture starts: Shift extends from the anchor, Ctrl
  // keeps the loci already chosen, a plain gesture starts anew at `row`.
  void startSelection(int row, bool ctrl, bool shift);
  void dragTo(int row);
  void dragStep();

  int anchor_ = -1;          // the row a Shift selection extends from
  bool dragging_ = false;
  bool dragSelects_ = true;  // a Ctrl drag deselects when it began on a selected row
  QItemSelection dragBase_;  // the selection kept under a Ctrl drag
  int dragY_ = 0;            // last pointer height while dragging
  QTimer dragScroll_;        // scrolls on while the pointer is above or below the list
  QString typed_;
  QElapsedTimer typedAt_;
};

#endif
