// The summary's DIC and correlation charts: the per-K series as numbers, the
// PNG written and reloaded in the workspace, and a chart with nothing to plot.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <cmath>

#include "fenkguiaccess.h"
#include "summarycharts.h"
#include "runs/summarydialog.h"
#include "runs/summarytable.h"
#include "testsupport.h"

using namespace fenkshell;

namespace {

struct Cell {
  const char *k;
  const char *value;
};

std::vector<CriterionRow> rowsOf(const std::vector<Cell> &cells) {
  std::vector<CriterionRow> rows;
  for (const Cell &c : cells) rows.push_back(readCriterionRow(c.k, c.value));
  return rows;
}

// Fills the summary table with rows of (Kmax, DIC, correlation).
void fillTable(SummaryTable *t, const std::vector<std::array<const char *, 3>> &rows) {
  t->setSortingEnabled(false);
  t->setRowCount(0);
  t->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    t->setItem(r, SummaryTable::RunLabel, new QTableWidgetItem(QStringLiteral("field_RUN_%1").arg(r + 1)));
    t->setItem(r, SummaryTable::Kmax, new QTableWidgetItem(rows[r][0]));
    t->setItem(r, SummaryTable::DIC, new QTableWidgetItem(rows[r][1]));
    t->setItem(r, SummaryTable::Correlation, new QTableWidgetItem(rows[r][2]));
  }
}

