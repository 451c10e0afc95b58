/*
 * Turns the shell's requests for message boxes, file dialogs, modal dialogs and URLs into Qt
 * calls, behind virtual methods that a replacement can override. The free functions in ui fetch
 * the active seam anew on each call, so an install takes effect from the next request on. One
 * process-wide pointer selects the seam, and null stands for the built-in one.
 */
#include "uiseam.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
UiSeam realSeam;
// Not owned: an installed seam must stay alive until another install() call takes its place,
// because current() dereferences this pointer.
UiSeam *installed = nullptr;
}  // namespace

UiSeam::~UiSeam() = default;

bool UiSeam::message(QWidget *parent, Kind kind, const QString &text) {
  const QString title = ui::appTitle();
  switch (kind) {
    case Warning:
      QMessageBox::warning(parent, title, text, QMessageBox::Ok);
      return true;
    case Information:
      QMessageBox::information(parent, title, text, QMessageBox::Ok);
      return true;
    case Question:
      // The comparison with Yes makes any other way of leaving the box, such as Escape, count as a
      // refusal.
      return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
  }
  // Reached only by a value outside the enum, since each of the three kinds returns inside the
  // switch.
  return false;
}

QString UiSeam::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr,
                                      QFileDialog::DontUseNativeDialog);
}

QString UiSeam::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                      QFileDialog::DontUseNativeDialog);
}

QString UiSeam::existingDirectory(QWidget *parent, const QString &caption, const QString &dir) {
  return QFileDialog::getExistingDirectory(
      parent, caption, dir, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

int UiSeam::exec(QDialog *dialog) { return dialog->exec(); }

bool UiSeam::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

UiSeam &UiSeam::current() { return installed ? *installed : realSeam; }

void UiSeam::install(UiSeam *seam) { installed = seam; }

namespace ui {
// A free function has no tr(), so the translation context is given by hand.
QString appTitle() { return QCoreApplication::translate("FENKGUI", "FENK GUI"); }
void warning(QWidget *parent, const QString &text) {
  UiSeam::current().message(parent, UiSeam::Warning, text);
}
void information(QWidget *parent, const QString &text) {
  UiSeam::current().message(parent, UiSeam::Information, text);
}
bool question(QWidget *parent, const QString &text) {
  return UiSeam::current().message(parent, UiSeam::Question, text);
}
}  // namespace ui
