// An image with zooming; a right click shows its View menu.
#ifndef FENK_GRAPHWINDOW_H
#define FENK_GRAPHWINDOW_H

#include <QPrinter>
#include <QScrollArea>

// Declares a scroll area that shows one image file, zooms it, fits it to the window or prints it,
// and keeps the file's path so that an open image can be found again.
class QAction;
class QLabel;
class QMenu;
class QScrollBar;

class GraphWindow : public QScrollArea {
  Q_OBJECT
public:
  explicit GraphWindow(QWidget *parent = nullptr);
  ~GraphWindow() override;

  bool loadFile(const QString &fileName);
  QString currentFile() const { return file; }
  void setCurrentFile(const QString &fileName);
  double currentScale() const { return scaleFactor; }
  // The image at its current scale; the workspace bounds it.
  QSize sizeHint() const override;

protected:
  void mousePressEvent(QMouseEvent *event) override;

private slots:
  void print();
  void zoomIn();
  void zoomOut();
  void normalSize();
  void fitToWindow();

private:
  void createActions();
  void createMenus();
  void updateActions();
  void scaleImage(double factor);
  void adjustScrollBar(QScrollBar *scrollBar, double factor);

  QLabel *imageLabel;
  // Not updated while the image is fitted to the window; leaving that mode sets it to 1.
  double scaleFactor = 1.0;
  // A member, so settings chosen in one print dialog are still there for the next.
  QPrinter printer;
  QAction *printAct;
  QAction *exitAct;
  QAction *zoomInAct;
  QAction *zoomOutAct;
  QAction *normalSizeAct;
  QAction *fitToWindowAct;
  QMenu *fileMenu;
  QMenu *viewMenu;
  QString file;
};

#endif
