/*
 * Keeps the summary dialog's table, averages, combo boxes and candidate lists in step with the
 * project's runs. The chosen range is held as fromIndex and toIndex, positions in project.runs;
 * init, rangeUpdated and removeRun set them, and updateTable or filterRuns turns them into rows.
 * The table is filled before the candidate lists, because those are drawn from the run names in
 * its rows. The range boxes hold one item per run in project order, so a box index is also a run
 * index. Runs must be added to or removed from project.runs before addLastRuns or removeRun is
 * called.
 */
#include "runs/runsummary.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <set>

#include "runs/summarydialog.h"
#include "runs/summaryrows.h"
#include "runs/summarytable.h"
#include "uiseam.h"

namespace {

// The filter's item for 100 %, which keeps every run.
constexpr int kAllRunsFilter = 9;
// Numbers of clusters a run can have; sortedDIC holds one entry per K and
// entry 0 for all runs.
constexpr int kMaxClusters = 216;

// The assignment source of the estimated memberships: its text is padded
// to 72 characters so the combo box is wide enough for the predicted ones.
const QString kEstimatedText = QStringLiteral("Estimated (AP)") + QString(58, QLatin1Char(' '));

int decimalDigits(qsizetype n) { return int(QString::number(n).size()); }

// The run counter after the last "_" of a run name, padded to width digits.
QString runNumber(const QString &name, int width) {
  // Without "_" lastIndexOf gives -1 and the whole name is parsed; text that is no number counts
  // as 0. "run_7" at width 3 gives "007", and a number longer than width is not cut.
  const int number = name.mid(name.lastIndexOf(QLatin1Char('_')) + 1).toInt();
  return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// A run's DIC, NaN when its text is not a finite number.
double dicValue(const Run &run) {
  double v = 0;
  return summary::finiteNumber(run.DIC, &v) ? v : std::nan("");
}

QHash<QString, int> runIndexByName(const QList<Run> &runs) {
  QHash<QString, int> index;
  index.reserve(runs.size());
  for (int i = runs.size() - 1; i >= 0; --i) index.insert(runs.at(i).name, i);  // first wins
  return index;
}

// The project's runs that the table's rows name, top to bottom.
std::vector<const Run *> runsOfTable(const SummaryTable *table, const QList<Run> &runs) {
  // The pointers refer into runs and hold until that list changes. Rows are matched by exact label
  // text, so the label cell must carry the unchanged run name.
  const QHash<QString, int> index = runIndexByName(runs);
  std::vector<const Run *> found;
  found.reserve(size_t(table->rowCount()));
  for (int r = 0; r < table->rowCount(); ++r) {
    const QTableWidgetItem *item = table->item(r, SummaryTable::RunLabel);
    if (!item) continue;
    const auto at = index.constFind(item->text());
    if (at != index.constEnd()) found.push_back(&runs.at(*at));
  }
  return found;
}

// The main window's texts keep its translation context.
QString tr(const char *text) { return QCoreApplication::translate("FENKGUI", text); }

QTableWidgetItem *cell(const QString &text, bool numeric = false) {
  QTableWidgetItem *item = numeric ? new SummaryNumberItem(text) : new QTableWidgetItem(text);
  // Enabled alone means the cell reacts to clicks but can be neither selected nor edited.
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

// The item data is the file suffix that populateCandidateRuns appends to the data name: code "x"
// gives "PPM_x.txt", which must agree with the names predictionOutputBase builds.
void addAssignmentItems(QComboBox *box, const PredictionCodes &codes) {
  box->addItem(kEstimatedText, QStringLiteral("TR.txt"));
  box->addItem(QStringLiteral("Predicted (PPM)"), QStringLiteral("PPM.txt"));
  for (const QString &code : codes)
    box->addItem(QStringLiteral("Predicted (%1)").arg(code), QStringLiteral("PPM_%1.txt").arg(code));
}

}  // namespace

RunSummary::RunSummary(SummaryDialog *dialog, const Project &project) : d(dialog), project(project) {}

void RunSummary::init(const PredictionCodes &codes) {
  d->clear();  // also cuts the window's connections: a second call makes them anew
  const int n = project.runs.size();
  if (n == 0) {
    d->predictKmaxComboBox->addItem(QStringLiteral("all"));
    d->predictKmaxComboBox->setCurrentIndex(0);
    addAssignmentItems(d->assignmentComboBox, PredictionCodes());  // codes come with runs
    d->assignmentComboBox->setCurrentIndex(0);
    fromIndex = d->fromRunComboBox->currentIndex();
    toIndex = d->toRunComboBox->currentIndex();
    d->filterComboBox->setCurrentIndex(kAllRunsFilter);
  } else {
    const int width = decimalDigits(n);
    // The set drops repeated K and sorts them: runs with K 5, 3 and 5 give the items 3 and 5.
    std::set<int> ks;
    QStringList numbers;
    numbers.reserve(n);
    for (const Run &run : project.runs) {
      numbers << runNumber(run.name, width);
      ks.insert(run.K.toInt());
    }
    d->fromRunComboBox->addItems(numbers);
    d->toRunComboBox->addItems(numbers);
    for (int k : ks) {
      d->clumppKmaxComboBox->addItem(QString::number(k));
      d->predictKmaxComboBox->addItem(QString::number(k));
    }
    // "all" stays last, so a K has the same index in both boxes; addLastRuns relies on that to
    // insert at one position in both.
    d->predictKmaxComboBox->addItem(QStringLiteral("all"));
    addAssignmentItems(d->assignmentComboBox, codes);
    d->clumppKmaxComboBox->setCurrentIndex(0);
    d->predictKmaxComboBox->setCurrentIndex(0);
    d->fromRunComboBox->setCurrentIndex(0);
    d->toRunComboBox->setCurrentIndex(n - 1);
    d->assignmentComboBox->setCurrentIndex(0);
    // updateTable reads these members and not the boxes, so they must be set before it is called.
    fromIndex = d->fromRunComboBox->currentIndex();
    toIndex = d->toRunComboBox->currentIndex();
    d->filterComboBox->setCurrentIndex(kAllRunsFilter);
    updateTable();
  }

  if (sorted.size() < std::size_t(kMaxClusters)) sorted.resize(kMaxClusters);
}

bool RunSummary::rangeUpdated() {
  fromIndex = d->fromRunComboBox->currentIndex();
  toIndex = d->toRunComboBox->currentIndex();
  // An empty box has index -1. After either refusal the table stays as it was, but the stored
  // range is already the new one; updateTable and filterRuns take a reversed or negative range as
  // empty.
  if (fromIndex < 0 || toIndex < 0) return false;
  if (toIndex < fromIndex) {
    ui::warning(d, tr("The upper range must be greater than the lower range!"));
    return false;
  }
  {
    // 100 % is the full table that the refill below makes anyway.
    const QSignalBlocker quiet(d->filterComboBox);
    d->filterComboBox->setCurrentIndex(kAllRunsFilter);
  }
  updateTable();
  return true;
}

void RunSummary::addLastRun() { addLastRuns(1); }

void RunSummary::addLastRuns(int count) {
  const int n = project.runs.size();
  if (n == 0 || count <= 0) return;
  {
    // Blocked signals keep the box changes from starting a refill per item; rangeUpdated does it
    // once after the blockers are gone.
    const QSignalBlocker b1(d->fromRunComboBox), b2(d->toRunComboBox),
        b3(d->clumppKmaxComboBox), b4(d->predictKmaxComboBox), b5(d->filterComboBox);
    for (int r = std::max(0, n - count); r < n; ++r) {
      const Run &run = project.runs.at(r);
      // The width follows the run's position, and items already in the boxes keep theirs: the
      // ninth run may show "9" and the tenth "10".
      const QString number = runNumber(run.name, decimalDigits(r + 1));
      // A range that ended at the last run grows to include the new one.
      const bool extend = d->toRunComboBox->currentIndex() == d->toRunComboBox->count() - 1;
      d->toRunComboBox->addItem(number);
      d->fromRunComboBox->addItem(number);
      // With 5 runs and a range up to the fifth, the upper end moves to the sixth; a range up to
      // the third stays. In an empty box the index and count - 1 are both -1, so the first run is
      // chosen too.
      if (extend) d->toRunComboBox->setCurrentIndex(d->toRunComboBox->count() - 1);

      const int K = run.K.toInt();
      const QString k = QString::number(K);
      QComboBox *clumpp = d->clumppKmaxComboBox, *predict = d->predictKmaxComboBox;
      if (clumpp->count() == 0) {
        clumpp->addItem(k);
        predict->insertItem(0, k);
      } else if (clumpp->findText(k, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // The K items are ascending: adding 3 to 2 and 4 gives position 1. In the predict box that
        // position is still before "all".
        int at = 0;
        while (at < clumpp->count() && clumpp->itemText(at).toInt() <= K) ++at;
        clumpp->insertItem(at, k);
        predict->insertItem(at, k);
      }
      d->filterComboBox->setCurrentIndex(kAllRunsFilter);
    }
  }
  rangeUpdated();
}

// The run must be gone from project.runs by now: runIndex is its former position and K its former
// cluster number, and the search below would otherwise find the run itself. Returns true when no
// run is left.
bool RunSummary::removeRun(int runIndex, int K) {
  const int n = project.runs.size();
  {
    const QSignalBlocker b1(d->fromRunComboBox), b2(d->toRunComboBox),
        b3(d->clumppKmaxComboBox), b4(d->predictKmaxComboBox), b5(d->filterComboBox);
    d->toRunComboBox->removeItem(runIndex);
    d->fromRunComboBox->removeItem(runIndex);
    bool shared = false;
    for (const Run &run : project.runs)
      if (run.K.toInt() == K) {
        shared = true;
        break;
      }
    if (!shared) {
      const QString k = QString::number(K);
      for (QComboBox *box : {d->clumppKmaxComboBox, d->predictKmaxComboBox}) {
        const int at = box->findText(k, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) box->removeItem(at);
      }
    }
    d->filterComboBox->setCurrentIndex(kAllRunsFilter);
  }
  if (n > 0) {
    rangeUpdated();
    return false;
  }
  fromIndex = toIndex = -1;
  updateTable();  // empties the table, the averages and the lists
  return true;
}

void RunSummary::updateTable() {
  const int runCount = project.runs.size();
  QList<int> rows;
  // A range that is reversed, unset (-1) or past the last run gives no rows instead of a wrong
  // index.
  if (fromIndex >= 0 && fromIndex <= toIndex && toIndex < runCount) {
    rows.reserve(toIndex - fromIndex + 1);
    for (int i = fromIndex; i <= toIndex; ++i) rows << i;
  }
  fillSummaryTable(rows, rows);
  populateCandidateRuns();
  populatePredictCandidateRuns(d->predictKmaxComboBox->currentIndex());
}

void RunSummary::fillSummaryTable(const QList<int> &rows, const QList<int> &paddedOver) {
  SummaryTable *table = d->summaryTable;
  const QString noPrediction = tr("No Prediction");

  // Widths are those of the whole range, so filtering does not change them.
  int kWidth = 0, dicWidth = 0;
  // Texts that are not plain numbers do not count. With K 3 and 12 in the range kWidth is 2, also
  // when the filter leaves just the run with 3.
  for (int i : paddedOver) {
    const Run &run = project.runs.at(i);
    if (summary::isPlainNumber(run.K)) kWidth = std::max(kWidth, int(run.K.size()));
    if (summary::isPlainNumber(run.DIC))
      dicWidth = std::max(dicWidth, summary::integerPartWidth(run.DIC));
  }

  table->setUpdatesEnabled(false);
  // With sorting on, setItem could move the row being filled, and the next cells would land in
  // another row.
  table->setSortingEnabled(false);
  table->setRowCount(0);  // drops the old items at once
  table->setRowCount(rows.size());
  double dicSum = 0, corSum = 0;
  int dicCount = 0, corCount = 0, covariateRuns = 0;
  for (int r = 0; r < rows.size(); ++r) {
    const Run &run = project.runs.at(rows.at(r));
    table->setItem(r, SummaryTable::RunLabel, cell(run.name));
    table->setItem(r, SummaryTable::Kmax, cell(summary::zeroPadded(run.K, kWidth), true));
    table->setItem(r, SummaryTable::DIC, cell(summary::zeroPadded(run.DIC, dicWidth), true));
    table->setItem(r, SummaryTable::Correlation,
                   cell(run.hasCovariates ? run.COR : noPrediction, true));
    table->setItem(r, SummaryTable::LogLikelihoodHistory, cell(run.LH));
    // Only the admixture engine draws the hard clustering: a run without
    // admixture never has that picture, so its cell is no link.
    QTableWidgetItem *hc = cell(run.HC);
    if (!run.q) hc->setFlags(Qt::NoItemFlags);
    table->setItem(r, SummaryTable::HardClustering, hc);
    table->setItem(r, SummaryTable::AssignmentProbabilities, cell(run.AP));
    table->setItem(r, SummaryTable::PredictedAssignmentProbabilities,
                   cell(run.hasCovariates ? run.PPM : noPrediction));
    table->setItem(r, SummaryTable::UsedAdmixture,
                   cell(run.q ? QStringLiteral("yes") : QStringLiteral("no")));
    table->setItem(r, SummaryTable::TrendDegree, cell(run.trendDegree));

    double v = 0;
    // Sum and count both skip texts without a finite value, so DIC 100, "nan" and 300 pass on 400
    // and 2, and the middle one does not distort the average.
    if (summary::finiteNumber(run.DIC, &v)) {
      dicSum += v;
      ++dicCount;
    }
    if (run.hasCovariates) {
      // Counted apart from corCount to tell a range without covariate runs from one whose
      // correlations are all not finite.
      ++covariateRuns;
      if (summary::finiteNumber(run.COR, &v)) {
        corSum += v;
        ++corCount;
      }
    }
  }
  if (rows.isEmpty()) {
    d->avgDICLabel->clear();
    d->avgCORLabel->clear();
  } else {
    d->avgDICLabel->setText(summary::average(dicSum, dicCount));
    d->avgCORLabel->setText(covariateRuns == 0 ? tr("No covariate")
                                               : summary::average(corSum, corCount));
  }
  table->resizeColumnToContents(SummaryTable::RunLabel);
  table->resizeColumnToContents(SummaryTable::DIC);
  table->setUpdatesEnabled(true);
}

void RunSummary::populateCandidateRuns() {
  const int i = d->clumppKmaxComboBox->currentIndex();
  if (i < 0) return;
  d->candidateListWidget->clear();
  d->exportListWidget->clear();
  const int Kmax = d->clumppKmaxComboBox->itemText(i).toInt();
  const QString suffix = d->assignmentComboBox->currentData().toString();
  QStringList names;
  for (const Run *run : runsOfTable(d->summaryTable, project.runs)) {
    if (run->K.toInt() != Kmax) continue;
    if (QFileInfo::exists(project.path + "/" + run->name + "/" + project.data + suffix))
      names << run->name;
  }
  d->candidateListWidget->addItems(names);
  d->updateButtons();  // the arrows follow the refilled lists
}

void RunSummary::populatePredictCandidateRuns(int KmaxIndex) {
  if (KmaxIndex < 0) return;
  d->predictCandidateListWidget->clear();
  d->predictListWidget->clear();
  const QString text = d->predictKmaxComboBox->itemText(KmaxIndex);
  const bool all = text == QLatin1String("all");
  const int Kmax = text.toInt();
  QStringList names;
  for (const Run *run : runsOfTable(d->summaryTable, project.runs))
    if (run->hasCovariates && (all || run->K.toInt() == Kmax)) names << run->name;
  d->predictCandidateListWidget->addItems(names);
  d->predictUpdateButtons();
}

void RunSummary::updateDICTable(const QStringList &runIndices, int Kmax) {
  // Kmax 0 stands for all runs, so no K is compared; other values must match the K of the listed
  // runs.
  if (Kmax < 0 || Kmax >= kMaxClusters) return;
  if (sorted.size() < std::size_t(kMaxClusters)) sorted.resize(kMaxClusters);
  std::vector<double> &entry = sorted[std::size_t(Kmax)];
  entry.clear();
  entry.reserve(std::size_t(runIndices.size()));
  for (const QString &text : runIndices) {
    const int i = text.toInt();
    if (i < 0 || i >= project.runs.size()) continue;
    const Run &run = project.runs.at(i);
    if (Kmax != 0 && run.K.toInt() != Kmax) {
      ui::warning(d, tr("Internal Error! Please Select Runs to Export Manually."));
      return;
    }
    entry.push_back(dicValue(run));
  }
  // Values that are not numbers go last, after every DIC.
  std::sort(entry.begin(), entry.end(), [](double a, double b) {
    // A plain a < b is false whenever NaN takes part, which would break the strict ordering
    // std::sort needs. Here a number precedes NaN and two NaN are equal: 5, NaN, 3 becomes 3, 5,
    // NaN.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
  });
}

void RunSummary::filterRuns(int percentageIndex) {
  if (percentageIndex < 0) return;
  QString item = d->filterComboBox->itemText(percentageIndex);
  // Drops the last character, the percent sign: "50%" becomes 50. Text that is still not a number
  // gives 0.
  item.chop(1);
  const int percent = item.trimmed().toInt();

  // Starts from the stored range and not from the rows shown, so going from a narrow filter to a
  // wider one brings runs back.
  QList<int> range;
  if (fromIndex >= 0 && fromIndex <= toIndex && toIndex < project.runs.size())
    for (int i = fromIndex; i <= toIndex; ++i) range << i;
  if (range.isEmpty() || percent >= 100) {
    updateTable();
    return;
  }

  QStringList indices;
  indices.reserve(range.size());
  std::vector<double> dic;
  dic.reserve(std::size_t(range.size()));
  // range and dic share positions, so kept[r] tells about range[r]; a run without a finite DIC
  // enters as NaN to keep them aligned.
  for (int i : range) {
    indices << QString::number(i);
    dic.push_back(dicValue(project.runs.at(i)));
  }
  updateDICTable(indices, 0);
  const std::vector<bool> kept = summary::lowestDicKept(dic, percent);
  QList<int> rows;
  for (int r = 0; r < range.size(); ++r)
    if (kept[std::size_t(r)]) rows << range.at(r);

  fillSummaryTable(rows, range);
  populateCandidateRuns();
  // Sorted as text, so "run_10" comes before "run_2"; updateTable leaves the lists in table order.
  d->candidateListWidget->sortItems(Qt::AscendingOrder);
  populatePredictCandidateRuns(d->predictKmaxComboBox->currentIndex());
  d->predictCandidateListWidget->sortItems(Qt::AscendingOrder);
}
