// Main window: the summary's charts and exports: the DIC and correlation
// charts per number of clusters, the table as text, and the popfile and
// paramfile of CLUMPP for the runs moved to "Runs to Export:".
//
// Exports read everything and check it before a file is touched: a refused
// export leaves every file as it was, and " Success! " is said only once
// every file is complete.
#include <QComboBox>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <iostream>
#include <sstream>

#include "clumppexport.h"
#include "fenkgui.h"
#include "summarycharts.h"
#include "summarydialog.h"
#include "summarytable.h"
#include "uiseam.h"

namespace {

QString cellText(const QTableWidget *table, int row, int column) {
  const QTableWidgetItem *item = table->item(row, column);
  return item ? item->text() : QString();
}

// A decimal integer as typed in the project or the combo box, or -1.
int plainCount(const QString &text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : -1;
}

}  // namespace

void FENKGUI::plotTableDIC() { plotTableCrit(tr("DIC")); }

void FENKGUI::plotTableCOR() { plotTableCrit(tr("Correlation")); }

void FENKGUI::plotTableCrit(QString criterion) {
  int column;
  QString suffix;
  if (criterion == tr("DIC")) {
    column = SummaryTable::DIC;
    suffix = QStringLiteral("DIC.png");
  } else if (criterion == tr("Correlation")) {
    ui::information(summaryDialog, tr("Correlation will be plotted only for runs with covariates."));
    column = SummaryTable::Correlation;
    suffix = QStringLiteral("COR.png");
  } else {
    std::cerr << "Unknown criterion - PlotTableCrit" << std::endl;
    return;
  }

  const SummaryTable *table = summaryDialog->summaryTable;
  std::vector<summarycharts::CriterionRow> rows;
  rows.reserve(static_cast<size_t>(table->rowCount()));
  // Each row is echoed on standard output, twice when it is plotted.
  std::string echo;
  for (int r = 0; r < table->rowCount(); ++r) {
    const summarycharts::CriterionRow row = summarycharts::readCriterionRow(
        cellText(table, r, SummaryTable::Kmax).toStdString(), cellText(table, r, column).toStdString());
    rows.push_back(row);
    std::ostringstream line;
    line << "K=" << row.k << '\t' << row.value << '\n';
    echo += line.str();
    if (row.used) echo += line.str();
  }
  std::cout << echo << std::flush;

  const summarycharts::CriterionSeries series = summarycharts::criterionSeries(rows);
  if (series.empty()) {
    ui::warning(summaryDialog, tr("Nothing to plot: no run of the table has a %1 value.").arg(criterion));
    return;
  }
  const QString file = project.path + "/" + project.baseName() + suffix;
  std::string error;
  if (!summarycharts::drawCriterionChart(series, criterion.toStdString(), file.toStdString(), &error)) {
    ui::warning(summaryDialog, tr("Unable to make chart - Plot"));
    return;
  }
  ui::warning(summaryDialog, tr("Chart save in %1").arg(file));
  loadSummaryPlot(file);
}

void FENKGUI::exportTableToText() {
  SummaryDialog *d = summaryDialog;
  const QString name = UiSeam::current().saveFileName(d, tr("Save Table"), d->popfilePath, QString());
  if (name.isEmpty()) return;  // cancelled
  if (clumpp::sameFile(name, projectFile) || clumpp::sameFile(name, project.path + "/" + project.data)) {
    ui::warning(d, tr("Cannot open file %1! It is a file of the project.").arg(name));
    return;
  }
  const SummaryTable *table = d->summaryTable;
  static const int columns[] = {SummaryTable::RunLabel,     SummaryTable::Kmax,
                                SummaryTable::DIC,          SummaryTable::Correlation,
                                SummaryTable::UsedAdmixture, SummaryTable::TrendDegree};
  QList<QStringList> rows;
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList row;
    for (int c : columns) row << cellText(table, r, c);
    rows << row;
  }
  QString error;
  if (!clumpp::writeWhole(name, clumpp::tableText(rows), &error)) {
    ui::warning(d, tr("Cannot open file %1!").arg(name) + "\n" + error);
    return;
  }
  ui::information(d, tr(" Success! "));
}

