/*
 * Supplies zero-padded row numbers and draws the few that fit the viewport, deriving every
 * position from the scroll bar's value, which is the first row shown. Geometry, painting and hit
 * testing all go through firstRow, rowHeight and rowsInView, so these must agree with the scroll
 * range set in updateGeometries. Mouse and keyboard gestures share one path: startSelection fixes
 * the anchor and the selection to keep, then dragTo rebuilds the selection and moves the current
 * row. Typed digits skip startSelection and set that state themselves. Row arithmetic is widened
 * to 64 bits because a row plus a page can pass the int range.
 */
#include "locuslist.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

// The reset makes an attached view drop its selection and current row, even when n is unchanged. A
// negative n counts as zero.
void LocusListModel::setCount(int n) {
  beginResetModel();
  n_ = n < 0 ? 0 : n;
  // The width comes from the largest number: with 120 loci it is 3, so row 4 reads "005".
  digits_ = QString::number(n_).size();
  endResetModel();
}

// A valid parent has no children, which keeps the model a flat list.
int LocusListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : n_; }

QString LocusListModel::text(int row) const { return QStringLiteral("%1").arg(row + 1, digits_, 10, QLatin1Char('0')); }

QVariant LocusListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= n_ || role != Qt::DisplayRole) return QVariant();
  return text(index.row());
}

namespace {
// While the pointer stays above or below the list during a drag, one more row
// is taken this often (milliseconds).
constexpr int kDragScrollMs = 40;
}  // namespace

LocusListView::LocusListView(QWidget *parent) : QAbstractItemView(parent) {
  setSelectionMode(ExtendedSelection);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dragScroll_.setInterval(kDragScrollMs);
  connect(&dragScroll_, &QTimer::timeout, this, &LocusListView::dragStep);
}

int LocusListView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

QModelIndex LocusListView::rowIndex(int row) const { return model()->index(row, 0, rootIndex()); }

// One height serves every row, measured on the first; without rows the font height stands in. The
// result is at least 1 because other methods divide by it.
int LocusListView::rowHeight() const {
  int h = fontMetrics().height();
  if (rows() > 0) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = rowIndex(0);
    h = itemDelegateForIndex(first)->sizeHint(option, first).height();
  }
  return std::max(1, h);
}

int LocusListView::firstRow() const { return verticalScrollBar()->value(); }

// Rounds down: a viewport 110 pixels high with rows of 20 gives 5, and the sixth row, cut off at
// the bottom, is not counted. Methods that draw or report visible rows therefore go one row
// further.
int LocusListView::rowsInView() const { return std::max(1, viewport()->height() / rowHeight()); }

// Unlike indexAt, this gives a row for any height as long as the list has one, so a drag can leave
// the viewport; -1 means an empty list. With rows of 20 pixels, y = -1 and y = -20 both give
// offset -1, and y = -21 gives -2.
int LocusListView::rowAtY(int y) const {
  const int n = rows();
  if (n == 0) return -1;
  const int h = rowHeight();
  // Floor division: a pointer just above the list names the row above the first.
  const qint64 offset = y >= 0 ? y / h : -((qint64(-y) + h - 1) / h);
  return int(std::clamp<qint64>(firstRow() + offset, 0, n - 1));
}

QRect LocusListView::visualRect(const QModelIndex &index) const {
  if (!index.isValid() || index.model() != model()) return QRect();
  const qint64 shown = qint64(index.row()) - firstRow();
  // A distance equal to rowsInView is still accepted, since that row may be partly visible at the
  // bottom.
  if (shown < 0 || shown > rowsInView()) return QRect();  // out of view: no pixel place
  const int h = rowHeight();
  return QRect(0, int(shown) * h, viewport()->width(), h);
}

// Space above the viewport or below the last row gives an invalid index, which mousePressEvent
// takes as a click beside the loci. The horizontal position plays no part.
QModelIndex LocusListView::indexAt(const QPoint &point) const {
  if (point.y() < 0 || rows() == 0) return QModelIndex();
  const qint64 row = firstRow() + qint64(point.y() / rowHeight());
  return row < rows() ? rowIndex(int(row)) : QModelIndex();
}

void LocusListView::scrollTo(const QModelIndex &index, ScrollHint hint) {
  if (!index.isValid()) return;
  const qint64 row = index.row(), first = firstRow(), page = rowsInView();
  qint64 top = first;
  switch (hint) {
    // Scrolls no further than needed: with rows 10 to 14 in view, row 17 makes 13 the first row,
    // so that 17 becomes the last whole one.
    case EnsureVisible:
      if (row < first) top = row;
      else if (row >= first + page) top = row - page + 1;
      break;
    case PositionAtTop:
      top = row;
      break;
    case PositionAtBottom:
      top = row - page + 1;
      break;
    case PositionAtCenter:
      top = row - page / 2;
      break;
  }
  // The hints may ask for a top before the first row or past the last full page; the clamp keeps
  // it in the bar's range.
  verticalScrollBar()->setValue(int(std::clamp<qint64>(top, 0, verticalScrollBar()->maximum())));
}

