/*
 * Shows one image in a scroll area through a label that stretches its pixmap. Zooming only resizes
 * the label, so the pixmap keeps its full resolution and printing does not depend on the zoom.
 * Loading sets the scale back to 1 and enables the actions. Fit-to-window lets the scroll area
 * size the label and turns the zoom actions off; leaving it returns to the natural size.
 */
#include "graphwindow.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollBar>
#include <cmath>

#include "regularopen.h"
#include "uiseam.h"

GraphWindow::GraphWindow(QWidget *parent)
    : QScrollArea(parent), printer(QPrinter::ScreenResolution) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(QIcon(QStringLiteral(":/images/filegraph.png")));
  imageLabel = new QLabel;
  imageLabel->setBackgroundRole(QPalette::Base);
  // The Ignored policy lets the label become smaller than its pixmap, which fitting a large image
  // needs.
  imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  imageLabel->setScaledContents(true);
  setWidget(imageLabel);
  // The menus insert the action pointers, so the actions must exist first.
  createActions();
  createMenus();
}

GraphWindow::~GraphWindow() = default;

QSize GraphWindow::sizeHint() const {
  // When fitted, the label follows the viewport, so its size says nothing about the size wanted.
  // Otherwise the frame is added on both sides: a 640 x 480 label with a frame of 1 gives 642 x
  // 482.
  if (!imageLabel->pixmap().isNull() && !fitToWindowAct->isChecked())
    return imageLabel->size() + QSize(2 * frameWidth(), 2 * frameWidth());
  return QScrollArea::sizeHint();
}

// On failure the former image, title and path stay as they were. An empty name loads nothing,
// clears title and path and returns true.
bool GraphWindow::loadFile(const QString &fileName) {
  if (!fileName.isEmpty()) {
    // Only a regular file: a FIFO would block the shell, /dev/zero never end.
    QFile f(fileName);
    QImage image;
    if (openRegularForReading(f)) {
      QImageReader reader(&f, QFileInfo(fileName).suffix().toLatin1());
      // The content decides the format and the suffix is ignored, so a PNG named .jpg still loads.
      reader.setDecideFormatFromContent(true);
      image = reader.read();
    }
    // The image is null both when the file was not opened and when it could not be decoded.
    if (image.isNull()) {
      ui::warning(this, tr("Cannot load graph file %1!").arg(fileName));
      return false;
    }
    imageLabel->setPixmap(QPixmap::fromImage(image));
    scaleFactor = 1.0;
    printAct->setEnabled(true);
    fitToWindowAct->setEnabled(true);
    updateActions();
    if (!fitToWindowAct->isChecked()) imageLabel->adjustSize();
  }
  setWindowTitle(fileName);
  setCurrentFile(fileName);
  return true;
}

void GraphWindow::setCurrentFile(const QString &fileName) {
  // Kept in canonical form because the workspace compares it with canonical paths.
  file = QFileInfo(fileName).canonicalFilePath();
}

void GraphWindow::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) viewMenu->exec(event->globalPosition().toPoint());
}

void GraphWindow::print() {
  QPrintDialog dialog(&printer, this);
  if (UiSeam::current().exec(&dialog) != QDialog::Accepted) return;
  const QPixmap pixmap = imageLabel->pixmap();
  QPainter painter(&printer);
  QRect rect = painter.viewport();
  QSize size = pixmap.size();
  // The largest size that fits the page undistorted: 800 x 600 on a page of 700 x 1000 becomes 700
  // x 525.
  size.scale(rect.size(), Qt::KeepAspectRatio);
  painter.setViewport(rect.x(), rect.y(), size.width(), size.height());
  painter.setWindow(pixmap.rect());
  painter.drawPixmap(0, 0, pixmap);
}

// 1.25 and 0.8 are reciprocals, so one step in and one step out cancel.
void GraphWindow::zoomIn() { scaleImage(1.25); }

void GraphWindow::zoomOut() { scaleImage(0.8); }

void GraphWindow::normalSize() {
  imageLabel->adjustSize();
  scaleFactor = 1.0;
}

void GraphWindow::fitToWindow() {
  const bool fit = fitToWindowAct->isChecked();
  // Must come before normalSize(), or the scroll area would go on setting the label's size.
  setWidgetResizable(fit);
  if (!fit) normalSize();
  updateActions();
}

void GraphWindow::createActions() {
  printAct = new QAction(tr("&Print..."), this);
  printAct->setEnabled(false);
  connect(printAct, &QAction::triggered, this, &GraphWindow::print);

  exitAct = new QAction(tr("&Close"), this);
  connect(exitAct, &QAction::triggered, this, &QWidget::close);

  zoomInAct = new QAction(tr("Zoom &In (25%)"), this);
  zoomInAct->setEnabled(false);
  connect(zoomInAct, &QAction::triggered, this, &GraphWindow::zoomIn);

  zoomOutAct = new QAction(tr("Zoom &Out (25%)"), this);
  zoomOutAct->setEnabled(false);
  connect(zoomOutAct, &QAction::triggered, this, &GraphWindow::zoomOut);

  normalSizeAct = new QAction(tr("&Normal Size"), this);
  normalSizeAct->setEnabled(false);
  connect(normalSizeAct, &QAction::triggered, this, &GraphWindow::normalSize);

  fitToWindowAct = new QAction(tr("&Fit to Window"), this);
  fitToWindowAct->setEnabled(false);
  fitToWindowAct->setCheckable(true);
  connect(fitToWindowAct, &QAction::triggered, this, &GraphWindow::fitToWindow);
}

void GraphWindow::createMenus() {
  fileMenu = new QMenu(tr("&File"), this);
  fileMenu->addAction(printAct);
  fileMenu->addSeparator();
  fileMenu->addAction(exitAct);

  viewMenu = new QMenu(tr("&View"), this);
  viewMenu->addAction(zoomInAct);
  viewMenu->addAction(zoomOutAct);
  viewMenu->addAction(normalSizeAct);
  viewMenu->addSeparator();
  viewMenu->addAction(fitToWindowAct);
}

void GraphWindow::updateActions() {
  const bool fit = fitToWindowAct->isChecked();
  zoomInAct->setEnabled(!fit);
  zoomOutAct->setEnabled(!fit);
  normalSizeAct->setEnabled(!fit);
}

void GraphWindow::scaleImage(double factor) {
  scaleFactor *= factor;
  // Sizes are rounded from the natural size, not the current one, so rounding errors do not add up
  // over many steps.
  const QSize natural = imageLabel->pixmap().size();
  imageLabel->resize(int(std::floor(scaleFactor * natural.width() + 0.5)),
                     int(std::floor(scaleFactor * natural.height() + 0.5)));
  adjustScrollBar(horizontalScrollBar(), factor);
  adjustScrollBar(verticalScrollBar(), factor);
  // The limit is tested after the step, so the last step may pass it: seven steps in give about
  // 4.77, the eighth gives 5.96 and disables the action.
  zoomInAct->setEnabled(scaleFactor < 5.0);
  zoomOutAct->setEnabled(scaleFactor > 0.2);
}

void GraphWindow::adjustScrollBar(QScrollBar *scrollBar, double factor) {
  // Keeps the centre of the view in place: value 100 with page step 400 and factor 1.25 becomes
  // 125 + 50 = 175, moving the centre from 300 to 375.
  scrollBar->setValue(int(factor * scrollBar->value() + ((factor - 1) * scrollBar->pageStep() / 2)));
}
