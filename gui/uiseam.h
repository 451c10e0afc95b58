// The one door through which the shell talks to the user outside its own
// windows: message boxes, file dialogs, modal dialogs and the desktop.
// Tests install a scripted replacement so that nothing ever blocks.
#ifndef FENK_UISEAM_H
#define FENK_UISEAM_H

#include <QString>

class QWidget;
class QDialog;
class QUrl;

class UiSeam {
public:
  enum Kind { Warning, Information, Question };

  virtual ~UiSeam();

  // A modal box titled "FENK GUI". Warning and Information have an OK button
  // and return true; Question has Yes and No (No the default) and returns
  // true only for Yes.
  virtual bool message(QWidget *parent, Kind kind, const QString &text);
  // Non-native file dialogs; an empty result means the user cancelled.
  virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter);
  virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter);
  virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir);
  // Runs a dialog modally and returns its result code.
  virtual int exec(QDialog *dialog);
  // Hands a URL to the desktop's default application.
  virtual bool openUrl(const QUrl &url);

  static UiSeam &current();
  // Installs a replacement (not owned); nullptr restores the real one.
  static void install(UiSeam *seam);
};

namespace ui {
void warning(QWidget *parent, const QString &text);
void information(QWidget *parent, const QString &text);
bool question(QWidget *parent, const QString &text);
QString appTitle();  // tr("FENK GUI")
}  // namespace ui

#endif
