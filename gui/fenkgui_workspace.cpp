// Main window: the document windows of the workspace.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

#include "datawindow.h"
#include "fenkgui.h"
#include "graphwindow.h"
#include "textwindow.h"
#include "uiseam.h"

namespace {
// Files from this size on are indexed under a status message (bytes; a tenth
// of a second from the page cache, seconds from a disk).
constexpr qint64 kIndexingNoticeBytes = 128 << 20;

// Finds, opens and closes the document windows of the MDI area. A load first looks for a visible
// window of the wanted type that already holds the file and activates it. Otherwise it creates a
// window, wraps it in a sub-window, loads the file and shows it, or discards both if loading
// fails. Windows are matched by canonical path, which Qt returns empty for a file that does not
// exist.
QString canonical(const QString &fileName) { return QFileInfo(fileName).canonicalFilePath(); }

// The type W is part of the match, so one file can be open as text and as a graph at the same time
// without either being taken for the other. The first match in creation order wins.
template <class W>
W *findWindow(QMdiArea *workspace, const QString &fileName) {
  const QString path = canonical(fileName);
  // A window that holds no file has an empty path too, and without this test a missing file would
  // match it.
  if (path.isEmpty()) return nullptr;
  for (QMdiSubWindow *sub : workspace->subWindowList(QMdiArea::CreationOrder)) {
    // A closed sub-window is hidden at once but stays listed until its deferred deletion, so it
    // must not be found again.
    if (sub->isHidden()) continue;
    if (auto *w = qobject_cast<W *>(sub->widget()))
      if (w->currentFile() == path) return w;
  }
  return nullptr;
}

template <class W>
void closeWindows(QMdiArea *workspace, const QString &fileName) {
  // Compared as canonical paths, so a path through a link or ".." still matches.
  const QString path = canonical(fileName);
  if (path.isEmpty()) return;
  // The list is a copy, so closing a sub-window does not disturb the loop. It runs to the end
  // because several windows may match.
  for (QMdiSubWindow *sub : workspace->subWindowList(QMdiArea::CreationOrder)) {
    if (sub->isHidden()) continue;
    if (auto *w = qobject_cast<W *>(sub->widget()))
      if (w->currentFile() == path) sub->close();
  }
}
}  // namespace

// Maps a document widget back to the frame around it. The loaders pass only widgets that sit in
// the workspace, so they use the result without a null test.
QMdiSubWindow *FENKGUI::subWindowOf(QWidget *widget) const {
  for (QMdiSubWindow *sub : workspace->subWindowList())
    if (sub->widget() == widget) return sub;
  return nullptr;
}

void FENKGUI::addDocumentWindow(QWidget *window) {
  QMdiSubWindow *sub = workspace->addSubWindow(window);
  // The sub-window's own Close also answers Ctrl+F4; two actions on one key
  // make it ambiguous and neither runs. The Window menu's Close keeps it.
  const QKeySequence closeKey(tr("Ctrl+F4"));
  for (QAction *act : sub->systemMenu()->actions()) {
    // shortcuts() returns a copy, so the shortened list has to be set again. Other keys of the
    // same action are kept.
    QList<QKeySequence> keys = act->shortcuts();
    if (keys.removeAll(closeKey) > 0) act->setShortcuts(keys);
  }
}

TextWindow *FENKGUI::createTextWindow() {
  auto *w = new TextWindow;
  addDocumentWindow(w);
  return w;
}

GraphWindow *FENKGUI::createGraphWindow() {
  auto *w = new GraphWindow;
  addDocumentWindow(w);
  return w;
}

DataWindow *FENKGUI::createDataWindow(int EC, int ER, bool isRecessiveAllele, bool hasReferenceCol,
                                      int nQualVar, int nQuantVar, bool hasSpatialCoord) {
  auto *w = new DataWindow(nullptr, EC, ER, isRecessiveAllele, hasReferenceCol, nQualVar,
                           nQuantVar, hasSpatialCoord);
  addDocumentWindow(w);
  return w;
}

TextWindow *FENKGUI::findTextWindow(const QString &fileName) {
  return findWindow<TextWindow>(workspace, fileName);
}

GraphWindow *FENKGUI::findGraphWindow(const QString &fileName) {
  return findWindow<GraphWindow>(workspace, fileName);
}

