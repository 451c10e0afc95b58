#include "treewidget.h"

#include <QKeyEvent>

#include "uiseam.h"

TreeWidget::TreeWidget(QWidget *parent) : QTreeWidget(parent) {}

TreeWidget::~TreeWidget() = default;

void TreeWidget::keyPressEvent(QKeyEvent *event) {
  QTreeWidgetItem *item = currentItem();
  if (event->key() != Qt::Key_Delete || !item || !item->parent() ||
      !item->data(0, RunNodeRole).toBool()) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  const QString text = item->text(0);
  // The run's folder and its results go for good: one stray key press must
  // not take them.
  if (!ui::question(this, tr("Do you really want to delete the run %1?\n\n"
                             "Its folder and all its results will be deleted.")
                              .arg(text)))
    return;
  // The tree may have changed while the question was open.
  if (currentItem() != item) return;
  QTreeWidgetItem *parent = item->parent();
  delete parent->takeChild(parent->indexOfChild(item));
  // Qt would make the next run current, and the next Delete would take it.
  setCurrentItem(parent);
  emit runItemDeleted(text);
}