// The picture a document window shows, in the file's own pixel format.
QImage shownImage(GraphWindow *w) {
  const QLabel *label = w->findChild<QLabel *>();
  return label ? label->pixmap().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace

class SummaryChartsTest : public QObject {
  Q_OBJECT
  QTemporaryDir *tmp = nullptr;

private slots:
  void init() { tmp = new QTemporaryDir; }
  void cleanup() { delete tmp; }

  // Which cells take part: K a plain decimal within 1..216 (zeros in front
  // allowed), the value a finite number other than 0.
  void readsCells() {
    const struct {
      const char *k, *value;
      int wantK;
      double wantValue;
      bool used;
    } cases[] = {
        {"2", "100.5", 2, 100.5, true},
        {"002", "-123.4", 2, -123.4, true},
        {"216", "1e5", 216, 1e5, true},
        {"217", "10", 217, 10, false},
        {"0", "10", 0, 10, false},
        {"-3", "10", -3, 10, false},
        {"2x", "10", 0, 10, false},
        {"", "10", 0, 10, false},
        {"3", "0", 3, 0, false},
        {"3", "No Prediction", 3, 0, false},
        {"3", "", 3, 0, false},
        {"3", "12abc", 3, 0, false},
    };
    for (const auto &c : cases) {
      const CriterionRow r = readCriterionRow(c.k, c.value);
      QVERIFY2(r.k == c.wantK && r.value == c.wantValue && r.used == c.used, c.value);
    }
    for (const char *v : {"nan", "NaN", "inf", "-inf", "1e999"})
      QVERIFY2(!readCriterionRow("3", v).used, v);
  }

  // Means and population deviations per K, over an axis without gaps.
  void seriesPerK() {
    // Two runs at K = 2 and one at K = 3; the zero, the non-numbers and the
    // K out of range neither count nor widen the axis.
    CriterionSeries s = criterionSeries(rowsOf({{"2", "100"}, {"02", "110"}, {"3", "130"}, {"4", "0"},
                                                {"1", "nan"}, {"5", "No Prediction"}, {"300", "5"}}));
    QCOMPARE(s.k, (std::vector<int>{2, 3}));
    QCOMPARE(s.count, (std::vector<int>{2, 1}));
    QCOMPARE(s.mean, (std::vector<double>{105, 130}));
    QCOMPARE(s.spread, (std::vector<double>{5, 0}));

    // K = 2 and 5 only: four positions, the two empty ones without a value.
    s = criterionSeries(rowsOf({{"5", "-10"}, {"2", "-20"}, {"5", "-30"}}));
    QCOMPARE(s.k, (std::vector<int>{2, 3, 4, 5}));
    QCOMPARE(s.count, (std::vector<int>{1, 0, 0, 2}));
    QCOMPARE(s.mean[0], -20.0);
    QCOMPARE(s.mean[3], -20.0);
    QCOMPARE(s.spread[3], 10.0);
    for (int i : {1, 2}) QVERIFY(std::isnan(s.mean[i]) && std::isnan(s.spread[i]));

    // Nothing plottable: an empty series.
    QVERIFY(criterionSeries(rowsOf({{"2", "0"}, {"3", "No Prediction"}, {"abc", "5"}})).empty());
    QVERIFY(criterionSeries({}).empty());
  }

  // Large equal or near DICs: a sum of squares minus the squared mean loses
  // every digit there and can go below zero (a NaN deviation).
  void spreadOfLargeValues() {
    CriterionSeries s = criterionSeries(rowsOf({{"2", "0.1"}, {"2", "0.1"}, {"2", "0.1"}, {"3", "123456789.1"},
                                                {"3", "123456789.1"}, {"3", "123456789.1"}}));
    QCOMPARE(s.spread, (std::vector<double>{0, 0}));
    s = criterionSeries(rowsOf({{"4", "100000001"}, {"4", "100000003"}}));
    QCOMPARE(s.mean[0], 100000002.0);
    QCOMPARE(s.spread[0], 1.0);
  }

  // The chart is a complete 900 x 600 PNG; nothing is left behind when it
  // cannot be written or has nothing to show.
  void drawsChart() {
    const CriterionSeries s = criterionSeries(rowsOf({{"2", "100"}, {"2", "110"}, {"5", "130"}}));
    const std::string path = (tmp->path() + "/xDIC.png").toStdString();
    std::string error;
    QVERIFY(drawCriterionChart(s, "DIC", path, &error));
    const QImage image(QString::fromStdString(path));
    QCOMPARE(image.size(), QSize(900, 600));
    // The chart's background colour at a corner inside the raised border.
    QCOMPARE(image.pixel(10, 590) & 0xffffff, 0xffffccu);

    const std::string missing = (tmp->path() + "/no/such/dir/xDIC.png").toStdString();
    QVERIFY(!drawCriterionChart(s, "DIC", missing, &error));
    QVERIFY(!error.empty());
    const std::string empty = (tmp->path() + "/emptyDIC.png").toStdString();
    QVERIFY(!drawCriterionChart(CriterionSeries{}, "DIC", empty, &error));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(empty)));
    QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{"xDIC.png"});
  }

  // Through the dialog's buttons: the chart is written beside the project
  // file, under the name's part before its first dot, and shown; a second
  // plot rewrites it and reloads the one window that shows it.
  void plotsFromTheTable() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.project().path = tmp->path();
    a.project().name = "field.survey";
    auto *d = w.findChild<SummaryDialog *>();
    QVERIFY(d);
    const QString chart = tmp->path() + "/fieldDIC.png";

    fillTable(d->summaryTable, {{"02", "100", "No Prediction"}, {"2", "110", "No Prediction"}, {"3", "130", "nan"}});
    seam.expectWarning("Chart save in " + chart);
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableDIC"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(completeFile(chart));
    const QImage first(chart);
    QCOMPARE(first.size(), QSize(900, 600));
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QCOMPARE(shownImage(a.windows<GraphWindow>().first()), first.convertToFormat(QImage::Format_RGB32));

    fillTable(d->summaryTable, {{"2", "100", "0.5"}, {"4", "90", "0.7"}});
    seam.expectWarning("Chart save in " + chart);
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableDIC"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QImage second(chart);
    QVERIFY(second != first);
    QCOMPARE(a.windows<GraphWindow>().size(), 1);
    QCOMPARE(shownImage(a.windows<GraphWindow>().first()), second.convertToFormat(QImage::Format_RGB32));

    // The correlation chart has its own file, after the notice on covariates.
    seam.expectInformation("Correlation will be plotted only for runs with covariates.");
    seam.expectWarning("Chart save in " + tmp->path() + "/fieldCOR.png");
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableCOR"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(a.windows<GraphWindow>().size(), 2);
  }

  // No run of the table has a value of the criterion: a warning, and neither
  // a file nor a window (nor a chart of NaN points).
  void nothingToPlot() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.project().path = tmp->path();
    a.project().name = "field";
    auto *d = w.findChild<SummaryDialog *>();
    fillTable(d->summaryTable, {{"2", "0", "No Prediction"}, {"3", "nan", "No Prediction"}, {"x", "5", "inf"}});
    seam.expectInformation("covariates");
    seam.expectWarning("Nothing to plot");
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableCOR"));
    seam.expectWarning("Nothing to plot");
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableDIC"));
    fillTable(d->summaryTable, {});
    seam.expectWarning("Nothing to plot");
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableDIC"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(QDir(tmp->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(a.windows<GraphWindow>().isEmpty());
  }

  // A project folder that cannot take the chart: the failure is told and no
  // window opens.
  void unwritableFolder() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    a.project().path = tmp->path() + "/gone";
    a.project().name = "field";
    fillTable(w.findChild<SummaryDialog *>()->summaryTable, {{"2", "100", "0"}});
    seam.expectWarning("Unable to make chart - Plot");
    QVERIFY(QMetaObject::invokeMethod(&w, "plotTableDIC"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.windows<GraphWindow>().isEmpty());
    QVERIFY(QDir(tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  }
};

FENK_GUI_TEST_MAIN(SummaryChartsTest)
#include "summarycharts_test.moc"
