#include "treewidget.h"

#include <QKeyEvent>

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
  delete item->parent()->takeChild(item->parent()->indexOfChild(item));
  emit runItemDeleted(text);
}
