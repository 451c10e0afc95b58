/*
 * Builds the widgets, number fields and path checks that dialogs have in common. A number takes
 * three steps: integerField() or decimalField() attaches a validator, acceptableNumber() or
 * layoutFieldProblem() asks it for a verdict, and only then do fieldNumber(), decimalValue() or
 * layoutFromFields() read the text, since reading reports no error. insideFolder() compares
 * resolved paths, not the text as typed. Widgets made here go to Qt parents or layouts, which see
 * to their deletion.
 */
#include "dialoghelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLocale>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <filesystem>
#include <iterator>

#include "ToolPaths.h"
#include "datawindow.h"
#include "uiseam.h"

using fenk::DataLayout;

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
  auto *table = new DataWindow(nullptr, DataLayout());  // nothing coloured
  table->setAttribute(Qt::WA_DeleteOnClose, false);  // owned by the viewer
  auto *layout = new QHBoxLayout;
  layout->addWidget(table);
  viewer->setLayout(layout);
  if (size.isValid()) viewer->resize(size);
  // exec() deletes a delete-on-close dialog itself when it returns: close
  // (and so delete) the viewer only while it still exists.
  QPointer<QDialog> guard(viewer);
  // A file that exists but cannot be loaded has already been reported by loadFile(); the dialog is
  // then never run, and the next line disposes of it.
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

// There is one stretch more than there are buttons: two buttons take three, so the spare width
// falls equally before, between and after them.
QHBoxLayout *spacedButtonRow(std::initializer_list<QWidget *> buttons) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  for (QWidget *button : buttons) {
    row->addWidget(button);
    row->addStretch();
  }
  return row;
}

bool sameFile(const QString &a, const QString &b) {
  return fenktools::SameFile(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString());
}

bool insideFolder(const QString &path, const QString &folder) {
  namespace fs = std::filesystem;
  if (path.isEmpty() || folder.isEmpty()) return false;
  std::error_code ec;
  // weakly_canonical() resolves links and ".." in the part of the path that exists and tidies the
  // rest, so a file not yet written can be tested.
  const fs::path p = fs::weakly_canonical(fs::absolute(QFile::encodeName(path).toStdString(), ec), ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(fs::absolute(QFile::encodeName(folder).toStdString(), ec), ec);
  if (ec) return false;
  // Whole components: "run1" does not hold "run10/x".
  auto pi = p.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
    if (di->empty() && std::next(di) == d.end()) break;  // a trailing "/"
    if (pi == p.end() || *pi != *di) return false;
  }
  // Something must be left of the path after the folder's components: /a/run1/x against /a/run1
  // leaves x and gives true, while /a/run1 against itself leaves nothing and gives false.
  return pi != p.end();
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Qt stacks override cursors, so each one set needs exactly one restore; on_ makes a second call,
// such as the destructor's after an early release, do nothing.
void WaitCursor::release() {
  if (on_) QApplication::restoreOverrideCursor();
  on_ = false;
}

QFrame *sunkenLine(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void setFormLayout(QDialog *dialog, QLayout *form, std::initializer_list<QWidget *> buttons) {
  auto *layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addStretch();
  layout->addSpacing(5);
  layout->addLayout(spacedButtonRow(buttons));
}

namespace {
// The plain C locale still accepts commas as group separators on input, so their refusal has to be
// set explicitly.
QLocale engineLocale() {
  QLocale c(QLocale::C);
  c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
  return c;
}
}  // namespace

QLineEdit *integerField(int bottom, int top, const QString &text, QWidget *parent) {
  auto *edit = new QLineEdit(text, parent);
  auto *validator = new QIntValidator(bottom, top, edit);
  validator->setLocale(engineLocale());
  edit->setValidator(validator);
  return edit;
}

QLineEdit *decimalField(double bottom, double top, int decimals, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  // decimals caps the digits after the point: with 2, 0.25 can be accepted and 0.125 cannot.
  auto *validator = new QDoubleValidator(bottom, top, decimals, edit);
  validator->setNotation(QDoubleValidator::StandardNotation);
  validator->setLocale(engineLocale());
  edit->setValidator(validator);
  return edit;
}

// Unfinished text rates Intermediate, which the line edit lets stand: an empty field, or 5 where
// the least value is 10. Neither passes here, nor does a field without a validator.
bool acceptableNumber(const QLineEdit *field) {
  QString text = field->text();
  int pos = 0;
  const QValidator *v = field->validator();
  return v && v->validate(text, pos) == QValidator::Acceptable;
}

// Text that does not parse gives 0, just as a typed 0 does, so the field must have passed
// acceptableNumber() first.
qint64 fieldNumber(const QLineEdit *field) { return QLocale::c().toLongLong(field->text()); }

double decimalValue(const QLineEdit *field) { return QLocale::c().toDouble(field->text()); }

LayoutFields genotypeTableFields(const QLineEdit *individuals, const QLineEdit *dummies, const QLineEdit *ploidy,
                                 const QLineEdit *loci, const QLineEdit *extraRows, const QLineEdit *extraColumns) {
  LayoutFields fields;
  fields.individuals = individuals;
  fields.dummies = dummies;
  fields.ploidy = ploidy;
  fields.loci = loci;
  fields.extraRows = extraRows;
  fields.extraColumns = extraColumns;
  return fields;
}

QString layoutFieldProblem(const LayoutFields &f) {
  auto tr = [](const char *text) { return QCoreApplication::translate("LayoutFields", text); };
  const std::pair<const QLineEdit *, const char *> checks[] = {
      {f.individuals, "Invalid Number of Individuals"},
      {f.dummies, "Invalid Number of Dummy Individuals"},
      {f.ploidy, "Invalid Ploidy"},
      {f.loci, "Invalid Number of Loci"},
      {f.quantitative, "Invalid Number of Quantitative Variables"},
      {f.qualitative, "Invalid Number of Qualitative Variables"},
      {f.missing, "Please use a negative integer to represent missing data."},
      {f.extraRows, "Invalid Number of Extra Rows"},
      {f.extraColumns, "Invalid Number of Extra Columns"}};
  for (const auto &[field, message] : checks)
    if (field && !acceptableNumber(field)) return tr(message);
  return QString();
}

DataLayout layoutFromFields(const LayoutFields &f) {
  DataLayout l;
  // A null field leaves its count untouched, so a form from genotypeTableFields(), which sets no
  // covariates and no missing value, keeps the defaults for those.
  auto take = [](const QLineEdit *field, long long &count) {
    if (field) count = fieldNumber(field);
  };
  take(f.individuals, l.individuals);
  take(f.dummies, l.dummies);
  take(f.ploidy, l.ploidy);
  take(f.loci, l.loci);
  take(f.quantitative, l.quantitative);
  take(f.qualitative, l.qualitative);
  take(f.extraRows, l.extraRows);
  take(f.extraColumns, l.extraColumns);
  if (f.missing) l.missingValue = int(fieldNumber(f.missing));
  return l;
}
