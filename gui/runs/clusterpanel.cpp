#include "clusterpanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace fenkcluster;

namespace {

void setText(QTreeWidgetItem *item, int column, const QString &text) {
  if (item->text(column) != text) item->setText(column, text);
}

}  // namespace

ClusterPanel::ClusterPanel(QWidget *parent) : QWidget(parent) {
  tree = new QTreeWidget(this);
  tree->setHeaderLabels({tr("Run"), tr("K"), tr("Seed"), tr("Job"), tr("State")});
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setUniformRowHeights(true);  // a thousand runs lay out at once
  tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  cancelButton = new QPushButton(tr("Cancel"), this);
  cancelButton->setToolTip(tr("Cancel the selected run, or every unfinished run of the selected batch"));
  statusLabel = new QLabel(this);
  auto *row = new QHBoxLayout;
  row->addWidget(statusLabel, 1);
  row->addWidget(cancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
  layout->addLayout(row);
  connect(tree, &QTreeWidget::itemSelectionChanged, this, &ClusterPanel::updateButtons);
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    int b = 0, r = 0;
    if (selected(&b, &r)) emit cancelRequested(b, r);
  });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    QTreeWidgetItem *parent = item->parent();
    if (!parent) return;
    const int b = tree->indexOfTopLevelItem(parent), r = parent->indexOfChild(item);
    if (b < shown.size() && r < shown.at(b).batch.runs.size())
      emit logRequested(logPath(shown.at(b).batch, shown.at(b).batch.runs.at(r).task));
  });
  updateButtons();
}

void ClusterPanel::clear() {
  shown.clear();
  tree->clear();
  statusLabel->clear();
  updateButtons();
}

void ClusterPanel::show(const QList<BatchView> &views, const QString &problem) {
  shown = views;
  while (tree->topLevelItemCount() > views.size()) delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
  int open = 0;
  for (int b = 0; b < views.size(); ++b) {
    const BatchView &v = views.at(b);
    QTreeWidgetItem *top = tree->topLevelItem(b);
    if (!top) top = new QTreeWidgetItem(tree);
    if (top->text(0) != v.batch.name) {  // another batch in this place: start it anew
      qDeleteAll(top->takeChildren());
      top->setText(0, v.batch.name);
    }
    setText(top, 3, v.batch.jobId);
    QMap<QString, int> counts;
    QList<QTreeWidgetItem *> added;
    for (int i = 0; i < v.batch.runs.size(); ++i) {
      const BatchRun &run = v.batch.runs.at(i);
      QTreeWidgetItem *item = top->child(i);
      if (!item) {
        item = new QTreeWidgetItem;
        item->setText(0, run.name);
        item->setText(1, run.K);
        item->setText(2, QString::number(run.seed));
        added.append(item);
      }
      setText(item, 3, v.batch.jobId + "_" + QString::number(run.task));
      const QString state = i < v.status.size() ? stateWord(v.status.at(i).state) : QString();
      setText(item, 4, state);
      const QString tip = i < v.status.size() ? v.status.at(i).detail : QString();
      if (item->toolTip(4) != tip) item->setToolTip(4, tip);
      ++counts[state];
      if (i < v.status.size() && cancellableState(v.status.at(i).state)) ++open;
    }
    if (!added.isEmpty()) top->addChildren(added);
    QStringList summary;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) summary << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    setText(top, 4, summary.join(QStringLiteral(", ")));
  }
  statusLabel->setText(problem.isEmpty() ? (open > 0 ? tr("%1 runs queued or running").arg(open) : QString())
                                         : tr("The queue cannot be read: %1").arg(problem));
  updateButtons();
}

bool ClusterPanel::selected(int *batch, int *run) const {
  const QList<QTreeWidgetItem *> items = tree->selectedItems();
  if (items.isEmpty()) return false;
  QTreeWidgetItem *item = items.first();
  if (QTreeWidgetItem *parent = item->parent()) {
    *batch = tree->indexOfTopLevelItem(parent);
    *run = parent->indexOfChild(item);
  } else {
    *batch = tree->indexOfTopLevelItem(item);
    *run = -1;
  }
  return *batch >= 0 && *batch < shown.size();
}

void ClusterPanel::updateButtons() {
  int b = 0, r = 0;
  bool can = false;
  if (selected(&b, &r)) {
    const QList<RunStatus> &s = shown.at(b).status;
    if (r >= 0)
      can = r < s.size() && cancellableState(s.at(r).state);
    else
      for (const RunStatus &x : s) can = can || cancellableState(x.state);
  }
  cancelButton->setEnabled(can);
}