void FENKGUI::exportToClumppPopfile() {
  SummaryDialog *d = summaryDialog;
  const QListWidget *list = d->exportListWidget;
  if (list->count() == 0) {
    ui::warning(d, tr("Nothing to export!"));
    return;
  }
  const QString popfile = d->popfileLineEdit->text();
  if (popfile.isEmpty()) {
    ui::warning(d, tr("Cannot open popfile %1!").arg(popfile));
    return;
  }
  const QFileInfo popInfo(popfile);
  const QString nameProblem = clumpp::popfileNameProblem(popInfo.fileName());
  if (!nameProblem.isEmpty()) {
    ui::warning(d, nameProblem);
    return;
  }

  // CLUMPP does not end for one cluster.
  const int K = plainCount(d->clumppKmaxComboBox->currentText());
  QList<const Run *> runs;
  QStringList unknown, single;
  for (int i = 0; i < list->count(); ++i) {
    const QString name = list->item(i)->text();
    const Run *found = nullptr;
    for (const Run &r : project.runs)
      if (r.name == name) {
        found = &r;
        break;
      }
    if (!found) unknown << name;
    else if (plainCount(found->K) < 2) single << name;
    runs << found;
  }
  if (!unknown.isEmpty()) {
    ui::warning(d, tr("These runs are not in the project: %1").arg(unknown.join(", ")));
    return;
  }
  if (K < 2 || !single.isEmpty()) {
    ui::warning(d, tr("CLUMPP needs at least two clusters; not exported: %1")
                       .arg(single.isEmpty() ? tr("Kmax %1").arg(d->clumppKmaxComboBox->currentText())
                                             : single.join(", ")));
    return;
  }

  const bool estimated = d->assignmentComboBox->currentIndex() <= 0;
  const int N = plainCount(project.N);
  if (estimated && N <= 0) {
    ui::warning(d, tr("The project's number of individuals is not a positive number: %1").arg(project.N));
    return;
  }
  QString suffix;
  if (!estimated) {
    suffix = d->assignmentComboBox->currentData().toString();
    ui::warning(d, tr("suffix: %1").arg(suffix));
  }
  QList<clumpp::RunRows> blocks;
  for (const Run *r : runs) {
    clumpp::RunRows b;
    b.run = r->name;
    b.path = estimated ? project.path + "/" + r->TR : project.path + "/" + r->name + "/" + project.data + suffix;
    blocks << b;
  }

  // Never write over what the export reads, the project or its data.
  const QString paramfile = popInfo.absolutePath() + "/paramfile";
  const bool withParamfile = d->paramfileCheckBox->isChecked();
  QStringList guarded{projectFile, project.path + "/" + project.data};
  for (const clumpp::RunRows &b : blocks) guarded << b.path;
  for (const QString &g : guarded) {
    if (clumpp::sameFile(popfile, g) || (withParamfile && clumpp::sameFile(paramfile, g))) {
      ui::warning(d, tr("The export would write over %1, which it reads or which belongs to the project. "
                        "Choose another popfile.").arg(g));
      return;
    }
  }
  if (withParamfile && clumpp::sameFile(popfile, paramfile)) {
    ui::warning(d, tr("The popfile cannot be the paramfile %1. Choose another popfile.").arg(paramfile));
    return;
  }

  for (clumpp::RunRows &b : blocks) {
    QString error;
    const bool read = estimated ? clumpp::readEstimatedRows(b.path, N, &b, &error)
                                : clumpp::readPredictedRows(b.path, &b, &error);
    if (!read) {
      ui::warning(d, tr("Nothing exported: run %1: %2").arg(b.run, error));
      return;
    }
  }
  const QString countProblem = clumpp::rowCountProblem(blocks, estimated ? N : -1);
  if (!countProblem.isEmpty()) {
    ui::warning(d, tr("Nothing exported: %1").arg(countProblem));
    return;
  }

  QString error;
  if (!clumpp::writeWhole(popfile, clumpp::popfileText(blocks), &error)) {
    ui::warning(d, tr("Cannot open popfile %1!").arg(popfile) + "\n" + error);
    return;
  }
  if (withParamfile) {
    const int C = static_cast<int>(blocks.last().rows.size());
    const QByteArray text = clumpp::paramfileText(popInfo.fileName(), K, C, static_cast<int>(blocks.size()));
    if (!clumpp::writeWhole(paramfile, text, &error)) {
      ui::warning(d, tr("The popfile is written, but not the paramfile %1!").arg(paramfile) + "\n" + error);
      return;
    }
  }
  ui::information(d, tr(" Success! "));
}