QModelIndex LocusListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int n = rows();
  if (n == 0) return QModelIndex();
  const QModelIndex current = currentIndex();
  // Without a current row the start is -1, so that MoveDown lands on row 0, and MovePageDown with
  // a page of 5 on row 4.
  const qint64 row = current.isValid() ? current.row() : -1, page = rowsInView();
  qint64 to = row;
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      to = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
    case MoveNext:
      to = row + 1;
      break;
    case MovePageUp:
      to = row - page;
      break;
    case MovePageDown:
      to = row + page;
      break;
    case MoveHome:
      to = 0;
      break;
    case MoveEnd:
      to = n - 1;
      break;
    case MoveLeft:
    case MoveRight:
      return current;
  }
  return rowIndex(int(std::clamp<qint64>(to, 0, n - 1)));
}

// Both edges are clamped by rowAtY, so a rectangle wholly outside the rows still selects the
// nearest one. The selection is a single range however many rows it spans.
void LocusListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel() || rows() == 0) return;
  const QRect r = rect.normalized();
  const int top = rowAtY(r.top()), bottom = rowAtY(r.bottom());
  selectionModel()->select(QItemSelection(rowIndex(top), rowIndex(bottom)), command);
}

QRegion LocusListView::visualRegionForSelection(const QItemSelection &selection) const {
  QRegion region;
  const qint64 first = firstRow(), last = first + rowsInView();
  const int h = rowHeight(), w = viewport()->width();
  for (const QItemSelectionRange &range : selection) {
    if (!range.isValid()) continue;
    // Each range is cut to the rows in view before any pixel is computed; otherwise the product of
    // row and height could overflow an int.
    const qint64 top = std::max<qint64>(range.top(), first), bottom = std::min<qint64>(range.bottom(), last);
    if (top <= bottom) region += QRect(0, int(top - first) * h, w, int(bottom - top + 1) * h);
  }
  return region;
}

QModelIndexList LocusListView::selectedIndexes() const {
  QModelIndexList shown;
  if (!selectionModel()) return shown;
  // In an empty list this is -1 and the loop does not run.
  const qint64 last = std::min<qint64>(rows() - 1, qint64(firstRow()) + rowsInView());
  for (qint64 row = firstRow(); row <= last; ++row)
    if (selectionModel()->isSelected(rowIndex(int(row)))) shown << rowIndex(int(row));
  return shown;
}

void LocusListView::updateGeometries() {
  QAbstractItemView::updateGeometries();
  const int page = rowsInView();
  QScrollBar *bar = verticalScrollBar();
  // The largest value puts the last row at the bottom: 100 rows with 8 in view give 92, showing
  // rows 92 to 99. When everything fits the range is empty and the first row stays 0.
  bar->setRange(0, std::max(0, rows() - page));
  bar->setSingleStep(1);
  bar->setPageStep(page);
  horizontalScrollBar()->setRange(0, 0);
}

