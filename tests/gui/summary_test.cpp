// The summary of a project's runs on the real main window: a project of six
// real runs (fenk without admixture, K = 2..4, two runs each, seeded) made
// once and copied for every test; the table, its padding and averages
// against the runs' own files, the candidate lists, the lowest-DIC filter,
// the range, runs registered and deleted, opening pictures; the dialog's
// own list moves; and the padding and filter rules as tables of cases.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <limits>

#include "simproject.h"
#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "runs/newrundialog.h"
#include "runs/predictoptiondialog.h"
#include "runs/runbatch.h"
#include "runs/runsummary.h"
#include "runs/summaryrows.h"
#include "runs/summarytable.h"
#include "testsupport.h"

namespace {

QString firstLineOf(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  const qsizetype end = all.indexOf('\n');
  return QString::fromLatin1(end < 0 ? all : all.left(end));
}

bool copyTree(const QString &from, const QString &to) {
  QDir source(from);
  if (!QDir().mkpath(to)) return false;
  for (const QFileInfo &fi : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + "/" + fi.fileName();
    if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
      return false;
  }
  return true;
}

QStringList column(QTableWidget *t, int c) {
  QStringList texts;
  for (int r = 0; r < t->rowCount(); ++r) texts << (t->item(r, c) ? t->item(r, c)->text() : "<none>");
  return texts;
}

QStringList items(QComboBox *box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

QStringList items(QListWidget *list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QString mean(const QStringList &values) {
  double sum = 0;
  for (const QString &v : values) sum += v.toDouble();
  return QString::number(sum / values.size(), 'g', 6);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

class SummaryTest : public QObject {
  Q_OBJECT
  QTemporaryDir master;  // the six-run project, made once
  QString masterProject;
  QTemporaryDir *tmp = nullptr;
  QString P;  // this test's copy of the project
  QString oldCwd;

  QString projectFileOf(const QString &dir) const {
    const QStringList tp = QDir(dir).entryList({"*.tp"}, QDir::Files);
    return tp.isEmpty() ? QString() : dir + "/" + tp.first();
  }

  // Loads this test's copy of the project.
  bool load(FenkGuiTestAccess &a) {
    if (!a.loadProject(projectFileOf(P))) return false;
    a.updateMenus();  // as opening a project does
    return true;
  }

  // Registers a run as the run batch does: appended, then announced.
  static void registerRun(FenkGuiTestAccess &a, RunSummary *summary, const Run &model, int number,
                          const QString &K) {
    Run r = model;
    r.name = QStringLiteral("lake_RUN_%1").arg(number, 6, 10, QLatin1Char('0'));
    r.K = K;
    a.project().runs.append(r);
    summary->addLastRun();
  }

  // A window, with the answers to its boxes, and its run summary.
  struct Opened {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    RunSummary *summary = w.runSummary();
    SummaryDialog *d = summary->dialog();
  };

private slots:
  void initTestCase() {
    // The engine and the simulator are built with the whole tree.
    QVERIFY2(QFileInfo(FENK_BIN_DIR "/fenk").isExecutable(), "build fenk first");
    QVERIFY2(QFileInfo(FENK_BIN_DIR "/fenksim").isExecutable(), "build fenksim first");
    qputenv("GSL_RNG_SEED", "7");
    const QString root = QFileInfo(master.path()).canonicalFilePath();
    const QString data = root + "/sim.txt", engines = root + "/engines";
    masterProject = root + "/project";
    QVERIFY(QDir().mkpath(masterProject) && QDir().mkpath(engines));
    QCOMPARE(QProcess::execute(FENK_BIN_DIR "/fenksim", {"--quiet", "--seed=11", "--N=30", "--L=6",
                                                         "--coords", "--quant=1", "--out=" + data}),
             0);
    QVERIFY(QFile::copy(data, masterProject + "/pop.txt"));
    QVERIFY(QFile::link(FENK_BIN_DIR "/fenk", engines + "/fenk"));
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(engines));

    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    seam.expectExec(
        [this](QDialog *d) { return fillSimProject(d, {"lake", masterProject, masterProject + "/pop.txt"}); });
    a.action("newProjectAct")->trigger();
    seam.expectExec([](QDialog *d) {
      auto *dialog = qobject_cast<NewRunDialog *>(d);
      if (!dialog) return int(QDialog::Rejected);
      dialog->noAdmRadioButton->setChecked(true);
      dialog->runsLineEdit->setText("2");
      dialog->kLineEdit->setText("2");
      dialog->scriptCheckBox->setChecked(true);
      dialog->toKLineEdit->setText("4");
      dialog->sweepsLineEdit->setText("60");
      dialog->burnInLineEdit->setText("20");
      dialog->accept();
      return dialog->result();
    });
    a.action("runAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QTRY_VERIFY_WITH_TIMEOUT(w.runBatch()->isOver() && w.runBatch()->index() >= 6, 120000);
    QCOMPARE(a.project().runs.size(), 6);
    // The summary followed every registration.
    QCOMPARE(w.runSummary()->dialog()->summaryTable->rowCount(), 6);
    a.closeProject();
    QDir::setCurrent(oldCwd);
  }

  void init() {
    tmp = new QTemporaryDir;
    P = QFileInfo(tmp->path()).canonicalFilePath() + "/lake project";
    QVERIFY(copyTree(masterProject, P));
  }
  void cleanup() {
    delete tmp;
    tmp = nullptr;
  }

  // Rows, cells and averages against the runs' own files; the lists and the
  // candidate sets of both groups.
  void tableOfSixRuns() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    a.action("summarizeAct")->trigger();
    QVERIFY(d->isVisible());
    QVERIFY(a.summarizing());
    QVERIFY(!a.action("summarizeAct")->isEnabled());
    QCOMPARE(d->windowTitle(), QString("Summarize Project Runs"));

    SummaryTable *t = d->summaryTable;
    QCOMPARE(t->rowCount(), 6);
    QStringList names, dics, cors;
    for (int k = 1; k <= 6; ++k) {
      const QString name = QStringLiteral("lake_RUN_%1").arg(k, 6, 10, QLatin1Char('0'));
      names << name;
      dics << firstLineOf(P + "/" + name + "/pop.txtDIC.txt");
      cors << firstLineOf(P + "/" + name + "/pop.txtCOR.txt");
    }
    QCOMPARE(column(t, 0), names);
    QCOMPARE(column(t, 1), QStringList({"2", "2", "3", "3", "4", "4"}));
    // DICs padded to the longest integer part among them.
    int width = 0;
    for (const QString &dic : dics) width = std::max(width, summary::integerPartWidth(dic));
    QStringList padded;
    for (const QString &dic : dics) padded << summary::zeroPadded(dic, width);
    QCOMPARE(column(t, 2), padded);
    QCOMPARE(column(t, 3), cors);
    for (int r = 0; r < 6; ++r) {
      const Run &run = a.project().runs.at(r);
      QCOMPARE(t->item(r, 4)->text(), run.LH);
      QCOMPARE(t->item(r, 5)->text(), run.HC);
      QCOMPARE(t->item(r, 6)->text(), run.AP);
      QCOMPARE(t->item(r, 7)->text(), run.PPM);
      QCOMPARE(t->item(r, 8)->text(), QString("no"));
      QCOMPARE(t->item(r, 9)->text(), QString("1"));
      QCOMPARE(t->item(r, 0)->flags(), Qt::ItemIsEnabled);
    }
    QCOMPARE(d->avgDICLabel->text(), mean(dics));
    QCOMPARE(d->avgCORLabel->text(), mean(cors));

    QCOMPARE(items(d->fromRunComboBox), QStringList({"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(items(d->toRunComboBox), items(d->fromRunComboBox));
    QCOMPARE(d->toRunComboBox->currentIndex(), 5);
    QCOMPARE(d->filterComboBox->currentText(), QString("100 %"));
    QCOMPARE(items(d->clumppKmaxComboBox), QStringList({"2", "3", "4"}));
    QCOMPARE(items(d->predictKmaxComboBox), QStringList({"2", "3", "4", "all"}));
    QCOMPARE(d->assignmentComboBox->count(), 2);
    QCOMPARE(d->assignmentComboBox->itemText(0).size(), 72);
    QCOMPARE(d->assignmentComboBox->itemData(0).toString(), QString("TR.txt"));
    QCOMPARE(d->assignmentComboBox->itemData(1).toString(), QString("PPM.txt"));

    QCOMPARE(items(d->candidateListWidget), names.mid(0, 2));
    QCOMPARE(items(d->predictCandidateListWidget), names.mid(0, 2));
    d->clumppKmaxComboBox->setCurrentIndex(2);
    QCOMPARE(items(d->candidateListWidget), names.mid(4, 2));
    // A source whose file a run lacks leaves that run out.
    QVERIFY(QFile::remove(P + "/" + names[5] + "/pop.txtPPM.txt"));
    d->assignmentComboBox->setCurrentIndex(1);
    QCOMPARE(items(d->candidateListWidget), names.mid(4, 1));
    d->predictKmaxComboBox->setCurrentIndex(3);  // "all"
    QCOMPARE(items(d->predictCandidateListWidget), names);
    d->predictKmaxComboBox->setCurrentIndex(1);
    QCOMPARE(items(d->predictCandidateListWidget), names.mid(2, 2));

    // A chosen run goes back when the candidates are rebuilt.
    d->predictCandidateListWidget->item(0)->setSelected(true);
    d->predictc2ePushButton->click();
    QCOMPARE(items(d->predictListWidget), names.mid(2, 1));
    d->predictKmaxComboBox->setCurrentIndex(0);
    QCOMPARE(d->predictListWidget->count(), 0);

    // Runs without covariates: "No Prediction" twice, never a prediction
    // candidate, and no correlation average.
    for (Run &run : a.project().runs) run.hasCovariates = false;
    summary->updateTable();
    QCOMPARE(column(t, 3), QStringList(6, "No Prediction"));
    QCOMPARE(column(t, 7), QStringList(6, "No Prediction"));
    QCOMPARE(d->avgCORLabel->text(), QString("No covariate"));
    QCOMPARE(d->predictCandidateListWidget->count(), 0);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    d->close();
    QVERIFY(!a.summarizing());
    QVERIFY(a.action("summarizeAct")->isEnabled());
  }

  // Padding of K and DIC (plain numbers only) and sorting by value while the
  // text stays as written.
  void paddingAndNumericSort() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    QList<Run> &runs = a.project().runs;
    const QStringList K = {"2", "10", "3", "2", "4", "2"};
    const QStringList dic = {"12345.6", "98.7", "-123.4", "nan", "7", "1e3"};
    for (int r = 0; r < 6; ++r) {
      runs[r].K = K[r];
      runs[r].DIC = dic[r];
    }
    summary->updateTable();
    SummaryTable *t = summary->dialog()->summaryTable;
    QCOMPARE(column(t, 1), QStringList({"02", "10", "03", "02", "04", "02"}));
    QCOMPARE(column(t, 2), QStringList({"12345.6", "098.7", "-123.4", "nan", "00007", "1e3"}));
    // Non-numbers left out of the average: (12345.6 + 98.7 - 123.4 + 7 + 1000) / 5.
    QCOMPARE(summary->dialog()->avgDICLabel->text(), QString::number(13327.9 / 5, 'g', 6));

    // The first title click sorts descending, the next ascending; texts
    // that are not numbers end last either way.
    t->horizontalHeader()->sectionClicked(2);
    QCOMPARE(column(t, 2), QStringList({"12345.6", "1e3", "098.7", "00007", "-123.4", "nan"}));
    t->horizontalHeader()->sectionClicked(2);
    QCOMPARE(column(t, 2), QStringList({"-123.4", "00007", "098.7", "1e3", "12345.6", "nan"}));
    t->horizontalHeader()->sectionClicked(0);  // descending by text
    QCOMPARE(column(t, 0).first(), QString("lake_RUN_000006"));
    t->horizontalHeader()->sectionClicked(1);
    QCOMPARE(column(t, 1), QStringList({"02", "02", "02", "03", "04", "10"}));
    // A refill writes the rows in run order again.
    summary->updateTable();
    QCOMPARE(column(t, 0).first(), QString("lake_RUN_000001"));

    // K 2 and 3 only: no padding; DIC 12345.6 and 987.65: unchanged.
    for (int r = 0; r < 6; ++r) {
      runs[r].K = r % 2 ? "3" : "2";
      runs[r].DIC = r % 2 ? "987.65" : "12345.6";
    }
    summary->updateTable();
    QCOMPARE(column(t, 1), QStringList({"2", "3", "2", "3", "2", "3"}));
    QCOMPARE(column(t, 2).mid(0, 2), QStringList({"12345.6", "987.65"}));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a mouse click makes the header set its own sort indicator
  // (ascending for a new column) before the table reads it, so every click
  // with the mouse sorted ascending. Clicks as the user makes them: the
  // first sorts descending, each further one reverses, whichever title.
  void titleClicksWithTheMouse() {
    SummaryTable t;
    const QStringList dic = {"310.5", "95", "1e3", "120.25"};
    t.setRowCount(dic.size());
    for (int r = 0; r < dic.size(); ++r) {
      t.setItem(r, SummaryTable::RunLabel, new QTableWidgetItem(QStringLiteral("r_%1").arg(r + 1)));
      t.setItem(r, SummaryTable::DIC, new SummaryNumberItem(dic[r]));
    }
    t.resize(1200, 300);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    QHeaderView *header = t.horizontalHeader();
    auto click = [&](int col) {
      const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    const QStringList down = {"1e3", "310.5", "120.25", "95"};
    QStringList up = down;
    std::reverse(up.begin(), up.end());
    click(SummaryTable::DIC);
    QCOMPARE(column(&t, SummaryTable::DIC), down);
    click(SummaryTable::DIC);
    QCOMPARE(column(&t, SummaryTable::DIC), up);
    click(SummaryTable::DIC);
    QCOMPARE(column(&t, SummaryTable::DIC), down);
    click(SummaryTable::RunLabel);  // another title: the direction still alternates
    QCOMPARE(column(&t, SummaryTable::RunLabel), QStringList({"r_1", "r_2", "r_3", "r_4"}));
    click(SummaryTable::RunLabel);
    QCOMPARE(column(&t, SummaryTable::RunLabel), QStringList({"r_4", "r_3", "r_2", "r_1"}));
  }

  void paddingRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("padded");
    QTest::newRow("K") << "2" << 2 << "02";
    QTest::newRow("DIC with fraction") << "98.7" << 5 << "098.7";
    QTest::newRow("already wide") << "987.65" << 5 << "987.65";
    QTest::newRow("negative") << "-123.4" << 8 << "-123.4";
    QTest::newRow("nan") << "nan" << 5 << "nan";
    QTest::newRow("exponent") << "1e5" << 5 << "1e5";
    QTest::newRow("empty") << "" << 3 << "";
    QTest::newRow("two points") << "1.2.3" << 7 << "1.2.3";
  }
  void paddingRules() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, padded);
    QCOMPARE(summary::zeroPadded(text, width), padded);
  }

  void averageFormat_data() {
    QTest::addColumn<double>("sum");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << 300.0 << 2 << "150";
    QTest::newRow("large") << 2469134.0 << 2 << "1.23457e+06";
    QTest::newRow("small") << 0.0001 << 2 << "5e-05";
    QTest::newRow("nothing averaged") << 0.0 << 0 << "-";
  }
  void averageFormat() {
    QFETCH(double, sum);
    QFETCH(int, count);
    QFETCH(QString, shown);
    QCOMPARE(summary::average(sum, count), shown);
  }

  void filterCases_data() {
    QTest::addColumn<QList<double>>("dic");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QList<bool>>("kept");
    const QList<double> ten = {5, 1, 9, 3, 7, 2, 10, 4, 8, 6};
    QTest::newRow("30 % of 10 distinct: the 3 lowest")
        << ten << 30 << QList<bool>{0, 1, 0, 1, 0, 1, 0, 0, 0, 0};
    QTest::newRow("ties at the threshold stay")
        << QList<double>{5, 1, 3, 3, 7, 2, 10, 4, 8, 6} << 30
        << QList<bool>{0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
    QTest::newRow("10 % of 5 keeps one") << QList<double>{50, 40, 30, 20, 10} << 10
                                         << QList<bool>{0, 0, 0, 0, 1};
    QTest::newRow("one run") << QList<double>{3} << 10 << QList<bool>{1};
    QTest::newRow("100 % keeps all, non-numbers too")
        << QList<double>{NaN, 1, 2} << 100 << QList<bool>{1, 1, 1};
    QTest::newRow("non-numbers rank last") << QList<double>{NaN, 9, 8, NaN} << 50
                                           << QList<bool>{0, 1, 1, 0};
    QTest::newRow("too few numbers: first non-number in table order")
        << QList<double>{NaN, 9, NaN} << 70 << QList<bool>{1, 1, 0};
    QTest::newRow("only non-numbers") << QList<double>{NaN, NaN} << 10 << QList<bool>{1, 0};
    QTest::newRow("infinity is no number")
        << QList<double>{std::numeric_limits<double>::infinity(), 2} << 50 << QList<bool>{0, 1};
    QTest::newRow("negative DICs") << QList<double>{-5, -10, 3} << 40 << QList<bool>{0, 1, 0};
    QTest::newRow("no runs") << QList<double>{} << 10 << QList<bool>{};
  }
  void filterCases() {
    QFETCH(QList<double>, dic);
    QFETCH(int, percent);
    QFETCH(QList<bool>, kept);
    const std::vector<bool> got = summary::lowestDicKept(std::vector<double>(dic.begin(), dic.end()), percent);
    QCOMPARE(QList<bool>(got.begin(), got.end()), kept);
  }

  // The filter on the dialog: rows, averages, sorted candidates, back to 100 %.
  void filterOnTheTable() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    QList<Run> &runs = a.project().runs;
    const QStringList dic = {"310.5", "120.25", "nan", "95", "200", "95"};
    for (int r = 0; r < 6; ++r) runs[r].DIC = dic[r];
    a.summarize();
    SummaryTable *t = d->summaryTable;

    d->filterComboBox->setCurrentIndex(4);  // 50 %: k = 3, DIC <= 120.25
    QCOMPARE(column(t, 0), QStringList({"lake_RUN_000002", "lake_RUN_000004", "lake_RUN_000006"}));
    QCOMPARE(column(t, 2), QStringList({"120.25", "095", "095"}));  // widths of the whole range
    QCOMPARE(d->avgDICLabel->text(), QString::number((120.25 + 95 + 95) / 3, 'g', 6));
    double corSum = 0;
    for (int r : {1, 3, 5}) corSum += runs[r].COR.toDouble();
    QCOMPARE(d->avgCORLabel->text(), QString::number(corSum / 3, 'g', 6));
    // Entry 0 of the sorted DICs: the whole range ascending, non-numbers last.
    const std::vector<double> &sorted = summary->sortedDIC()[0];
    QCOMPARE(sorted.size(), std::size_t(6));
    QCOMPARE(std::vector<double>(sorted.begin(), sorted.begin() + 5),
             (std::vector<double>{95, 95, 120.25, 200, 310.5}));
    QVERIFY(std::isnan(sorted[5]));
    // Candidates only of the rows left, sorted.
    QCOMPARE(items(d->candidateListWidget), QStringList({"lake_RUN_000002"}));
    d->predictKmaxComboBox->setCurrentIndex(3);  // all
    QCOMPARE(items(d->predictCandidateListWidget),
             QStringList({"lake_RUN_000002", "lake_RUN_000004", "lake_RUN_000006"}));

    d->filterComboBox->setCurrentIndex(0);  // 10 % of 6: one run at least, ties kept
    QCOMPARE(column(t, 0), QStringList({"lake_RUN_000004", "lake_RUN_000006"}));
    QCOMPARE(d->avgDICLabel->text(), QString("95"));

    d->filterComboBox->setCurrentIndex(9);
    QCOMPARE(t->rowCount(), 6);
    QCOMPARE(d->avgDICLabel->text(), QString::number((310.5 + 120.25 + 95 + 200 + 95) / 5, 'g', 6));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // From and To lists: a sub-range, a reversed range refused, one run.
  void rangeUpdates() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    a.summarize();
    SummaryTable *t = d->summaryTable;
    d->filterComboBox->setCurrentIndex(0);
    d->fromRunComboBox->setCurrentIndex(1);
    QCOMPARE(d->filterComboBox->currentIndex(), 9);  // a new range shows all its runs
    d->toRunComboBox->setCurrentIndex(3);
    QCOMPARE(column(t, 0), QStringList({"lake_RUN_000002", "lake_RUN_000003", "lake_RUN_000004"}));
    QCOMPARE(items(d->clumppKmaxComboBox), QStringList({"2", "3", "4"}));
    QCOMPARE(items(d->candidateListWidget), QStringList({"lake_RUN_000002"}));

    seam.expectWarning("The upper range must be greater than the lower range!");
    d->toRunComboBox->setCurrentIndex(0);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(summary->toRunIndex(), 0);
    // A refill while the range is reversed empties the table and averages.
    summary->updateTable();
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(d->avgDICLabel->text(), QString());
    QCOMPARE(d->candidateListWidget->count(), 0);

    d->toRunComboBox->setCurrentIndex(1);
    QCOMPARE(column(t, 0), QStringList({"lake_RUN_000002"}));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Run numbers as runs are registered; range growth; new Ks in order.
  void runsRegistered() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    const Run model = a.project().runs.first();
    registerRun(a, summary, model, 7, "5");
    registerRun(a, summary, model, 8, "1");
    QCOMPARE(items(d->clumppKmaxComboBox), QStringList({"1", "2", "3", "4", "5"}));
    QCOMPARE(items(d->predictKmaxComboBox), QStringList({"1", "2", "3", "4", "5", "all"}));
    QCOMPARE(d->summaryTable->rowCount(), 8);  // the range grew with them

    // A range that ends earlier stays.
    d->toRunComboBox->setCurrentIndex(6);
    registerRun(a, summary, model, 9, "2");
    QCOMPARE(d->toRunComboBox->currentIndex(), 6);
    QCOMPARE(d->summaryTable->rowCount(), 7);
    QCOMPARE(items(d->fromRunComboBox), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // The tenth: its entry has two digits, the older ones keep theirs.
    d->toRunComboBox->setCurrentIndex(8);
    registerRun(a, summary, model, 10, "2");
    QCOMPARE(items(d->toRunComboBox).mid(8), QStringList({"9", "10"}));
    QCOMPARE(d->toRunComboBox->currentIndex(), 9);
    QCOMPARE(column(d->summaryTable, 1).last(), QString("2"));
    QCOMPARE(d->summaryTable->rowCount(), 10);
    a.saveProject();
    a.projectModified() = true;
    a.saveProject();
    a.closeProject();
    QCOMPARE(d->fromRunComboBox->count(), 0);
    QVERIFY(load(a));
    QCOMPARE(items(d->fromRunComboBox).mid(0, 2), QStringList({"01", "02"}));
    QCOMPARE(items(d->fromRunComboBox).last(), QString("10"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Deleting runs: a shared K stays, the last run of a K goes, the last run
  // of a range updates the range once, the last run of the project closes
  // the dialog.
  void runsDeleted() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    a.summarize();
    a.deleteRunItem("lake_RUN_000003");
    QCOMPARE(items(d->clumppKmaxComboBox), QStringList({"2", "3", "4"}));
    QCOMPARE(items(d->fromRunComboBox), QStringList({"1", "2", "4", "5", "6"}));
    QCOMPARE(d->summaryTable->rowCount(), 5);
    a.deleteRunItem("lake_RUN_000004");
    QCOMPARE(items(d->clumppKmaxComboBox), QStringList({"2", "4"}));
    QCOMPARE(items(d->predictKmaxComboBox), QStringList({"2", "4", "all"}));

    // Range of the last run alone, then that run deleted: no refusal.
    d->fromRunComboBox->setCurrentIndex(3);
    QCOMPARE(column(d->summaryTable, 0), QStringList({"lake_RUN_000006"}));
    a.deleteRunItem("lake_RUN_000006");
    QCOMPARE(column(d->summaryTable, 0), QStringList({"lake_RUN_000005"}));
    QCOMPARE(summary->fromRunIndex(), 2);
    QCOMPARE(summary->toRunIndex(), 2);
    QVERIFY(!QFileInfo::exists(P + "/lake_RUN_000006"));

    for (const char *name : {"lake_RUN_000001", "lake_RUN_000002", "lake_RUN_000005"})
      a.deleteRunItem(name);
    QVERIFY(a.project().runs.isEmpty());
    QVERIFY(!d->isVisible());
    QVERIFY(!a.summarizing());
    QVERIFY(!a.action("summarizeAct")->isEnabled());
    QCOMPARE(d->summaryTable->rowCount(), 0);
    QCOMPARE(d->clumppKmaxComboBox->count(), 0);
    QCOMPARE(items(d->predictKmaxComboBox), QStringList({"all"}));
    seam.expectWarning("Nothing to summarize!");
    a.summarize();
    QVERIFY(!d->isVisible());

    // Reopened with no run: only "all" and the two fixed sources, also with
    // prediction codes.
    a.codes().insert("zz");
    a.projectModified() = true;
    a.closeProject();
    QVERIFY(load(a));
    QCOMPARE(items(d->predictKmaxComboBox), QStringList({"all"}));
    QCOMPARE(d->assignmentComboBox->count(), 2);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Prediction codes add assignment sources, in order.
  void assignmentSourcesOfCodes() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    a.codes() = {"b", "a"};
    a.projectModified() = true;
    a.closeProject();
    QVERIFY(load(a));
    QComboBox *box = summary->dialog()->assignmentComboBox;
    QCOMPARE(items(box).mid(1), QStringList({"Predicted (PPM)", "Predicted (a)", "Predicted (b)"}));
    QCOMPARE(box->itemData(3).toString(), QString("PPM_b.txt"));
  }

  // Double-clicking cells: pictures open once, other cells do nothing; after
  // a close and reopen a picture still opens exactly once.
  void openPictureCells() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    SummaryTable *t = summary->dialog()->summaryTable;
    const int before = a.windows<GraphWindow>().size();
    emit t->itemDoubleClicked(t->item(0, SummaryTable::DIC));
    emit t->itemDoubleClicked(t->item(0, SummaryTable::RunLabel));
    QCOMPARE(a.windows<GraphWindow>().size(), before);
    emit t->itemDoubleClicked(t->item(0, SummaryTable::AssignmentProbabilities));
    emit t->itemDoubleClicked(t->item(0, SummaryTable::AssignmentProbabilities));
    QCOMPARE(a.windows<GraphWindow>().size(), before + 1);
    QCOMPARE(a.windows<GraphWindow>().last()->currentFile(),
             QFileInfo(P + "/" + a.project().runs.first().AP).canonicalFilePath());

    a.closeProject();
    QVERIFY(load(a));
    const int reopened = a.windows<GraphWindow>().size();
    emit t->itemDoubleClicked(t->item(1, SummaryTable::LogLikelihoodHistory));
    QCOMPARE(a.windows<GraphWindow>().size(), reopened + 1);

    // Regression: the hard clustering of a run without admixture, a picture
    // its engine never draws, was offered like the others; a double click
    // only brought "Cannot load graph file". Its path is shown, greyed, and
    // opens nothing; a run with admixture has it as a link.
    QTableWidgetItem *hc = t->item(0, SummaryTable::HardClustering);
    QCOMPARE(hc->text(), a.project().runs.first().HC);
    QVERIFY(!QFileInfo::exists(P + "/" + hc->text()));
    QCOMPARE(hc->flags(), Qt::NoItemFlags);
    QCOMPARE(t->item(0, SummaryTable::AssignmentProbabilities)->flags(), Qt::ItemIsEnabled);
    emit t->itemDoubleClicked(hc);
    QCOMPARE(a.windows<GraphWindow>().size(), reopened + 1);
    a.project().runs[0].q = true;
    summary->updateTable();
    QCOMPARE(t->item(0, SummaryTable::HardClustering)->flags(), Qt::ItemIsEnabled);
    QCOMPARE(t->item(1, SummaryTable::HardClustering)->flags(), Qt::NoItemFlags);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: the arrows were set only by the moves, so an arrow whose
  // list had been emptied stayed disabled after another Kmax, another
  // source or another project filled that list again.
  void arrowsFollowRefilledLists() {
    Opened o;
    auto &[seam, w, a, summary, d] = o;
    QVERIFY(load(a));
    a.summarize();
    const struct {
      QListWidget *candidates, *chosen;
      QPushButton *toChosen, *back;
      QComboBox *kmax;
    } groups[] = {
        {d->candidateListWidget, d->exportListWidget, d->c2ePushButton, d->e2cPushButton, d->clumppKmaxComboBox},
        {d->predictCandidateListWidget, d->predictListWidget, d->predictc2ePushButton, d->predicte2cPushButton,
         d->predictKmaxComboBox},
    };
    for (const auto &g : groups) {
      QCOMPARE(g.candidates->count(), 2);
      g.candidates->selectAll();
      g.toChosen->click();
      QVERIFY(!g.toChosen->isEnabled() && g.back->isEnabled());
      g.kmax->setCurrentIndex(1);  // the runs of K = 3
      QCOMPARE(g.candidates->count(), 2);
      QVERIFY(g.toChosen->isEnabled());
      QVERIFY(!g.back->isEnabled());  // its list was emptied by the refill
    }

    // A source no run has: nothing to move.
    for (const Run &run : a.project().runs) QFile::remove(P + "/" + run.name + "/pop.txtPPM.txt");
    d->assignmentComboBox->setCurrentIndex(1);
    QCOMPARE(d->candidateListWidget->count(), 0);
    QVERIFY(!d->c2ePushButton->isEnabled());
    d->assignmentComboBox->setCurrentIndex(0);
    QVERIFY(d->c2ePushButton->isEnabled());

    // Chosen runs when the project closes; reopened, the arrows fit again.
    d->candidateListWidget->selectAll();
    d->c2ePushButton->click();
    a.closeProject();
    QVERIFY(!d->c2ePushButton->isEnabled() && !d->e2cPushButton->isEnabled());
    QVERIFY(load(a));
    QVERIFY(d->c2ePushButton->isEnabled() && !d->e2cPushButton->isEnabled());
    QVERIFY(d->predictc2ePushButton->isEnabled() && !d->predicte2cPushButton->isEnabled());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // A chart drawn again into the same file reloads the window showing it.
  void summaryPlotReloads() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QVERIFY(load(a));
    const QString png = P + "/lakeDIC.png";
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::white);
    QVERIFY(small.save(png));
    const int before = a.windows<GraphWindow>().size();
    a.loadSummaryPlot(png);
    QCOMPARE(a.windows<GraphWindow>().size(), before + 1);
    GraphWindow *g = a.windows<GraphWindow>().last();
    QImage large(90, 70, QImage::Format_RGB32);
    large.fill(Qt::black);
    QVERIFY(large.save(png));
    a.loadSummaryPlot(png);
    QCOMPARE(a.windows<GraphWindow>().size(), before + 1);
    QCOMPARE(a.workspace()->activeSubWindow()->widget(), static_cast<QWidget *>(g));
    QVERIFY(g->widget()->sizeHint().width() >= 90);
    a.loadSummaryPlot(QString());
    QCOMPARE(a.windows<GraphWindow>().size(), before + 1);

    // An unreadable file: the window's own warning, and no window stays.
    QVERIFY(writeFile(P + "/broken.png", "not a picture"));
    seam.expectWarning("Cannot load graph file");
    a.loadSummaryPlot(P + "/broken.png");
    QCOMPARE(a.windows<GraphWindow>().size(), before + 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // The dialog's own behaviour: initial states, list moves, Escape, browse,
  // clear.
  void dialogLists() {
    ScriptedSeam seam;
    SummaryDialog d(nullptr, "", "", "", "", "", true);
    for (QPushButton *b : {d.c2ePushButton, d.e2cPushButton, d.predictc2ePushButton, d.predicte2cPushButton}) {
      QVERIFY(b->isEnabled());
      QVERIFY(!b->autoDefault());
    }
    QVERIFY(!d.runPredictionPushButton->isEnabled());
    QVERIFY(d.paramfileCheckBox->isChecked());
    QCOMPARE(items(d.filterComboBox).first(), QString("010 %"));
    QCOMPARE(items(d.filterComboBox).last(), QString("100 %"));
    QCOMPARE(d.filterComboBox->currentIndex(), 0);
    QVERIFY(d.predictPlot);
    QVERIFY(d.predictDataColumns.isEmpty());
    QCOMPARE(d.summaryTable->columnCount(), 10);
    QCOMPARE(d.summaryTable->horizontalHeaderItem(7)->text(), QString("Predicted Assignment Probabilities"));

    // Nothing selected: nothing moves, the arrows follow the lists.
    d.c2ePushButton->click();
    QVERIFY(!d.c2ePushButton->isEnabled() && !d.e2cPushButton->isEnabled());
    d.candidateListWidget->addItems({"r_3", "r_1", "r_2", "r_4"});
    d.candidateListWidget->item(2)->setSelected(true);
    d.candidateListWidget->item(0)->setSelected(true);
    d.candidateListWidget->item(3)->setSelected(true);
    d.c2eClicked();  // the arrow is disabled: its list was empty at the last move
    QCOMPARE(items(d.exportListWidget), QStringList({"r_2", "r_3", "r_4"}));
    QCOMPARE(items(d.candidateListWidget), QStringList({"r_1"}));
    QVERIFY(d.c2ePushButton->isEnabled() && d.e2cPushButton->isEnabled());
    d.exportListWidget->item(1)->setSelected(true);
    d.e2cPushButton->click();
    QCOMPARE(items(d.candidateListWidget), QStringList({"r_1", "r_3"}));
    d.predictCandidateListWidget->addItem("p");
    d.predictCandidateListWidget->item(0)->setSelected(true);
    d.predictc2ePushButton->click();
    QVERIFY(!d.predictc2ePushButton->isEnabled() && d.predicte2cPushButton->isEnabled());

    // Browse: a choice fills the field and moves the start; a cancel keeps both.
    seam.expectSaveFile("/tmp/somewhere/pop.clumpp");
    d.browsePushButton->click();
    QCOMPARE(d.popfileLineEdit->text(), QString("/tmp/somewhere/pop.clumpp"));
    QCOMPARE(d.popfilePath, QString("/tmp/somewhere"));
    seam.expectSaveFile(QString());
    d.browsePushButton->click();
    QCOMPARE(d.popfileLineEdit->text(), QString("/tmp/somewhere/pop.clumpp"));

    // Prediction options: a cancel changes nothing; an accepted form is
    // kept, with the column count it found, and enables Run Prediction.
    QTemporaryDir dir;
    const QString data = dir.path() + "/new.txt";
    QVERIFY(writeFile(data, "h\n" + QByteArray("i 1 2.5 3\n").repeated(3)));
    seam.expectExec([](QDialog *) { return int(QDialog::Rejected); });
    d.predictOptPushButton->click();
    QVERIFY(d.predictDataPath.isEmpty() && !d.runPredictionPushButton->isEnabled());
    QStringList shown;
    seam.expectExec([&](QDialog *dialog) {
      auto *o = qobject_cast<PredictOptionDialog *>(dialog);
      if (!o) return int(QDialog::Rejected);
      shown << o->dataLineEdit->text() << QString::number(o->plotCheckBox->isChecked());
      o->dataLineEdit->setText(data);
      o->nLineEdit->setText("3");
      o->rLineEdit->setText("1");
      o->cLineEdit->setText("1");
      o->outfileCodeLineEdit->setText("new");
      o->plotCheckBox->setChecked(false);
      o->accept();
      return o->result();
    });
    d.predictOptPushButton->click();
    QCOMPARE(shown, QStringList({"", "1"}));
    QCOMPARE(QStringList({d.predictDataPath, d.predictN, d.predictR, d.predictC, d.predictCode}),
             QStringList({data, "3", "1", "1", "new"}));
    QVERIFY(!d.predictPlot);
    QCOMPARE(d.predictDataColumns, QString("4"));
    QVERIFY(d.runPredictionPushButton->isEnabled());
    seam.expectExec([&](QDialog *dialog) {
      auto *o = qobject_cast<PredictOptionDialog *>(dialog);
      if (o) shown << o->dataLineEdit->text() << o->outfileCodeLineEdit->text();
      return int(QDialog::Rejected);
    });
    d.predictOptPushButton->click();  // the last accepted options fill it again
    QCOMPARE(shown.mid(2), QStringList({data, "new"}));
    QVERIFY(d.runPredictionPushButton->isEnabled());

    // Escape and Close each close and emit finished().
    QSignalSpy finished(&d, qOverload<>(&SummaryDialog::finished));
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    d.show();
    QTest::keyClick(&d, Qt::Key_Return);  // dropped: no default button
    QVERIFY(d.isVisible());
    d.closeClicked();
    QCOMPARE(finished.count(), 2);

    // clear() cuts the connections before emptying the lists.
    int calls = 0;
    d.fromRunComboBox->addItems({"1", "2"});
    QObject::connect(d.fromRunComboBox, &QComboBox::currentIndexChanged, [&calls] { ++calls; });
    d.clear();
    QCOMPARE(calls, 0);
    QCOMPARE(d.fromRunComboBox->count(), 0);
    QCOMPARE(d.candidateListWidget->count(), 0);
    QCOMPARE(d.filterComboBox->count(), 10);
    QCOMPARE(d.popfileLineEdit->text(), QString("/tmp/somewhere/pop.clumpp"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(SummaryTest)
#include "summary_test.moc"
