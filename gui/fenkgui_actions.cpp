// Main window: actions, menus, tool bars and the enabling rule.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QToolBar>

#include "datawindow.h"
#include "fenkgui.h"
#include "graphwindow.h"
#include "menurule.h"
#include "runs/runbatch.h"
#include "textwindow.h"
#include "tools/tooltask.h"

using fenkshell::MenuEnables;
using fenkshell::MenuState;
using fenkshell::menuEnables;

namespace {
// Tries the three document classes in turn; qobject_cast gives null for a widget of another class
// and for a null pointer, so both end in the empty string. A new kind of document window needs its
// own line here, or its entry in the Window menu has a number and no name.
QString documentName(QWidget *w) {
  if (auto *d = qobject_cast<DataWindow *>(w)) return d->currentFile();
  if (auto *g = qobject_cast<GraphWindow *>(w)) return g->currentFile();
  if (auto *t = qobject_cast<TextWindow *>(w)) return t->currentFile();
  return QString();
}
}  // namespace

// Fills the action pointers that the header leaves uninitialised, so it has to run before
// createMenus, createToolBars and updateMenus, which all dereference them. The workspace must
// exist already, because several window actions connect straight to its slots. The actions are
// children of the main window, which therefore deletes them, whatever menus or tool bars they are
// later put in.
void FENKGUI::createActions() {
  const QString app = tr("FENK GUI");
  // Takes the member pointer by reference, stores the new action in it and returns the same
  // action, so that one connect() call can create and wire it. An empty icon picks the constructor
  // without an icon, and an empty shortcut leaves the action without one. The status tip appears
  // in the status bar while the user points at the action.
  auto make = [this](QAction *&act, const char *objectName, const QString &text,
                     const QString &icon, const QString &shortcut, const QString &tip) {
    act = icon.isEmpty() ? new QAction(text, this) : new QAction(QIcon(icon), text, this);
    act->setObjectName(QString::fromLatin1(objectName));
    if (!shortcut.isEmpty()) act->setShortcut(QKeySequence(shortcut));
    act->setStatusTip(tip);
    return act;
  };

  // The program name goes in through %1 here and in the texts below, so a translation does not
  // contain it and one change of `app` reaches them all.
  connect(make(openDataAct, "openDataAct", tr("Open &Data..."), ":/images/filedata.png",
               tr("Ctrl+D"), tr("Open %1 data").arg(app)),
          &QAction::triggered, this, &FENKGUI::openData);
  connect(make(newProjectAct, "newProjectAct", tr("&New Project..."), ":/images/filenew.png",
               tr("Ctrl+N"), tr("Create a new %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::newProject);
  connect(make(openProjectAct, "openProjectAct", tr("&Open Project..."), ":/images/fileopen.png",
               tr("Ctrl+O"), tr("Open an existing %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::openProject);
  connect(make(closeProjectAct, "closeProjectAct", tr("&Close Project"), ":/images/fileclose.png",
               QString(), tr("Close the opened %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::closeProject);
  connect(make(saveProjectAct, "saveProjectAct", tr("&Save Project"), ":/images/filesave.png",
               tr("Ctrl+S"), tr("Save the current %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::saveProject);
  connect(make(openGraphAct, "openGraphAct", tr("Open &Graphical Results..."),
               ":/images/filegraph.png", tr("Ctrl+G"), tr("Open graphical %1 results").arg(app)),
          &QAction::triggered, this, &FENKGUI::openGraph);
  connect(make(openTextAct, "openTextAct", tr("Open &Textual Results..."), ":/images/filetext.png",
               tr("Ctrl+T"), tr("Open textual %1 results").arg(app)),
          &QAction::triggered, this, &FENKGUI::openText);

  recentSeparatorAct = new QAction(this);
  recentSeparatorAct->setSeparator(true);
  // The slots for recent projects are made once, named recentProjectAct0 to recentProjectAct7, and
  // start hidden. They all connect to the same slot and the connection passes no index, so which
  // one was chosen has to be told from the sending action.
  for (int i = 0; i < MaxRecentProjects; ++i) {
    recentProjectActs[i] = new QAction(this);
    recentProjectActs[i]->setObjectName(QStringLiteral("recentProjectAct%1").arg(i));
    recentProjectActs[i]->setVisible(false);
    connect(recentProjectActs[i], &QAction::triggered, this, &FENKGUI::openRecentProject);
  }

  connect(make(quitAct, "quitAct", tr("&Quit"), ":/images/filequit.png", tr("Ctrl+Q"),
               tr("Quit %1").arg(app)),
          &QAction::triggered, this, &FENKGUI::quit);
  connect(make(modifyAct, "modifyAct", tr("&Modify Neighborhood System..."),
               ":/images/projectmodify.png", tr("Ctrl+M"), tr("Modify neighborhood system")),
          &QAction::triggered, this, &FENKGUI::modify);
  connect(make(runAct, "runAct", tr("&Run..."), ":/images/projectrun.png", tr("Ctrl+R"),
               tr("Run %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::run);
  connect(make(runOnClusterAct, "runOnClusterAct", tr("Run on Cluster..."), ":/images/projectrun.png", QString(),
               tr("Run a batch of %1 runs on a SLURM cluster").arg(app)),
          &QAction::triggered, this, &FENKGUI::runOnCluster);
  connect(make(abortAct, "abortAct", tr("&Abort..."), ":/images/projectabort.png", QString(),
               tr("Abort running %1 project").arg(app)),
          &QAction::triggered, this, &FENKGUI::abort);
  connect(make(summarizeAct, "summarizeAct", tr("&Summarize Project Runs"),
               ":/images/projectsummary.png", QString(), tr("Summarize %1 project runs").arg(app)),
          &QAction::triggered, this, &FENKGUI::summarize);
  // Has to exist before the first updateMenus, which asks it whether a tool is running. Its signal
  // calls updateMenus again whenever that answer changes, so the enabling follows without the tool
  // slots having to see to it.
  toolTask = new ToolTask(this);
  connect(toolTask, &ToolTask::runningChanged, this, &FENKGUI::updateMenus);
  connect(make(generateAct, "generateAct", tr("&Generate Spatial Coordinates..."),
               ":/images/toolsgenerate.png", QString(),
               tr("Generate spatial coordinates for individuals")),
          &QAction::triggered, this, &FENKGUI::generate);
  connect(make(computeGeoAct, "computeGeoAct", tr("&Compute Geographic Distances"),
               ":/images/toolsgeo.png", QString(),
               tr("Compute Pairwise Geographical Distances for individuals")),
          &QAction::triggered, this, &FENKGUI::computeGeo);
  connect(make(resampleAct, "resampleAct", tr("&Resample Loci..."), ":/images/toolsresample.png",
               QString(), tr("Resample loci")),
          &QAction::triggered, this, &FENKGUI::resample);
  connect(make(importAct, "importAct", tr("&Import Genotypes..."), ":/images/toolsimport.png",
               QString(), tr("Import genotypes from a VCF or BCF file and a sample table")),
          &QAction::triggered, this, &FENKGUI::importGenotypes);
  connect(make(clearInfoWindowAct, "clearInfoWindowAct", tr("&Clear Information Window"),
               ":/images/viewclear.png", QString(), tr("Clear information window")),
          &QAction::triggered, this, &FENKGUI::clearInfoWindow);

  // Closing, tiling and stepping through windows are left to QMdiArea's own slots. Cascade and
  // Arrange Icons go to this class instead, which places the windows itself.
  connect(make(closeAct, "closeAct", tr("Cl&ose"), QString(), tr("Ctrl+F4"),
               tr("Close the active window")),
          &QAction::triggered, workspace, &QMdiArea::closeActiveSubWindow);
  connect(make(closeAllAct, "closeAllAct", tr("Close &All"), QString(), QString(),
               tr("Close all the windows")),
          &QAction::triggered, workspace, &QMdiArea::closeAllSubWindows);
  connect(make(tileAct, "tileAct", tr("&Tile"), QString(), QString(), tr("Tile the windows")),
          &QAction::triggered, workspace, &QMdiArea::tileSubWindows);
  connect(make(cascadeAct, "cascadeAct", tr("&Cascade"), QString(), QString(),
               tr("Cascade the windows")),
          &QAction::triggered, this, &FENKGUI::cascadeWindows);
  connect(make(arrangeAct, "arrangeAct", tr("Arrange &Icons"), QString(), QString(),
               tr("Arrange the icons")),
          &QAction::triggered, this, &FENKGUI::arrangeIcons);
  connect(make(nextAct, "nextAct", tr("Ne&xt"), QString(), tr("Ctrl+F6"),
               tr("Move the focus to the next window")),
          &QAction::triggered, workspace, &QMdiArea::activateNextSubWindow);
  connect(make(previousAct, "previousAct", tr("Pre&vious"), QString(), tr("Ctrl+Shift+F6"),
               tr("Move the focus to the previous window")),
          &QAction::triggered, workspace, &QMdiArea::activatePreviousSubWindow);

  windowSeparatorAct = new QAction(this);
  windowSeparatorAct->setSeparator(true);

  connect(make(referenceAct, "referenceAct", tr("&Reference Manual"), ":/images/helpreference.png",
               QString(), tr("Open the reference manual")),
          &QAction::triggered, this, &FENKGUI::openReference);
  connect(make(aboutAct, "aboutAct", tr("&About..."), ":/images/helpabout.png", QString(),
               tr("Show the About box of %1").arg(app)),
          &QAction::triggered, this, &FENKGUI::about);
}

// Puts the finished actions into the menu bar, so createActions comes first. An action is shared
// between its menu and its tool bar: enabling, hiding or renaming it once changes both places.
void FENKGUI::createMenus() {
  fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(openDataAct);
  fileMenu->addSeparator();
  fileMenu->addAction(newProjectAct);
  fileMenu->addAction(openProjectAct);
  fileMenu->addAction(closeProjectAct);
  fileMenu->addAction(saveProjectAct);
  fileMenu->addSeparator();
  fileMenu->addAction(openGraphAct);
  fileMenu->addAction(openTextAct);
  fileMenu->addAction(recentSeparatorAct);
  // Every recent slot is placed in the menu now, even while hidden. Later changes to the list only
  // need to alter the text and visibility of these actions; the File menu is not rebuilt.
  for (QAction *act : recentProjectActs) fileMenu->addAction(act);
  fileMenu->addSeparator();
  fileMenu->addAction(quitAct);
  updateRecentProjectActions();

  projectMenu = menuBar()->addMenu(tr("&Project"));
  projectMenu->addAction(modifyAct);
  projectMenu->addSeparator();
  projectMenu->addAction(runAct);
  projectMenu->addAction(runOnClusterAct);
  projectMenu->addAction(abortAct);
  projectMenu->addAction(summarizeAct);

  toolsMenu = menuBar()->addMenu(tr("&Tools"));
  toolsMenu->addAction(generateAct);
  toolsMenu->addSeparator();
  toolsMenu->addAction(resampleAct);
  toolsMenu->addSeparator();
  toolsMenu->addSeparator();
  toolsMenu->addAction(computeGeoAct);
  toolsMenu->addSeparator();
  toolsMenu->addAction(importAct);

  viewMenu = menuBar()->addMenu(tr("&View"));
  viewMenu->addAction(clearInfoWindowAct);

  windowMenu = menuBar()->addMenu(tr("&Window"));
  // The list of open windows is built afresh on each opening of the menu, so opening, closing or
  // activating a window needs no menu update of its own.
  connect(windowMenu, &QMenu::aboutToShow, this, &FENKGUI::updateWindowMenu);
  // The Window menu is filled only when it opens, and a shortcut works only
  // while its action stands in a shown widget: the window itself holds them.
  addActions({closeAct, closeAllAct, tileAct, cascadeAct, arrangeAct, nextAct, previousAct});

  menuBar()->addSeparator();

  helpMenu = menuBar()->addMenu(tr("&Help"));
  helpMenu->addAction(referenceAct);
  helpMenu->addSeparator();
  helpMenu->addAction(aboutAct);
}

// Each tool bar gets an object name because QMainWindow::saveState and restoreState recognise tool
// bars by it; the names must stay unique, and a renamed bar is no longer matched with a stored
// layout. Running on a cluster has no button here and is reached from the Project menu, where it
// shows the same image as Run.
void FENKGUI::createToolBars() {
  fileToolBar = addToolBar(tr("File"));
  fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
  fileToolBar->addAction(openDataAct);
  fileToolBar->addSeparator();
  fileToolBar->addAction(newProjectAct);
  fileToolBar->addAction(openProjectAct);
  fileToolBar->addAction(closeProjectAct);
  fileToolBar->addAction(saveProjectAct);
  fileToolBar->addSeparator();
  fileToolBar->addAction(openGraphAct);
  fileToolBar->addAction(openTextAct);
  fileToolBar->addSeparator();
  fileToolBar->addAction(quitAct);

  projectToolBar = addToolBar(tr("Project"));
  projectToolBar->setObjectName(QStringLiteral("projectToolBar"));
  projectToolBar->addAction(modifyAct);
  projectToolBar->addAction(runAct);
  projectToolBar->addAction(abortAct);
  projectToolBar->addAction(summarizeAct);

  toolsToolBar = addToolBar(tr("Tools"));
  toolsToolBar->setObjectName(QStringLiteral("toolsToolBar"));
  toolsToolBar->addAction(generateAct);
  toolsToolBar->addAction(resampleAct);
  toolsToolBar->addAction(computeGeoAct);
  toolsToolBar->addAction(importAct);

  viewToolBar = addToolBar(tr("View"));
  viewToolBar->setObjectName(QStringLiteral("viewToolBar"));
  viewToolBar->addAction(clearInfoWindowAct);

  helpToolBar = addToolBar(tr("Help"));
  helpToolBar->setObjectName(QStringLiteral("helpToolBar"));
  helpToolBar->addAction(referenceAct);
  helpToolBar->addSeparator();
  helpToolBar->addAction(aboutAct);
}

// Copies the window's state into a plain MenuState, lets menuEnables decide and applies the
// answer, so the rule itself stays out of the window class. Nothing here watches the flags: code
// that changes projectOpen, projectModified, modifying, summarizing or clusterSubmitting has to
// call this afterwards, or the actions keep their old state. The batch, the workspace, the tool
// task and the actions must all exist by then.
void FENKGUI::updateMenus() {
  MenuState s;
  s.projectOpen = projectOpen;
  s.projectModified = projectModified;
  s.modifying = modifying;
  s.summarizing = summarizing;
  // An engine process that is still starting is not NotRunning, so it already counts as busy.
  s.idle = batch->state() == QProcess::NotRunning;
  // This and the run count are read even with no project open; the rule receives projectOpen
  // beside them and can weigh them together.
  s.hasSpatialCoord = project.hasSpatialCoord;
  s.runCount = project.runs.size();
  s.hasActiveWindow = workspace->activeSubWindow() != nullptr;
  s.toolRunning = toolTask->running();
  s.clusterSubmitting = clusterSubmitting;
  const MenuEnables e = menuEnables(s);

  newProjectAct->setEnabled(e.newOpenRecent);
  openProjectAct->setEnabled(e.newOpenRecent);
  // Only enabling is set here. Whether a slot is visible is a separate matter, so a filled slot
  // can stay in view greyed out.
  for (QAction *act : recentProjectActs) act->setEnabled(e.newOpenRecent);
  quitAct->setEnabled(e.quit);
  closeProjectAct->setEnabled(e.closeAndRun);
  runAct->setEnabled(e.closeAndRun);
  runOnClusterAct->setEnabled(e.closeAndRun);
  saveProjectAct->setEnabled(e.save);
  modifyAct->setEnabled(e.modify);
  abortAct->setEnabled(e.abort);
  summarizeAct->setEnabled(e.summarize);
  // A disabled action also ignores its shortcut, so Ctrl+F4 and Ctrl+F6 go dead together with the
  // menu entries.
  for (QAction *act : {closeAct, closeAllAct, tileAct, cascadeAct, arrangeAct, nextAct, previousAct})
    act->setEnabled(e.windowActions);
  windowSeparatorAct->setVisible(e.windowActions);
  for (QAction *act : {generateAct, resampleAct, computeGeoAct, importAct}) act->setEnabled(e.tools);
}

void FENKGUI::updateWindowMenu() {
  // clear() deletes the actions the menu itself owns, which are the window entries made below, and
  // their connections go with them. The fixed actions belong to the main window and survive, so
  // they can be added again.
  windowMenu->clear();
  windowMenu->addAction(closeAct);
  windowMenu->addAction(closeAllAct);
  windowMenu->addSeparator();
  windowMenu->addAction(tileAct);
  windowMenu->addAction(cascadeAct);
  windowMenu->addAction(arrangeAct);
  windowMenu->addSeparator();
  windowMenu->addAction(nextAct);
  windowMenu->addAction(previousAct);
  windowMenu->addAction(windowSeparatorAct);

  QList<QMdiSubWindow *> windows;
  // Creation order keeps a window's number the same while the user switches between windows; only
  // closing, hiding or showing one shifts the numbers. Minimised windows are not hidden and stay
  // in the list.
  for (QMdiSubWindow *sub : workspace->subWindowList(QMdiArea::CreationOrder))
    if (!sub->isHidden()) windows.append(sub);
  // The separator follows the windows really listed, which may differ from what updateMenus last
  // set: with all of them hidden it would otherwise stand at the end of the menu with nothing
  // below it.
  windowSeparatorAct->setVisible(!windows.isEmpty());

  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow *sub = windows.at(i);
    const QString name = documentName(sub->widget());
    // A mnemonic is a single character, so only the first nine get one: i = 0 gives "&1 name", i =
    // 9 gives "10 name". The number is filled in before the name, so a file name that contains
    // "%1" is not taken for a placeholder.
    const QString text = i < 9 ? tr("&%1 %2").arg(i + 1).arg(name) : tr("%1 %2").arg(i + 1).arg(name);
    QAction *action = windowMenu->addAction(text);
    action->setCheckable(true);
    action->setChecked(sub == workspace->activeSubWindow());
    // The entry lives until the menu is next rebuilt and may outlast its window. QPointer turns
    // null when the window is deleted, and the entry then does nothing.
    QPointer<QMdiSubWindow> target(sub);
    connect(action, &QAction::triggered, this, [this, target] {
      if (target) workspace->setActiveSubWindow(target);
    });
  }
}

void FENKGUI::cascadeWindows() {
  // QMdiArea's own cascade shrinks the windows to their minimum size: each
  // window here keeps its preferred size (the whole image, table or text),
  // bounded by the workspace from its place in the cascade.
  QList<QMdiSubWindow *> windows;
  // Minimised windows keep their place, which is the business of arrangeIcons. The empty check
  // that follows also protects windows.first(), from which the step is measured.
  for (QMdiSubWindow *sub : workspace->subWindowList(QMdiArea::CreationOrder))
    if (!sub->isHidden() && !sub->isMinimized()) windows.append(sub);
  if (windows.isEmpty()) return;
  // Remembered because each raise() below puts its window on top, which would leave the last one
  // in front whatever the user was working in.
  QMdiSubWindow *active = workspace->activeSubWindow();
  const QSize area = workspace->viewport()->size();
  // Each window sits one title bar below and to the right of the one before.
  const int step = qMax(8, windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                                  windows.first()));
  // The place within the current cascade, not the index in the list: it starts again from 0
  // whenever the cascade returns to the top left.
  int k = 0;
  for (QMdiSubWindow *sub : windows) {
    // A maximised window has to leave that state first, or the cascade geometry would be set on a
    // window that still counts as maximised.
    if (sub->isMaximized()) sub->showNormal();
    const QSize want = sub->sizeHint().expandedTo(sub->minimumSizeHint());
    QPoint at(k * step, k * step);
    // Back to the top left rather than squeeze a window below its preferred
    // size or half the workspace, whichever is smaller.
    const QSize room = area - QSize(at.x(), at.y());
    // For example, with a workspace of 1000 x 600, a step of 25 and windows preferring 700 x 500,
    // the limits are 500 and 300. At k = 12 the room is 700 x 300 and still passes; at k = 13 the
    // height left is 275, so that window starts a new cascade at the top left.
    if (k > 0 && (room.width() < qMin(want.width(), area.width() / 2) ||
                  room.height() < qMin(want.height(), area.height() / 2))) {
      k = 0;
      at = QPoint(0, 0);
    }
    // The room is worked out again because `at` may just have been reset. In the same example the
    // window at k = 4 has 900 x 500 left and keeps 700 x 500, while the one at k = 5 has 875 x 475
    // and is cut to 700 x 475, so no window reaches past the workspace.
    sub->setGeometry(QRect(at, want.boundedTo(area - QSize(at.x(), at.y()))));
    sub->raise();
    ++k;
  }
  // Null when no window was active before, and then none is activated here.
  if (active) workspace->setActiveSubWindow(active);
}

void FENKGUI::arrangeIcons() {
  // QMdiArea has no icon arrangement: line the minimised windows up along the bottom.
  int x = 0;
  // Subtracting each window's own height from this puts its lower edge on the bottom of the
  // viewport, so icons of different heights still line up.
  const int bottom = workspace->viewport()->height();
  for (QMdiSubWindow *sub : workspace->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    if (x + size.width() > workspace->viewport()->width()) x = 0;
    sub->move(x, bottom - size.height());
    x += size.width();
  }
}
