/*
 * Edits the neighbour lists of N individuals in three stages: moves pending in the list widgets,
 * the applied system in vvnNS, and the files on disk. The caller sets N, n and c, then show()
 * loads the file and fills the lists for one individual. The arrow slots only move labels between
 * widgets; applyClicked() carries them into vvnNS, and okClicked() writes the result through
 * saveEdits() if it differs from the loaded copy. nOld names the individual the widgets belong to,
 * so it has to change together with their contents.
 */
#include "modifynsdialog.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <stdexcept>

#include "Voronoi.h"
#include "dialoghelpers.h"
#include "uiseam.h"
#include "voronoicall.h"

using fenkvoronoi::CVoronoi;

namespace {
std::string fsPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The layout makes the label and the widget children of the box, and the box gets its own parent
// when the dialog's layout takes it in.
QWidget *titled(const QString &title, QWidget *widget) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(title));
  layout->addWidget(widget);
  return box;
}

QWidget *arrows(QPushButton *right, QPushButton *left) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->addStretch();
  layout->addWidget(right);
  layout->addWidget(left);
  layout->addStretch();
  return box;
}
}  // namespace

ModifyNSDialog::ModifyNSDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Modify Neighborhood System"));
  caiComboBox = new QComboBox;
  nListWidget = new QListWidget;
  rListWidget = new QListWidget;
  cListWidget = new QListWidget;
  aListWidget = new QListWidget;
  for (QListWidget *list : {nListWidget, rListWidget, cListWidget, aListWidget})
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  n2rPushButton = new QPushButton(tr("->"));
  r2nPushButton = new QPushButton(tr("<-"));
  c2aPushButton = new QPushButton(tr("->"));
  a2cPushButton = new QPushButton(tr("<-"));
  // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter on a
  // focused arrow would click it and move entries.
  for (QPushButton *b : {n2rPushButton, r2nPushButton, c2aPushButton, a2cPushButton})
    b->setAutoDefault(false);
  okPushButton = new QPushButton(tr("OK"));
  applyPushButton = new QPushButton(tr("Apply"));
  cancelPushButton = new QPushButton(tr("Cancel"));
  // Enter presses OK only: a focused Apply or Cancel is not an auto-default
  // button, so Enter on it never drops the applied edits.
  okPushButton->setDefault(true);
  applyPushButton->setAutoDefault(false);
  cancelPushButton->setAutoDefault(false);

  auto *grid = new QGridLayout;
  grid->addWidget(titled(tr("Choose An Individual:"), caiComboBox), 0, 0);
  grid->addWidget(titled(tr("Neighbors:"), nListWidget), 1, 0);
  grid->addWidget(arrows(n2rPushButton, r2nPushButton), 1, 1);
  grid->addWidget(titled(tr("Removal List:"), rListWidget), 1, 2);
  grid->addWidget(titled(tr("Candidates:"), cListWidget), 1, 3);
  grid->addWidget(arrows(c2aPushButton, a2cPushButton), 1, 4);
  grid->addWidget(titled(tr("Addition List:"), aListWidget), 1, 5);

  setFormLayout(this, grid, {okPushButton, applyPushButton, cancelPushButton});

  // activated comes from the user's choice and not from filling the box in show(), which therefore
  // calls itemActivated() itself. It also comes when the same entry is chosen again, which the
  // slot has to ignore.
  connect(caiComboBox, qOverload<int>(&QComboBox::activated), this, &ModifyNSDialog::itemActivated);
  connect(n2rPushButton, &QPushButton::clicked, this, &ModifyNSDialog::n2rClicked);
  connect(r2nPushButton, &QPushButton::clicked, this, &ModifyNSDialog::r2nClicked);
  connect(c2aPushButton, &QPushButton::clicked, this, &ModifyNSDialog::c2aClicked);
  connect(a2cPushButton, &QPushButton::clicked, this, &ModifyNSDialog::a2cClicked);
  connect(okPushButton, &QPushButton::clicked, this, &ModifyNSDialog::okClicked);
  connect(applyPushButton, &QPushButton::clicked, this, &ModifyNSDialog::applyClicked);
  connect(cancelPushButton, &QPushButton::clicked, this, &ModifyNSDialog::cancelClicked);
}

