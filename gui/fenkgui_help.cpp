// Main window: the About box and the reference manual.
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include "aboutdialog.h"
#include "fenkgui.h"
#include "uiseam.h"

void FENKGUI::about() {
  auto *dialog = new AboutDialog(nullptr, Qt::WindowTitleHint);
  UiSeam::current().exec(dialog);
  delete dialog;
}

void FENKGUI::openReference() {
  // Beside the executable, not in the current directory.
  const QString path = QCoreApplication::applicationDirPath() + tr("/manual.pdf");
  if (QFileInfo::exists(path))
    UiSeam::current().openUrl(QUrl::fromLocalFile(path));
  else
    ui::warning(this, tr("Reference manual is missing!"));
}
