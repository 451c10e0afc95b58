// Helpers that the shell's dialogs share: a modal table viewer of a text file
// and a file chooser that starts where the last choice was made.
#ifndef FENK_DIALOGHELPERS_H
#define FENK_DIALOGHELPERS_H

#include <QSize>
#include <QString>
#include <Qt>

class QDialog;
class QLineEdit;
class QWidget;

// Shows fileName in a modal viewer (a DataWindow with nothing coloured), or
// warns with missingMessage (parented on owner) when no such file exists.
void viewDataFile(QWidget *owner, const QString &fileName, const QString &title,
                  const QString &missingMessage, QWidget *viewerParent, Qt::WindowFlags flags,
                  const QSize &size = QSize());

enum class FileDialogKind { Open, Save };

// Puts the chosen path into target; when remember is true the chosen file's
// absolute directory becomes rememberedDir. Returns false when cancelled.
bool browseForFile(QWidget *owner, const QString &caption, FileDialogKind kind,
                   QString &rememberedDir, QLineEdit *target, bool remember = true);

#endif
