// The ten-column table of runs inside the summary dialog: one row per run of
// the chosen range (filled by the main window), sorted by a click on a
// column title. Numeric columns (Kmax, DIC, correlation) sort by value while
// showing their text as written; the other columns sort by text.
#ifndef FENK_SUMMARYTABLE_H
#define FENK_SUMMARYTABLE_H

#include <QSize>
#include <QTableWidget>
#include <QTableWidgetItem>

// A table cell whose order is that of its number when both cells hold one,
// and that of its text when neither does. A cell that is not a finite number
// ("No Prediction", "nan") ends below every number in both directions of a
// title click.
class SummaryNumberItem : public QTableWidgetItem {
public:
  explicit SummaryNumberItem(const QString &text);
  bool operator<(const QTableWidgetItem &other) const override;
};

class SummaryTable : public QTableWidget {
  Q_OBJECT
public:
  enum Column {
    RunLabel = 0, Kmax, DIC, Correlation, LogLikelihoodHistory, HardClustering,
    AssignmentProbabilities, PredictedAssignmentProbabilities, UsedAdmixture, TrendDegree,
    ColumnCount
  };

  explicit SummaryTable(QWidget *parent = nullptr);
  ~SummaryTable() override;

  // Width: the sum of the column widths; height: a scroll area's default.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // The other sort order (0 ascending, 1 descending).
  int orderChanged(int prevOrder);

  // The direction of the sort in progress: cells that are not numbers go
  // last in both.
  bool sortingDescending() const { return descending; }

public slots:
  void headerPressed(int col);

private:
  bool descending = false;
  int nextOrder = 1;  // of the next title click: 0 ascending, 1 descending (the first)
};

#endif