ModifyNSDialog::~ModifyNSDialog() = default;

// Shows the 0-based index as a 1-based number padded with zeros to the width of N: with N = 120,
// index 6 becomes 007. The equal width makes the lists' text sorting agree with numeric order,
// since unpadded 10 would come before 9. applyClicked() reverses this by reading the number and
// subtracting 1.
QString ModifyNSDialog::label(int index) const {
  return QString::number(index + 1).rightJustified(numDigits, QLatin1Char('0'));
}

bool ModifyNSDialog::show() {
  caiComboBox->clear();
  for (QListWidget *list : {nListWidget, rListWidget, cListWidget, aListWidget}) list->clear();
  numDigits = int(QString::number(qMax(N, 1)).size());  // the decimal digits of N
  errorText.clear();
  bool valid = false;
  // A vector reports a failed allocation as bad_alloc but a size beyond its maximum as
  // length_error, so both are caught and told to the user as a lack of memory.
  try {
    valid = loadFile();
  } catch (const std::bad_alloc &) {
    errorText = tr("Not enough memory to load the Voronoi file %1").arg(c);
  } catch (const std::length_error &) {
    errorText = tr("Not enough memory to load the Voronoi file %1").arg(c);
  }
  // A refused load may have filled some of the vectors. Emptying them and setting nOld to -1
  // leaves the slots nothing to index: itemActivated() and applyClicked() then return at their
  // range checks.
  if (!valid) {
    vptC.clear();
    vbKeep.clear();
    vdDataMinMax.clear();
    vdDataScale.clear();
    veVoronoi.clear();
    vvnNS.clear();
    vvnNSOriginal.clear();
    nOld = -1;
    return false;
  }
  for (int i = 0; i < N; ++i) caiComboBox->addItem(label(i));
  // The reference for okClicked(), which writes the files only if vvnNS has come to differ from
  // it.
  vvnNSOriginal = vvnNS;
  // No individual is shown yet. A value left from an earlier show() could equal the new index, and
  // itemActivated() would then return without filling the lists.
  nOld = -1;
  // The lists of the individual the combo box shows: empty lists beside it
  // would read as an individual without neighbours.
  itemActivated(caiComboBox->currentIndex());
  updateButtons();
  QDialog::show();
  return true;
}

bool ModifyNSDialog::loadFile() {
  vptC.clear();
  vbKeep.clear();
  vdDataMinMax.clear();
  vdDataScale.clear();
  veVoronoi.clear();
  vvnNS.clear();
  std::string error;
  if (!voronoiCall(
           [&](std::string *m) {
             return CVoronoi::LoadVoronoi(vptC, vbKeep, vdDataMinMax, vdDataScale, veVoronoi, vvnNS, fsPath(c), m);
           },
           &error, "The Voronoi file could not be read")) {
    errorText = QString::fromStdString(error);
    return false;
  }
  // Every edit indexes lists by individual: refuse a file that does not hold
  // exactly one list per individual with indices of individuals only.
  bool valid = N > 0 && vvnNS.size() == size_t(N);
  // Stops at the first list with a bad index. With N = 5 the indices 0 to 4 pass, while -1 or 5
  // refuses the file.
  for (size_t i = 0; valid && i < vvnNS.size(); ++i)
    for (int k : vvnNS[i])
      if (k < 0 || k >= N) valid = false;
  if (!valid)
    errorText = tr("The Voronoi file %1 does not hold one neighbor list for each of the %2 individuals")
                    .arg(c)
                    .arg(N);
  return valid;
}

