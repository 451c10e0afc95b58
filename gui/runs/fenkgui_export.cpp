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
#include "savefile.h"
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

// Every file of the project: an export must never replace one of them.
clumpp::OwnedFiles ownedFiles(const Project &project, const QString &projectFile, const Run &currentRun) {
  clumpp::OwnedFiles owned;
  owned.files << projectFile;
  // Its lock (written over, it names nobody and another shell takes the
  // project) and the copies of a damaged project file that the user kept.
  if (!projectFile.isEmpty()) owned.files << ProjectLock::lockFileFor(projectFile) << damagedCopies(projectFile);
  if (!project.geoData.isEmpty()) owned.files << project.geoData;
  const QString base = project.path + "/";
  for (const QString &name : {project.data, project.znoAdm, project.zadmCAR, project.zadmBYM, project.mlnoAdm,
                              project.mlAdmCAR, project.mlAdmBYM})
    if (!name.isEmpty()) owned.files << base + name;
  // Without coordinates the three names hold "No", not files.
  if (project.hasSpatialCoord)
    for (const QString &name : {project.v, project.n, project.c})
      if (!name.isEmpty()) owned.files << base + name;
  // The summary's charts.
  owned.files << base + project.chartName() + "DIC.png" << base + project.chartName() + "COR.png";
  for (const Run &r : project.runs)
    if (!r.name.isEmpty()) owned.folders << base + r.name;
  // The folder of a run under way (not registered yet).
  if (!currentRun.name.isEmpty()) owned.folders << base + currentRun.name;
  return owned;
}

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
  std::vector<fenkshell::CriterionRow> rows;
  rows.reserve(static_cast<size_t>(table->rowCount()));
  // Each row is echoed on standard output, twice when it is plotted.
  std::string echo;
  for (int r = 0; r < table->rowCount(); ++r) {
    const fenkshell::CriterionRow row = fenkshell::readCriterionRow(
        cellText(table, r, SummaryTable::Kmax).toStdString(), cellText(table, r, column).toStdString());
    rows.push_back(row);
    std::ostringstream line;
    line << "K=" << row.k << '\t' << row.value << '\n';
    echo += line.str();
    if (row.used) echo += line.str();
  }
  std::cout << echo << std::flush;

  const fenkshell::CriterionSeries series = fenkshell::criterionSeries(rows);
  if (series.empty()) {
    ui::warning(summaryDialog, tr("Nothing to plot: no run of the table has a %1 value.").arg(criterion));
    return;
  }
  const QString file = project.path + "/" + project.chartName() + suffix;
  std::string error;
  if (!fenkshell::drawCriterionChart(series, criterion.toStdString(), file.toStdString(), &error)) {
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
  // Checked and written where the write lands: a link, even to a file not
  // there yet, cannot lead the export into the project.
  const QString target = clumpp::writeTarget(name);
  if (target.isEmpty()) {
    ui::warning(d, tr("Cannot open file %1!").arg(name) + "\n" + tr("Too many levels of symbolic links"));
    return;
  }
  if (!clumpp::ownedBy(ownedFiles(project, projectFile, currentRun), target).isEmpty()) {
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
  if (!saveWholeFile(target, clumpp::tableText(rows), &error)) {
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

  // Never write over what the export reads or any file of the project. Both
  // files are checked and written where the writes land (links followed,
  // also dangling ones), so the check sees the files that would change.
  const QString paramfile = popInfo.absolutePath() + "/paramfile";
  const bool withParamfile = d->paramfileCheckBox->isChecked();
  const QStringList typed = withParamfile ? QStringList{popfile, paramfile} : QStringList{popfile};
  QStringList targets;
  for (const QString &name : typed) {
    targets << clumpp::writeTarget(name);
    if (targets.last().isEmpty()) {
      ui::warning(d, tr("Cannot open popfile %1!").arg(popfile) + "\n" +
                         tr("%1: Too many levels of symbolic links").arg(name));
      return;
    }
  }
  clumpp::OwnedFiles guarded = ownedFiles(project, projectFile, currentRun);
  for (const clumpp::RunRows &b : blocks) guarded.files << b.path;
  for (const QString &target : targets) {
    const QString owned = clumpp::ownedBy(guarded, target);
    if (!owned.isEmpty()) {
      ui::warning(d, tr("The export would write over %1, which it reads or which belongs to the project. "
                        "Choose another popfile.").arg(owned));
      return;
    }
  }
  if (withParamfile && clumpp::sameFile(targets[0], targets[1])) {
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

  QList<QPair<QString, QByteArray>> files{{targets[0], clumpp::popfileText(blocks)}};
  if (withParamfile) {
    const int C = static_cast<int>(blocks.last().rows.size());
    files.append({targets[1], clumpp::paramfileText(popInfo.fileName(), K, C, static_cast<int>(blocks.size()))});
  }
  // The fields may still name another project's export: never replace a
  // file unasked.
  QStringList existing;
  for (const QString &name : typed) {
    const QFileInfo fi(name);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir())) existing << name;  // a folder is refused below
  }
  if (!existing.isEmpty() &&
      !ui::question(d, existing.size() == 1
                           ? tr("The file %1 already exists.\nDo you want to replace it?").arg(existing.first())
                           : tr("These files already exist:\n%1\nDo you want to replace them?")
                                 .arg(existing.join(QLatin1Char('\n')))))
    return;
  QString error;
  if (!saveWholeFiles(files, &error)) {
    ui::warning(d, tr("Cannot open popfile %1!").arg(popfile) + "\n" + error);
    return;
  }
  ui::information(d, tr(" Success! "));
}
