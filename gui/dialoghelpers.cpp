#include "dialoghelpers.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>

#include "datawindow.h"
#include "uiseam.h"

void viewDataFile(QWidget *owner, const QString &fileName, const QString &title,
                  const QString &missingMessage, QWidget *viewerParent, Qt::WindowFlags flags,
                  const QSize &size) {
  if (!QFileInfo::exists(fileName)) {
    ui::warning(owner, missingMessage);
    return;
  }
  auto *viewer = new QDialog(viewerParent, flags);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle(title);
  auto *table = new DataWindow(nullptr, 0, 0, false, false, 0, 0, false);
  table->setAttribute(Qt::WA_DeleteOnClose, false);  // owned by the viewer
  auto *layout = new QHBoxLayout;
  layout->addWidget(table);
  viewer->setLayout(layout);
  if (size.isValid()) viewer->resize(size);
  // exec() deletes a delete-on-close dialog itself when it returns: close
  // (and so delete) the viewer only while it still exists.
  QPointer<QDialog> guard(viewer);
  if (table->loadFile(fileName)) UiSeam::current().exec(viewer);
  if (guard) guard->close();
}

bool browseForFile(QWidget *owner, const QString &caption, FileDialogKind kind,
                   QString &rememberedDir, QLineEdit *target, bool remember) {
  const QString start = rememberedDir.isEmpty() ? QDir::currentPath() : rememberedDir;
  const QString name = kind == FileDialogKind::Open
                           ? UiSeam::current().openFileName(owner, caption, start, QString())
                           : UiSeam::current().saveFileName(owner, caption, start, QString());
  if (name.isEmpty()) return false;
  target->setText(name);
  if (remember) rememberedDir = QFileInfo(name).absolutePath();
  return true;
}
