// The project tree; the Delete key on a run's node removes that run.
#ifndef FENK_TREEWIDGET_H
#define FENK_TREEWIDGET_H

#include <QTreeWidget>

class TreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  // Marks the node of a run (set by the builder of run nodes); only such a
  // node reacts to the Delete key.
  static constexpr int RunNodeRole = Qt::UserRole + 1;

  explicit TreeWidget(QWidget *parent = nullptr);
  ~TreeWidget() override;

signals:
  void runItemDeleted(QString item);

protected:
  void keyPressEvent(QKeyEvent *event) override;
};

#endif
