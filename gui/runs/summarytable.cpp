#include "summarytable.h"

#include <QHeaderView>
#include <cmath>
#include <cstdio>

namespace {

// The cell's number, or false when the text is not a finite number.
bool finiteValue(const QString &text, double *value) {
  bool ok = false;
  *value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(*value);
}

}  // namespace

SummaryNumberItem::SummaryNumberItem(const QString &text) : QTableWidgetItem(text) {}

bool SummaryNumberItem::operator<(const QTableWidgetItem &other) const {
  double a = 0, b = 0;
  const bool aNumber = finiteValue(text(), &a);
  const bool bNumber = finiteValue(other.text(), &b);
  if (aNumber && bNumber) return a < b;
  if (aNumber != bNumber) {
    // A descending sort puts x before y when y < x: invert, so the rest
    // still ends last.
    const auto *table = qobject_cast<const SummaryTable *>(tableWidget());
    return table && table->sortingDescending() ? !aNumber : aNumber;
  }
  return text() < other.text();
}

SummaryTable::SummaryTable(QWidget *parent) : QTableWidget(parent) {
  setColumnCount(ColumnCount);
  verticalHeader()->hide();
  setWordWrap(false);  // paths are long: one line per row, the file name kept
  setTextElideMode(Qt::ElideMiddle);
  const QStringList titles = {tr("Run Label"),
                              tr("Kmax"),
                              tr("DIC"),
                              tr("Correlation"),
                              tr("Log-Likelihood History"),
                              tr("Hard Clustering"),
                              tr("Assignment Probabilities"),
                              tr("Predicted Assignment Probabilities"),
                              tr("Used Admixture?"),
                              tr("Trend Degree")};
  for (int c = 0; c < ColumnCount; ++c) setHorizontalHeaderItem(c, new QTableWidgetItem(titles[c]));
  // The first click sorts descending; the arrow itself is not shown.
  horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SummaryTable::headerPressed);
}

SummaryTable::~SummaryTable() = default;

QSize SummaryTable::minimumSizeHint() const {
  int width = 0;
  for (int c = 0; c < columnCount(); ++c) width += columnWidth(c);
  return QSize(width, 192);  // 192: a scroll area's default height hint
}

QSize SummaryTable::sizeHint() const { return minimumSizeHint(); }

int SummaryTable::orderChanged(int prevOrder) { return prevOrder == 0 ? 1 : 0; }

void SummaryTable::headerPressed(int col) {
  // The order comes from the table, not from the header's indicator: a
  // mouse click has the header set its own indicator (ascending for a new
  // column, the reverse for the same one) before this slot runs.
  const int order = nextOrder;
  descending = order == 1;
  sortItems(col, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  descending = false;
  std::printf("header pressed col %d  order=%d\n", col, order);
  const int next = orderChanged(order);
  nextOrder = next;
  horizontalHeader()->setSortIndicator(col, next == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  std::printf(" order=%d\n", next);
  std::fflush(stdout);
}
