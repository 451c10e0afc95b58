// Helpers that the shell's dialogs share: a modal table viewer of a text file
// and a file chooser that starts where the last choice was made.
#ifndef FENK_DIALOGHELPERS_H
#define FENK_DIALOGHELPERS_H

#include <QSize>
#include <QString>
#include <Qt>
#include <initializer_list>
#include <utility>

#include "DataLayout.h"

class QDialog;
class QFrame;
class QHBoxLayout;
class QLayout;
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

// Number fields as the engines read them: validated in the C locale with
// group separators refused, whatever the user's locale ("1,000" and "0,6"
// are refused, not read as 1 or 6). Decimal fields take plain notation only.
// Each validator belongs to its field.
QLineEdit *integerField(int bottom, int top, const QString &text = QString(), QWidget *parent = nullptr);
QLineEdit *decimalField(double bottom, double top, int decimals, QWidget *parent = nullptr);
// A field passes a dialog's validate() only when its validator rates it
// Acceptable; its value is then read in the C locale.
bool acceptableNumber(const QLineEdit *field);
qint64 fieldNumber(const QLineEdit *field);
double decimalValue(const QLineEdit *field);

// The fields of a data file's layout that the dialogs ask for; each dialog
// sets those it has and leaves the others null.
struct LayoutFields {
  const QLineEdit *individuals = nullptr;
  const QLineEdit *dummies = nullptr;
  const QLineEdit *ploidy = nullptr;
  const QLineEdit *loci = nullptr;
  const QLineEdit *quantitative = nullptr;
  const QLineEdit *qualitative = nullptr;
  const QLineEdit *missing = nullptr;
  const QLineEdit *extraRows = nullptr;
  const QLineEdit *extraColumns = nullptr;
};
// The fields of a genotype table without covariates (the tools' forms).
LayoutFields genotypeTableFields(const QLineEdit *individuals, const QLineEdit *dummies, const QLineEdit *ploidy,
                                 const QLineEdit *loci, const QLineEdit *extraRows, const QLineEdit *extraColumns);
// The message of the first given field that is not acceptable, in the order
// of the struct ("Invalid Number of Individuals", ...); empty when all are.
QString layoutFieldProblem(const LayoutFields &fields);
// The counts of the given (acceptable) fields; the others keep DataLayout's defaults.
fenk::DataLayout layoutFromFields(const LayoutFields &fields);

// True when the two paths name the same file (through links, "..", or the
// same inode); empty paths never match. Checked before a tool or an export
// writes, so that nothing writes over one of its inputs.
bool sameFile(const QString &a, const QString &b);
// True when `path` lies inside `folder` or below it, compared the same way
// (the file need not exist yet); an empty argument never matches.
bool insideFolder(const QString &path, const QString &folder);

// The wait cursor for the life of a long operation, restored on every path
// (or earlier with release(), before a box is shown).
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor() { release(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
  void release();

private:
  bool on_ = true;
};

// The dialogs' horizontal separator.
QFrame *sunkenLine(QWidget *parent);

// The dialogs' row of buttons: each centred between equal stretches.
QHBoxLayout *spacedButtonRow(std::initializer_list<QWidget *> buttons);
// The dialogs' layout: the form, a stretch, 5 pixels, then the button row.
void setFormLayout(QDialog *dialog, QLayout *form, std::initializer_list<QWidget *> buttons);

#endif
