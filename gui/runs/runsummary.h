// The summary of the project's runs as the summary dialog shows it: the
// lists of run numbers, Kmax values and assignment sources, the range, the
// table of the runs in the range with its averages, the lowest-DIC filter
// and the two lists of candidate runs. The main window's summary slots and
// methods call these operations; the dialog's list signals reach them
// through those slots.
//
// The lists' change signals run the slots synchronously. The operations
// that edit several lists at once (a run registered or deleted) do so with
// the lists' signals blocked and then refresh the range once, so that no
// half-edited state (a To run before the From run) is ever reported.
//
// The dialog and the project belong to the main window and outlive this
// object; the project's run list is read afresh by every operation.
#ifndef FENK_RUNSUMMARY_H
#define FENK_RUNSUMMARY_H

#include <QList>
#include <QStringList>
#include <vector>

#include "project.h"

class SummaryDialog;

class RunSummary {
public:
  RunSummary(SummaryDialog *dialog, const Project &project);

  SummaryDialog *dialog() const { return d; }

  // Indices, in the project's run list, of the first and last run of the
  // range at its last update; -1 when the lists are empty.
  int fromRunIndex() const { return fromIndex; }
  int toRunIndex() const { return toIndex; }
  // The DICs sorted by updateDICTable, one entry per Kmax (entry 0: all
  // runs, the one the filter uses); values that are not numbers last.
  const std::vector<std::vector<double>> &sortedDIC() const { return sorted; }

  // Fills the dialog's empty lists for the project's runs (codes: the
  // prediction codes, one assignment source each) with the range over all
  // runs and the filter at 100 %, and fills the table.
  void init(const PredictionCodes &codes);
  // Takes the range from the two run lists and refills the table; false,
  // with a warning for a reversed range, when it was not refilled.
  bool rangeUpdated();
  // The project's last run was just registered: its number and K join the
  // lists, a range that ended at the last run grows to include it.
  void addLastRun();
  // The project's last `count` runs were just registered together: as many
  // addLastRun()s, the table updated once.
  void addLastRuns(int count);
  // The run at runIndex, of K clusters, was just removed from the project:
  // it leaves the lists and the table. True when no run is left (the table
  // and the lists are then empty).
  bool removeRun(int runIndex, int K);
  // Writes the runs of the range as the table's rows and refills both
  // candidate lists.
  void updateTable();
  // Keeps the rows of the range with the lowest DICs, percentageIndex
  // being the filter's item (i keeps (i + 1) * 10 %).
  void filterRuns(int percentageIndex);
  // The CLUMPP candidates: the table's runs of the chosen Kmax that have a
  // file of the chosen assignment source.
  void populateCandidateRuns();
  // The prediction candidates: the table's runs with covariates of the
  // Kmax at KmaxIndex of its list ("all": every K).
  void populatePredictCandidateRuns(int KmaxIndex);
  // Sorts the DICs of the runs at runIndices (indices into the project's
  // runs, as text) into entry Kmax of sortedDIC.
  void updateDICTable(const QStringList &runIndices, int Kmax);

private:
  // Writes the given runs (indices into project.runs) as the table's rows and
  // the averages over them; K and DIC are padded as over the runs paddedOver.
  void fillSummaryTable(const QList<int> &rows, const QList<int> &paddedOver);

  SummaryDialog *d;
  const Project &project;
  int fromIndex = 0;
  int toIndex = 0;
  std::vector<std::vector<double>> sorted;
};

#endif
