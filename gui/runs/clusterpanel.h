// The "Cluster Runs" dock: the project's cluster batches and their runs
// with their states, refreshed in place after each look, and a Cancel
// button for the selected run or batch. A double click on a run opens its
// task's log.
#ifndef FENK_CLUSTERPANEL_H
#define FENK_CLUSTERPANEL_H

#include <QWidget>

#include "ClusterFollow.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class ClusterPanel : public QWidget {
  Q_OBJECT
public:
  explicit ClusterPanel(QWidget *parent = nullptr);

  // Shows the batches' states; problem: why the queue could not be read.
  void show(const QList<fenkcluster::BatchView> &views, const QString &problem);
  void clear();

  // The selected batch (index) and run (index, or -1 for the whole batch);
  // false when nothing is selected.
  bool selected(int *batch, int *run) const;

  QTreeWidget *tree;
  QPushButton *cancelButton;
  QLabel *statusLabel;

signals:
  void cancelRequested(int batch, int run);
  void logRequested(const QString &path);

private:
  void updateButtons();
  QList<fenkcluster::BatchView> shown;
};

#endif
