// Main window: construction, destruction, closing and the state-flag slots.
#include "fenkgui.h"
#include "runs/clusterpanel.h"
#include "runs/clusterwatch.h"

#include <gsl/gsl_errno.h>

#include <QCloseEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <new>

#include "EngineExit.h"
#include "RNGUtilities.h"
#include "modifynsdialog.h"
#include "runs/runbatch.h"
#include "runs/runsummary.h"
#include "runs/summarydialog.h"
#include "tools/tooltask.h"
#include "treewidget.h"
#include "uiseam.h"

using fenk::AllocRNG;
using fenk::EngineExit;
using fenk::FreeRNG;

static void initResources() { Q_INIT_RESOURCE(images); }

FENKGUI::FENKGUI(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  initResources();  // the icons live in a static library
  // The engine's widest charts exceed Qt's default 256 MB image limit.
  QImageReader::setAllocationLimit(0);

  // A generator that cannot be made leaves rng null: the shell still starts,
  // and what needs the generator refuses with its own message.
  gsl_error_handler_t *gslHandler = gsl_set_error_handler_off();  // GSL would abort
  QString rngProblem;
  try {
    AllocRNG(rng, gsl_rng_ranlxs2);
  } catch (const EngineExit &) {
    rngProblem = tr("The random-number generator could not be made.");
  } catch (const std::bad_alloc &) {
    rngProblem = tr("Not enough memory for the random-number generator.");
  }
  gsl_set_error_handler(gslHandler);
  projectOpen = false;
  projectModified = false;

  workspace = new QMdiArea;
  workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(workspace);
  connect(workspace, &QMdiArea::subWindowActivated, this, &FENKGUI::updateMenus);

  createActions();
  createMenus();
  createToolBars();
  createStatusBar();
  createDockWindows();

  connect(projectTreeWidget, &QTreeWidget::itemDoubleClicked, this, &FENKGUI::loadProjectItem);

  setWindowTitle(tr("FENK GUI"));

  modifying = false;
  modifyNSDialog = new ModifyNSDialog(this);
  connect(modifyNSDialog, qOverload<>(&ModifyNSDialog::finished), this, &FENKGUI::notModifying);
  connect(modifyNSDialog, &ModifyNSDialog::modified, this, &FENKGUI::reloadNeighborhoodDiagram);
  connect(modifyNSDialog, &ModifyNSDialog::saveFailed, infoWindow, [this](const QString &cause) {
    infoWindow->append(cause);
    infoWindow->append(tr("The neighborhood system was not saved.\n"));
  });

  summarizing = false;
  summaryDialog = new SummaryDialog(this, "", "", "", "", "", true);
  summaryDialog->popfilePath = project.path;
  summary = std::make_unique<RunSummary>(summaryDialog, project);
  connect(summaryDialog, qOverload<>(&SummaryDialog::finished), this, &FENKGUI::notSummarizing);

  batch = std::make_unique<RunBatch>(this);
  QProcess *process = batch->process();
  connect(process, &QProcess::errorOccurred, this, &FENKGUI::cleError);
  connect(process, &QProcess::finished, this, &FENKGUI::cleFinished);
  connect(process, &QProcess::readyReadStandardError, this, &FENKGUI::cleReadStandardError);
  connect(process, &QProcess::readyReadStandardOutput, this, &FENKGUI::cleReadStandardOutput);
  connect(process, &QProcess::started, this, &FENKGUI::cleStarted);
  connect(process, &QProcess::stateChanged, this, &FENKGUI::cleStateChanged);

  connect(summaryDialog->exportClumppPushButton, &QPushButton::clicked, this,
          &FENKGUI::exportToClumppPopfile);
  connect(summaryDialog->plotDICPushButton, &QPushButton::clicked, this, &FENKGUI::plotTableDIC);
  connect(summaryDialog->plotCORPushButton, &QPushButton::clicked, this, &FENKGUI::plotTableCOR);
  connect(summaryDialog->exportTextPushButton, &QPushButton::clicked, this,
          &FENKGUI::exportTableToText);
  connect(summaryDialog->runPredictionPushButton, &QPushButton::clicked, this,
          &FENKGUI::predictRuns);

  updateMenus();
  if (!rngProblem.isEmpty())
    ui::warning(this, rngProblem + tr("\nVoronoi files cannot be made until FENK GUI is started again."));
}

FENKGUI::~FENKGUI() {
  // A submission still answering is seen to its end while the window is
  // whole; the cluster's other tools no longer report to it.
  finishClusterSubmission();
  clusterWatch->follow(nullptr);
  for (QProcess *p : findChildren<QProcess *>())
    if (p != batch->process()) p->disconnect(this);
  // A running engine is killed here; its last signals (state changes,
  // finished) must not reach this half-destroyed window, so cut them first.
  QProcess *process = batch->process();
  process->disconnect(this);
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(5000);
    // Nothing half made stays behind (cleFinished no longer runs).
    if (!currentRun.name.isEmpty()) removeRunDir(project.path + "/" + currentRun.name);
  }
  // Closing the document windows must not call updateMenus either.
  workspace->disconnect(this);
  delete modifyNSDialog;
  modifyNSDialog = nullptr;
  delete summaryDialog;
  summaryDialog = nullptr;
  delete projectTreeWidget;
  projectTreeWidget = nullptr;
  FreeRNG(rng);
}

