// The summary's DIC and correlation charts: the per-K series as numbers, the
// PNG written and reloaded in the workspace, and a chart with nothing to plot.
#include <QImage>
#include <QPushButton>
#include <cmath>

#include "fenkguiaccess.h"
#include "runs/summarycharts.h"
#include "runs/summarydialog.h"
#include "runs/summarytable.h"
#include "testsupport.h"

using namespace summarycharts;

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
};

FENK_GUI_TEST_MAIN(SummaryChartsTest)
#include "summarycharts_test.moc"
