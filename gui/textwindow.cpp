/*
 * Shows a text file in a read-only window without line wrapping. loadFile fills the document
 * first, then sets the title and the path that currentFile reports; if the file cannot be opened
 * it warns, returns false and leaves all three as they were.
 */
#include "textwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTextDocument>
#include <QTextStream>

#include "regularopen.h"
#include "uiseam.h"

TextWindow::TextWindow(QWidget *parent) : QTextEdit(parent) {
  // Closing the window deletes the object, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(QIcon(QStringLiteral(":/images/filetext.png")));
  setReadOnly(true);
  setCurrentFont(QFont(QStringLiteral("Courier"), 10, QFont::Bold, false));
  setLineWrapMode(QTextEdit::NoWrap);
}

TextWindow::~TextWindow() = default;

QSize TextWindow::sizeHint() const {
  // The document's size leaves out the frame, which is added for both sides: a text 300 pixels
  // wide in a frame of 1 asks for 302.
  const QSize text = document()->size().toSize();
  const int frame = 2 * frameWidth();
  return QSize(text.width() + frame, text.height() + frame);
}

bool TextWindow::loadFile(const QString &fileName) {
  QFile f(fileName);
  // Only a regular file: a FIFO would block the shell, /dev/zero never end.
  if (!openRegularForReading(f, nullptr, QIODevice::ReadOnly | QIODevice::Text)) {
    ui::warning(this, tr("Cannot load text file %1!").arg(fileName));
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QTextStream in(&f);
  setPlainText(in.readAll());
  QApplication::restoreOverrideCursor();
  setWindowTitle(fileName);
  setCurrentFile(fileName);
  return true;
}

void TextWindow::setCurrentFile(const QString &fileName) {
  // Links and relative parts are resolved, so two spellings of one file give the same path; a file
  // that does not exist gives an empty one.
  file = QFileInfo(fileName).canonicalFilePath();
}
