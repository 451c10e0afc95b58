// Main window: the summary of runs. Its slots and methods keep the names the
// rest of the window and the dialog's signals know; the summary itself (the
// lists, the range, the table and the candidate lists) is the RunSummary.
#include <QComboBox>
#include <QTableWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "fenkgui.h"
#include "graphwindow.h"
#include "runs/runsummary.h"
#include "runs/summarydialog.h"
#include "runs/summarytable.h"
#include "uiseam.h"

void FENKGUI::summarize() {
  if (project.runs.isEmpty()) {
    ui::warning(this, tr("Nothing to summarize!"));
    return;
  }
  // The table follows the filter the dialog shows.
  filterCandidateRuns(summaryDialog->filterComboBox->currentIndex());
  summaryDialog->show();
  summaryDialog->raise();
  summarizing = true;
  updateMenus();
}

bool FENKGUI::initSummary() {
  SummaryDialog *d = summaryDialog;
  summary->init(predictionCodes);  // first clears the dialog: no connection is made twice
  connect(d->fromRunComboBox, &QComboBox::currentIndexChanged, this, &FENKGUI::summaryRangeUpdated);
  connect(d->toRunComboBox, &QComboBox::currentIndexChanged, this, &FENKGUI::summaryRangeUpdated);
  connect(d->filterComboBox, &QComboBox::currentIndexChanged, this, &FENKGUI::filterCandidateRuns);
  connect(d->clumppKmaxComboBox, &QComboBox::currentIndexChanged, this,
          &FENKGUI::populateCandidateRuns);
  connect(d->assignmentComboBox, &QComboBox::currentIndexChanged, this,
          &FENKGUI::populateCandidateRuns);
  connect(d->predictKmaxComboBox, &QComboBox::currentIndexChanged, this,
          &FENKGUI::populatePredictCandidateRuns);
  connect(d->summaryTable, &QTableWidget::itemDoubleClicked, this, &FENKGUI::loadSummaryItem);

  return true;
}

bool FENKGUI::summaryRangeUpdated() { return summary->rangeUpdated(); }

void FENKGUI::addRunToSummaryTable() { summary->addLastRun(); }

void FENKGUI::removeRunFromSummaryTable(int runIndex, int K) {
  if (summary->removeRun(runIndex, K) && summarizing) {
    summaryDialog->close();
    summarizing = false;
  }
}

void FENKGUI::updateSummaryTable() { summary->updateTable(); }

void FENKGUI::populateCandidateRuns() { summary->populateCandidateRuns(); }

void FENKGUI::populatePredictCandidateRuns(int KmaxIndex) { summary->populatePredictCandidateRuns(KmaxIndex); }

void FENKGUI::updateDICTable(QStringList runIndices, int Kmax) { summary->updateDICTable(runIndices, Kmax); }

void FENKGUI::filterCandidateRuns(int percentageIndex) { summary->filterRuns(percentageIndex); }

void FENKGUI::loadSummaryItem(QTableWidgetItem *item) {
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;  // a picture no run wrote
  const QString text = item->text();
  if (text.endsWith(QLatin1String(".png"))) loadGraph(project.path + "/" + text);
}

void FENKGUI::loadSummaryPlot(const QString &link) {
  if (link.isEmpty()) return;
  if (GraphWindow *existing = findGraphWindow(link)) {
    // Re-read: the chart was just drawn again into the same file.
    existing->loadFile(link);
    workspace->setActiveSubWindow(subWindowOf(existing));
    return;
  }
  GraphWindow *w = createGraphWindow();
  QMdiSubWindow *sub = subWindowOf(w);
  if (!w->loadFile(link)) {
    workspace->removeSubWindow(sub);
    delete sub;
    return;
  }
  sub->showMaximized();
  statusBar()->showMessage(tr("%1 Loaded").arg(link), 2000);
}
