// Main window: the About box and the reference manual.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "aboutdialog.h"
#include "enginecommand.h"
#include "fenkgui.h"
#include "uiseam.h"

void FENKGUI::about() {
  auto *dialog = new AboutDialog(nullptr, Qt::WindowTitleHint);
  UiSeam::current().exec(dialog);
  delete dialog;
}

void FENKGUI::openReference() {
  // Beside the executable or installed with it, never in the current directory.
  const QString path = locateManual(QCoreApplication::applicationDirPath());
  const QString shown = QDir::toNativeSeparators(path);
  if (!QFileInfo(path).isFile()) {
    ui::warning(this, tr("Reference manual is missing!") + QLatin1Char('\n') +
                          tr("It belongs at %1").arg(shown));
    return;
  }
  // Without a desktop program for PDF files the desktop opens nothing and
  // says nothing; the user is told where the manual is instead.
  if (!UiSeam::current().openUrl(QUrl::fromLocalFile(path)))
    ui::warning(this, tr("The reference manual could not be opened: no program to show PDF files "
                         "was found.\nThe manual is %1").arg(shown));
}