void LocusListView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  QStyleOptionViewItem base;
  initViewItemOption(&base);
  const int h = rowHeight(), w = viewport()->width();
  const qint64 first = firstRow(), last = std::min<qint64>(rows() - 1, first + rowsInView());
  const QModelIndex current = currentIndex();
  for (qint64 row = first; row <= last; ++row) {
    const QModelIndex index = rowIndex(int(row));
    QStyleOptionViewItem option = base;
    option.rect = QRect(0, int(row - first) * h, w, h);
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (index == current && hasFocus()) option.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

// NoUpdate leaves the selection as it is. The change of current row makes the base class scroll it
// into view, which dragStep relies on.
void LocusListView::setCurrentRow(int row) {
  selectionModel()->setCurrentIndex(rowIndex(row), QItemSelectionModel::NoUpdate);
}

// Starts again from dragBase_ at each call and replaces the whole selection, so rows given up when
// the pointer turns back return to their earlier state. With rows 10 to 20 kept and a deselecting
// drag from 15 to 17, rows 10 to 14 and 18 to 20 remain.
void LocusListView::dragTo(int row) {
  if (anchor_ < 0 || anchor_ >= rows()) anchor_ = row;
  QItemSelection chosen = dragBase_;
  chosen.merge(QItemSelection(rowIndex(std::min(anchor_, row)), rowIndex(std::max(anchor_, row))),
               dragSelects_ ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
  selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
  setCurrentRow(row);
}

// Takes the row just outside the whole rows in view; making it current scrolls by one, so the next
// tick reaches one further. It stops the timer itself if the drag ended or the list was emptied
// meanwhile.
void LocusListView::dragStep() {
  if (!dragging_ || rows() == 0) return dragScroll_.stop();
  const qint64 row = dragY_ < 0 ? qint64(firstRow()) - 1 : qint64(firstRow()) + rowsInView();
  dragTo(int(std::clamp<qint64>(row, 0, rows() - 1)));
}

void LocusListView::startSelection(int row, bool ctrl, bool shift) {
  dragSelects_ = true;
  dragBase_.clear();
  if (shift) {
    // A first Shift gesture has no anchor yet, or one beyond a shortened list, so it extends from
    // the current row, or failing that from the row itself.
    if (anchor_ < 0 || anchor_ >= rows()) anchor_ = currentIndex().isValid() ? currentIndex().row() : row;
  } else {
    anchor_ = row;
  }
  if (ctrl) dragBase_ = selectionModel()->selection();
}

void LocusListView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selectionModel() || rows() == 0) return;
  const QPoint pos = event->position().toPoint();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) {
    // A plain click below the last row clears the selection; with Ctrl or Shift held it changes
    // nothing.
    if (!ctrl && !shift) selectionModel()->clearSelection();
    return;
  }
  const int row = index.row();
  startSelection(row, ctrl, shift);
  // Ctrl+click on a chosen locus starts taking loci out.
  if (ctrl && !shift) dragSelects_ = !selectionModel()->isSelected(index);
  dragging_ = true;
  dragY_ = pos.y();
  setState(DragSelectingState);
  dragTo(row);
}

void LocusListView::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_) {
    // Moves with a button held but no drag of this view are dropped, so that the base class does
    // not begin a selection of its own.
    if (event->buttons() == Qt::NoButton) QAbstractItemView::mouseMoveEvent(event);
    return;
  }
  // Stored before the timer can start, since dragStep reads it to choose the direction.
  dragY_ = event->position().toPoint().y();
  dragTo(rowAtY(dragY_));
  if (dragY_ < 0 || dragY_ >= viewport()->height()) dragScroll_.start();
  else dragScroll_.stop();
}

void LocusListView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  dragScroll_.stop();
  // The kept selection is dropped, but anchor_ stays for a later Shift+click.
  dragBase_.clear();
  setState(NoState);
}

void LocusListView::keyPressEvent(QKeyEvent *event) {
  CursorAction action;
  switch (event->key()) {
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    default:
      return QAbstractItemView::keyPressEvent(event);
  }
  // Past this point moveCursor returns a valid index, because the list has rows and the actions
  // for left and right are not among those chosen above.
  if (rows() == 0 || !selectionModel()) return QAbstractItemView::keyPressEvent(event);
  const int row = moveCursor(action, event->modifiers()).row();
  const bool ctrl = event->modifiers() & Qt::ControlModifier, shift = event->modifiers() & Qt::ShiftModifier;
  event->accept();
  if (ctrl && !shift) return setCurrentRow(row);  // moves without selecting
  startSelection(row, ctrl, shift);
  dragTo(row);
  // A key press is a complete gesture, so nothing is kept under it for the next one.
  dragBase_.clear();
}

void LocusListView::keyboardSearch(const QString &search) {
  const bool digits = !search.isEmpty() && std::all_of(search.begin(), search.end(), [](QChar c) { return c.isDigit(); });
  if (!digits || rows() == 0 || !selectionModel()) {
    typed_.clear();
    return;
  }
  // After a pause longer than the keyboard input interval the digits begin a new number.
  if (!typedAt_.isValid() || typedAt_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
  typedAt_.restart();
  typed_ += search;
  bool ok = false;
  qint64 locus = typed_.toLongLong(&ok);
  // With 50 loci, 4 then 7 goes to locus 4 and then 47; a further 3 would make 473, so it goes to
  // locus 3. A lone 0 names no locus but stays in typed_, so 07 reaches locus 7.
  if (!ok || locus < 1 || locus > rows()) {  // too far: the new digits start another number
    typed_ = search;
    locus = typed_.toLongLong(&ok);
    if (!ok || locus < 1 || locus > rows()) return;
  }
  // The anchor is set first because dragTo selects from it: with both ends equal and no kept
  // selection, just this row is chosen.
  anchor_ = int(locus - 1);
  dragSelects_ = true;
  dragBase_.clear();
  dragTo(anchor_);
}