void FENKGUI::closeEvent(QCloseEvent *event) {
  // A tool at work is cancelled only once quitting is decided (below).
  if (toolTask->working() &&
      !ui::question(this, tr("%1\nThe tool is still working. Cancel it and quit?").arg(toolTask->status()))) {
    event->ignore();
    return;
  }
  auto closeSummary = [this] {
    if (summarizing) {
      summaryDialog->close();
      summarizing = false;
    }
  };
  if (modifying) {
    if (ui::question(this, tr("You are modifying the neighborhood system.\nDo you really want to quit?"))) {
      modifyNSDialog->close();
      closeSummary();
      event->accept();
    } else {
      event->ignore();
    }
  } else if (batch->state() != QProcess::NotRunning) {
    const bool yes = ui::question(this, tr("Project is running. Do you really want to quit?"));
    closeSummary();
    if (yes) {
      stopRunForQuit();
      event->accept();
    } else {
      event->ignore();
    }
  } else {
    closeSummary();
    finishClusterSubmission();
    event->accept();
  }
  // Waits for the cancelled tool: nothing keeps running once the window is gone.
  if (event->isAccepted()) toolTask->abandon();
  // Cluster runs registered in the last seconds reach the project file.
  if (event->isAccepted()) saveClusterRuns();
}

// Quitting mid-run ends the batch as Abort does: the engine is killed and
// its half-made run directory goes (cleFinished removes it once the process
// has ended, which waitForFinished reports at once).
void FENKGUI::stopRunForQuit() {
  // The run may have ended while the question was open.
  if (batch->stop()) batch->process()->waitForFinished(5000);
}

void FENKGUI::changeEvent(QEvent *event) {
  // A maximised document window would append its name to the title; the
  // title stays "FENK GUI" for the whole run of the program.
  if (event->type() == QEvent::WindowTitleChange && windowTitle() != tr("FENK GUI"))
    setWindowTitle(tr("FENK GUI"));
  QMainWindow::changeEvent(event);
}

void FENKGUI::quit() {
  if (summarizing) {
    summaryDialog->close();
    summarizing = false;
  }
  close();
}

void FENKGUI::notModifying() {
  modifying = false;
  updateMenus();
}

void FENKGUI::notSummarizing() {
  summarizing = false;
  updateMenus();
}

void FENKGUI::clearInfoWindow() {
  infoWindow->clear();
  infoWindow->setCurrentFont(QFont(QStringLiteral("Courier"), 9, QFont::Normal, false));
}

void FENKGUI::createStatusBar() { statusBar()->showMessage(tr("Ready")); }

void FENKGUI::createDockWindows() {
  auto *dock = new QDockWidget(tr("Project"), this);
  dock->setObjectName(QStringLiteral("projectDock"));
  dock->setAllowedAreas(Qt::LeftDockWidgetArea);
  dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetClosable);
  projectTreeWidget = new TreeWidget(dock);
  projectTreeWidget->setColumnCount(1);
  projectTreeWidget->setHeaderHidden(true);
  // Lines are as wide as their text and the dock scrolls sideways: elided
  // lines would hide the values and file names that they exist to show.
  projectTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  projectTreeWidget->header()->setStretchLastSection(false);
  dock->setWidget(projectTreeWidget);
  addDockWidget(Qt::LeftDockWidgetArea, dock);
  connect(projectTreeWidget, &TreeWidget::runItemDeleted, this, &FENKGUI::deleteRunItem);

  dock = new QDockWidget(tr("Information"), this);
  dock->setObjectName(QStringLiteral("informationDock"));
  dock->setAllowedAreas(Qt::BottomDockWidgetArea);
  dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetClosable);
  infoWindow = new QTextEdit(dock);
  infoWindow->setReadOnly(true);
  infoWindow->setCurrentFont(QFont(QStringLiteral("Courier"), 9, QFont::Normal, false));
  infoWindow->setLineWrapMode(QTextEdit::NoWrap);
  dock->setWidget(infoWindow);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  QDockWidget *information = dock;

  dock = new QDockWidget(tr("Cluster Runs"), this);
  dock->setObjectName(QStringLiteral("clusterDock"));
  dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea);
  dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetClosable);
  clusterPanel = new ClusterPanel(dock);
  dock->setWidget(clusterPanel);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  tabifyDockWidget(information, dock);
  information->raise();
  clusterWatch = new ClusterWatch(this);
  connect(clusterWatch, &ClusterWatch::looked, this, &FENKGUI::clusterLooked);
  connect(clusterPanel, &ClusterPanel::cancelRequested, this, &FENKGUI::cancelClusterRuns);
  connect(clusterPanel, &ClusterPanel::logRequested, this, &FENKGUI::loadText);
}
