// Main window: the summary of runs (table, range, candidate lists). The
// slots are placeholders until the summary lands.
#include "fenkgui.h"

void FENKGUI::summarize() {}
void FENKGUI::loadSummaryItem(QTableWidgetItem *) {}
void FENKGUI::loadSummaryPlot(const QString &) {}
bool FENKGUI::summaryRangeUpdated() { return true; }
void FENKGUI::populateCandidateRuns() {}
void FENKGUI::populatePredictCandidateRuns(int) {}
void FENKGUI::filterCandidateRuns(int) {}
void FENKGUI::addRunToSummaryTable() {}
void FENKGUI::removeRunFromSummaryTable(int, int) {}
void FENKGUI::updateDICTable(QStringList, int) {}
void FENKGUI::updateSummaryTable() {}
bool FENKGUI::initSummary() { return true; }