void ModifyNSDialog::itemActivated(int nNew) {
  // Choosing the shown individual again must not rebuild the lists, as that would throw away its
  // pending moves.
  if (nNew == nOld || nNew < 0 || nNew >= int(vvnNS.size())) return;
  // Entries in the removal or addition list belong to the previous individual. nOld still names it
  // here, so applyClicked() changes the right lists. On No, the pending moves are dropped when the
  // widgets are cleared below, and vvnNS stays as it was.
  if (rListWidget->count() > 0 || aListWidget->count() > 0) {
    if (ui::question(this, tr("Neighborhood system changed!\nDo you want to apply your changes?")))
      applyClicked();
  }
  nListWidget->clear();
  for (int k : vvnNS[nNew]) nListWidget->addItem(label(k));
  nListWidget->sortItems(Qt::AscendingOrder);

  rListWidget->clear();
  cListWidget->clear();
  // Marks the neighbours and the individual itself, so that the candidates are found in one pass.
  // With N = 5, nNew = 1 and neighbours 0 and 3, the marks fall on 0, 1 and 3, and the candidates
  // are indices 2 and 4, shown as 3 and 5. loadFile() has checked the index range that this relies
  // on.
  std::vector<bool> excluded(size_t(N), false);
  for (int k : vvnNS[nNew]) excluded[size_t(k)] = true;
  excluded[size_t(nNew)] = true;
  for (int i = 0; i < N; ++i)
    if (!excluded[size_t(i)]) cListWidget->addItem(label(i));
  cListWidget->sortItems(Qt::AscendingOrder);

  aListWidget->clear();
  nOld = nNew;
  updateButtons();
}

void ModifyNSDialog::moveSelected(QListWidget *source, QListWidget *target) {
  const QList<QListWidgetItem *> selected = source->selectedItems();
  // takeItem() gives up ownership and addItem() passes it to the target, so the same item object
  // moves and none is copied or leaked. The row is looked up for each item because every removal
  // shifts the rows after it.
  for (QListWidgetItem *item : selected) target->addItem(source->takeItem(source->row(item)));
  source->sortItems(Qt::AscendingOrder);
  target->sortItems(Qt::AscendingOrder);
}

void ModifyNSDialog::n2rClicked() {
  moveSelected(nListWidget, rListWidget);
  updateButtons();
}

void ModifyNSDialog::r2nClicked() {
  moveSelected(rListWidget, nListWidget);
  updateButtons();
}

void ModifyNSDialog::c2aClicked() {
  moveSelected(cListWidget, aListWidget);
  updateButtons();
}

void ModifyNSDialog::a2cClicked() {
  moveSelected(aListWidget, cListWidget);
  updateButtons();
}

// Carries the pending moves into vvnNS, for both partners of each pair, and empties the two
// pending lists. Nothing is written to disk here. It runs from the Apply button, from OK, and when
// the user agrees while switching individuals.
void ModifyNSDialog::applyClicked() {
  const int i = nOld;
  if (i < 0 || i >= int(vvnNS.size())) return;
  auto removeAll = [](std::vector<int> &list, int value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
  };
  // Taking row 0 until the list is empty avoids tracking shifting rows. For i = 2 and the label 5,
  // k is 4: index 4 leaves list 2 and index 2 leaves list 4. The item returns to the candidates,
  // so it can be added again.
  while (rListWidget->count() > 0) {
    QListWidgetItem *item = rListWidget->takeItem(0);
    const int k = item->text().toInt() - 1;
    cListWidget->addItem(item);
    if (k < 0 || k >= int(vvnNS.size())) continue;
    removeAll(vvnNS[size_t(i)], k);
    removeAll(vvnNS[size_t(k)], i);
  }
  cListWidget->sortItems(Qt::AscendingOrder);
  while (aListWidget->count() > 0) {
    QListWidgetItem *item = aListWidget->takeItem(0);
    const int k = item->text().toInt() - 1;
    nListWidget->addItem(item);
    if (k < 0 || k >= int(vvnNS.size())) continue;
    vvnNS[size_t(i)].push_back(k);
    vvnNS[size_t(k)].push_back(i);
  }
  nListWidget->sortItems(Qt::AscendingOrder);
  // Apply disables itself; Qt would pass its focus on to Cancel. The focus
  // goes to OK instead, so that the next Enter keeps what was applied.
  const bool applyHadFocus = focusWidget() == applyPushButton;
  updateButtons();
  if (applyHadFocus) okPushButton->setFocus(Qt::OtherFocusReason);
}