DataWindow *FENKGUI::findDataWindow(const QString &fileName) {
  return findWindow<DataWindow>(workspace, fileName);
}

namespace {
// Loads before showing, so a file that fails never appears on screen. The sub-window must be the
// one that holds the fresh document.
template <class W>
bool openIn(QMdiArea *workspace, QStatusBar *status, W *fresh, QMdiSubWindow *sub,
            const QString &fileName) {
  if (fresh->loadFile(fileName)) {
    sub->showMaximized();
    status->showMessage(QObject::tr("%1 Loaded").arg(fileName), 2000);
    return true;
  }
  // Taking the sub-window out of the area leaves it to this function to delete. The document is
  // its child and goes with it, so callers must not use their pointer after false.
  workspace->removeSubWindow(sub);
  delete sub;  // never shown: discard it with its document window
  return false;
}
}  // namespace

void FENKGUI::loadText(const QString &fileName) {
  // openText() hands on the dialog's answer unchecked, so an empty name has to end here.
  if (fileName.isEmpty()) return;
  if (TextWindow *existing = findTextWindow(fileName)) {
    workspace->setActiveSubWindow(subWindowOf(existing));
    return;
  }
  TextWindow *w = createTextWindow();
  openIn(workspace, statusBar(), w, subWindowOf(w), fileName);
}

void FENKGUI::loadGraph(const QString &fileName) {
  if (fileName.isEmpty()) return;
  if (GraphWindow *existing = findGraphWindow(fileName)) {
    workspace->setActiveSubWindow(subWindowOf(existing));
    return;
  }
  GraphWindow *w = createGraphWindow();
  openIn(workspace, statusBar(), w, subWindowOf(w), fileName);
}

// Returns true also when the file is already open. The layout arguments are then ignored and the
// existing window keeps the layout it was created with.
bool FENKGUI::loadData(const QString &fileName, int EC, int ER, bool isRecessiveAllele,
                       bool hasReferenceCol, int nQualVar, int nQuantVar, bool hasSpatialCoord) {
  if (fileName.isEmpty()) return false;
  if (DataWindow *existing = findDataWindow(fileName)) {
    workspace->setActiveSubWindow(subWindowOf(existing));
    return true;
  }
  DataWindow *w = createDataWindow(EC, ER, isRecessiveAllele, hasReferenceCol, nQualVar,
                                   nQuantVar, hasSpatialCoord);
  // Indexing a file of gigabytes takes seconds: say so before the wait.
  const bool large = QFileInfo(fileName).size() >= kIndexingNoticeBytes;
  // The load runs before control returns to the event loop, so the message is painted at once with
  // repaint(). A file of exactly 134217728 bytes already counts as large.
  if (large) {
    statusBar()->showMessage(tr("Indexing %1...").arg(fileName));
    statusBar()->repaint();
  }
  const bool loaded = openIn(workspace, statusBar(), w, subWindowOf(w), fileName);
  // On success openIn() has replaced the message with its own; on failure nothing else would
  // remove it.
  if (large && !loaded) statusBar()->clearMessage();
  return loaded;
}

void FENKGUI::closeText(const QString &fileName) { closeWindows<TextWindow>(workspace, fileName); }

void FENKGUI::closeGraph(const QString &fileName) { closeWindows<GraphWindow>(workspace, fileName); }

void FENKGUI::closeData(const QString &fileName) { closeWindows<DataWindow>(workspace, fileName); }

void FENKGUI::openText() {
  const QString name =
      UiSeam::current().openFileName(this, tr("Open Textual Results"), QString(), QString());
  loadText(name);
}

void FENKGUI::openGraph() {
  const QString name = UiSeam::current().openFileName(
      this, tr("Open Graphical Results"), QDir::currentPath(),
      tr("Images (*.bmp *.gif *.jpg *.png *.pbm *.pgm *.ppm *.xbm *.xpm);;All Files (*.*)"));
  loadGraph(name);
}

void FENKGUI::openData() {
  const QString name = UiSeam::current().openFileName(this, tr("Open Data"), QString(), QString());
  // The dialog yields only a name, so the layout is passed as zeros and false.
  loadData(name, 0, 0, false, false, 0, 0, false);
}
