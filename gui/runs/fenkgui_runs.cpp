// Main window: the run and summary slots. Placeholders until the runs
// subsystem lands: they exist so that the actions, tool bars and enabling rule
// work now; they do nothing. Only cleStateChanged is live, because the
// enabling rule reads the engine process's state.
#include "fenkgui.h"

void FENKGUI::run() {}
void FENKGUI::abort() {}
void FENKGUI::abortWithoutAsking() {}
void FENKGUI::summarize() {}
void FENKGUI::loadSummaryItem(QTableWidgetItem *) {}
void FENKGUI::loadSummaryPlot(const QString &) {}
bool FENKGUI::summaryRangeUpdated() { return true; }
void FENKGUI::exportToClumppPopfile() {}
bool FENKGUI::predictRuns() { return false; }
void FENKGUI::exportTableToText() {}
void FENKGUI::plotTableDIC() {}
void FENKGUI::plotTableCOR() {}
void FENKGUI::plotTableCrit(QString) {}
void FENKGUI::populateCandidateRuns() {}
void FENKGUI::populatePredictCandidateRuns(int) {}
void FENKGUI::filterCandidateRuns(int) {}
void FENKGUI::cleError(QProcess::ProcessError) {}
void FENKGUI::cleFinished(int, QProcess::ExitStatus) {}
void FENKGUI::cleReadStandardError() {}
void FENKGUI::cleReadStandardOutput() {}
void FENKGUI::cleStarted() {}

void FENKGUI::cleStateChanged(QProcess::ProcessState newState) {
  processState = newState;
  updateMenus();
}

void FENKGUI::performMRun() {}
void FENKGUI::addMRunToProject() {}
void FENKGUI::addRunToSummaryTable() {}
void FENKGUI::removeRunFromSummaryTable(int, int) {}
void FENKGUI::updateDICTable(QStringList, int) {}
void FENKGUI::updateSummaryTable() {}
bool FENKGUI::initSummary() { return true; }