void ModifyNSDialog::okClicked() {
  // OK includes moves that were not applied yet, so the comparison below sees them.
  if (rListWidget->count() > 0 || aListWidget->count() > 0) applyClicked();
  // The comparison heeds order: removing 3 from {1, 3, 5} and adding it again gives {1, 5, 3},
  // which counts as a change and is saved.
  if (vvnNS != vvnNSOriginal) {
    std::string error;
    bool saved = false;
    try {
      saved = saveEdits(&error);
    } catch (const std::bad_alloc &) {
      error = "Not enough memory to save the neighborhood system";
    } catch (const std::length_error &) {
      error = "Not enough memory to save the neighborhood system";
    }
    if (!saved) {
      errorText = QString::fromStdString(error);
      ui::warning(this, tr("Cannot save the neighborhood system:\n%1\n\nYour changes are kept in the editor.")
                            .arg(errorText));
      emit saveFailed(errorText);
      // Returning before close() keeps the dialog open with vvnNS unchanged, so the next OK tries
      // the save again.
      return;
    }
    errorText.clear();
  }
  // closeEvent() emits finished() during this call, so listeners get finished() before modified().
  // The loaded copy is not updated by a save, which is why the test below still tells whether
  // anything changed.
  close();
  if (vvnNS != vvnNSOriginal) emit modified();
}

bool ModifyNSDialog::saveEdits(std::string *error) {
  // Both files are written beside their targets and replace them together, so
  // a failure leaves the old picture and Voronoi file as they were.
  FileSet files;
  const std::string nPart = fsPath(files.add(n));
  const std::string cPart = fsPath(files.add(c));
  // The steps run in order and the first failure skips the rest, so commit() is reached only when
  // both the picture and the Voronoi file have been written.
  const bool saved =
      voronoiCall(
          [&](std::string *m) { return CVoronoi::DrawNeighborhoodSystem(vptC, vdDataScale, vvnNS, true, nPart, m); },
          error, "The neighborhood system could not be drawn") &&
      voronoiCall(
          [&](std::string *m) {
            return CVoronoi::SaveVoronoi(vptC, vbKeep, vdDataMinMax, vdDataScale, veVoronoi, vvnNS, cPart, m);
          },
          error, "The Voronoi file could not be written") &&
      files.commit(error);
  if (!saved) *error = files.named(*error);
  return saved;
}

// Edits already applied stay in vvnNS but reach no file, and the next show() loads the system
// afresh.
void ModifyNSDialog::cancelClicked() { close(); }

void ModifyNSDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) close();
  // Every other key is swallowed: Return in a list must not press OK.
}

void ModifyNSDialog::closeEvent(QCloseEvent *event) {
  event->accept();
  // Cancel, Escape, a successful OK and the window's own close button all pass through here, so
  // finished() needs no separate emit in their handlers.
  emit finished();
}

// To be called after any change to the lists. The arrows depend on whether their source list has
// entries, not on a selection, and Apply is enabled while a move is pending.
void ModifyNSDialog::updateButtons() {
  n2rPushButton->setEnabled(nListWidget->count() > 0);
  r2nPushButton->setEnabled(rListWidget->count() > 0);
  c2aPushButton->setEnabled(cListWidget->count() > 0);
  a2cPushButton->setEnabled(aListWidget->count() > 0);
  applyPushButton->setEnabled(rListWidget->count() > 0 || aListWidget->count() > 0);
}
