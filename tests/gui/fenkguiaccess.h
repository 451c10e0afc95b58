// Test access to the main window's and the neighbourhood editor's private state.
#ifndef FENK_TESTS_GUI_FENKGUIACCESS_H
#define FENK_TESTS_GUI_FENKGUIACCESS_H

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>

#include "datawindow.h"
#include "fenkgui.h"
#include "graphwindow.h"
#include "modifynsdialog.h"
#include "runs/clusterpanel.h"
#include "runs/clusterwatch.h"
#include "runs/summarydialog.h"
#include "textwindow.h"
#include "treewidget.h"

// Wraps a main window by reference and passes tests straight to its private members, which
// compiles only while the window and editor classes grant this struct access. State comes back as
// references or raw pointers, so a test reads and changes the live object, while the forwarding
// methods call the window's own functions without going through a menu action. Nothing is copied
// or owned, so an instance is cheap to make on the spot but must not outlive its window.
struct FenkGuiTestAccess {
  FENKGUI &w;
  Project &project() { return w.project; }
  PredictionCodes &codes() { return w.predictionCodes; }
  // The flags come back by reference, so a test can also set one directly to put the window in a
  // given state.
  bool &projectOpen() { return w.projectOpen; }
  bool &projectModified() { return w.projectModified; }
  std::function<void(const QString &)> &projectLockedHook() { return w.projectLockedHook; }
  bool &modifying() { return w.modifying; }
  bool &summarizing() { return w.summarizing; }
  bool &clusterSubmitting() { return w.clusterSubmitting; }
  ClusterWatch *clusterWatch() { return w.clusterWatch; }
  ClusterPanel *clusterPanel() { return w.clusterPanel; }
  QString &projectFile() { return w.projectFile; }
  Run &defaultRun() { return w.defaultRun; }
  Run &currentRun() { return w.currentRun; }
  QTreeWidgetItem *projectRunsItem() { return w.projectRunsItem; }
  QMdiArea *workspace() { return w.workspace; }
  TreeWidget *tree() { return w.projectTreeWidget; }
  QTextEdit *info() { return w.infoWindow; }
  ModifyNSDialog *editor() { return w.modifyNSDialog; }
  // A reference to the pointer itself. Tests seed through it before a run, then compare the output
  // with a reference generator given the same seed.
  gsl_rng *&rng() { return w.rng; }
  bool predictRuns() { return w.predictRuns(); }
  // The index is not checked here, so the caller must stay within the window's list.
  QAction *recent(int i) { return w.recentProjectActs[i]; }
  void updateMenus() { w.updateMenus(); }
  void updateWindowMenu() { w.updateWindowMenu(); }
  QMenu *windowMenu() { return w.windowMenu; }
  void saveProject() { w.saveProject(); }
  void closeProject() { w.closeProject(); }
  bool loadProject(const QString &f) { return w.loadProject(f); }
  void loadGraph(const QString &f) { w.loadGraph(f); }
  void loadText(const QString &f) { w.loadText(f); }
  // Passes zero or false for everything after the name, so header lines count as rows: a file of
  // 1000 lines gives 1000 rows.
  bool loadData(const QString &f) { return w.loadData(f, 0, 0, false, false, 0, 0, false); }
  void closeGraph(const QString &f) { w.closeGraph(f); }
  void deleteRunItem(const QString &name) { w.deleteRunItem(name); }
  bool populateTree() { return w.populateProjectTreeWidget(); }
  bool generateVNC() { return w.generateVNC(); }
  void modify() { w.modify(); }
  // The main window's own summary slots (the summary itself is runSummary()).
  void summarize() { w.summarize(); }
  bool initSummary() { return w.initSummary(); }
  void loadSummaryPlot(const QString &f) { w.loadSummaryPlot(f); }
  // Searches all descendants by object name, such as "generateAct", and gives null when none
  // matches.
  QAction *action(const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name)); }

  // Sub-windows holding another widget type fail the cast and are skipped. The list is a snapshot,
  // oldest first, so fetch it again after windows open or close.
  template <class W>
  QList<W *> windows() {
    QList<W *> list;
    for (QMdiSubWindow *sub : w.workspace->subWindowList(QMdiArea::CreationOrder))
      if (auto *x = qobject_cast<W *>(sub->widget())) list << x;
    return list;
  }

  // The editor's widgets and state.
  static QComboBox *combo(ModifyNSDialog *d) { return d->caiComboBox; }
  static QListWidget *neighbours(ModifyNSDialog *d) { return d->nListWidget; }
  static QListWidget *removals(ModifyNSDialog *d) { return d->rListWidget; }
  static QListWidget *candidates(ModifyNSDialog *d) { return d->cListWidget; }
  static QListWidget *additions(ModifyNSDialog *d) { return d->aListWidget; }
  static QPushButton *applyButton(ModifyNSDialog *d) { return d->applyPushButton; }
  static QPushButton *okButton(ModifyNSDialog *d) { return d->okPushButton; }
  static QPushButton *cancelButton(ModifyNSDialog *d) { return d->cancelPushButton; }
  static QPushButton *n2r(ModifyNSDialog *d) { return d->n2rPushButton; }
  static QPushButton *c2a(ModifyNSDialog *d) { return d->c2aPushButton; }
  // Returns the dialog's own nested vectors, so writing to them changes what the editor works on.
  static std::vector<std::vector<int>> &system(ModifyNSDialog *d) { return d->vvnNS; }
};

#endif
