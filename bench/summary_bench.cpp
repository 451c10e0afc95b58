// The summary of a large project, through the real main window offscreen: a
// project file with RUNS registered runs (default 10,000; K 2 to 10, DICs
// spread with ties) is written, then timed: loading the project (project
// file, tree, data window and the summary's lists and table), opening the
// summary, the lowest-DIC filter at 10 %, the DIC chart of the filtered
// table and of the whole table, back to 100 %, and one more run registered.
// Each step runs on the GUI thread, so its time is also the longest stretch
// during which the dialog does not answer.
//
// Usage: summary_bench [RUNS]
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "fenkguiaccess.h"
#include "runs/runsummary.h"
#include "runs/summarytable.h"
#include "uiseam.h"

namespace {

// Answers every box (the chart's "Chart save in" notice) without blocking.
class BenchSeam : public UiSeam {
public:
  QStringList messages;
  bool message(QWidget *, Kind, const QString &text) override {
    messages << text;
    return true;
  }
};

// The chart echoes every row on standard output; keep the report readable.
class QuietStdout {
public:
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }

private:
  int saved;
};

double timed(const char *what, const std::function<void()> &step) {
  QElapsedTimer t;
  t.start();
  step();
  QApplication::processEvents();  // the repaint that follows belongs to the step
  const double ms = t.nsecsElapsed() / 1e6;
  std::printf("%-44s %9.1f ms\n", what, ms);
  std::fflush(stdout);
  return ms;
}

Run benchRun(int number) {
  Run r;
  r.name = QStringLiteral("bench_RUN_%1").arg(number, 6, 10, QLatin1Char('0'));
  r.T = "without Admixture";
  r.admMod = "noAdm";
  r.K = QString::number(2 + number % 9);
  r.P = "0.6";
  r.trendDegree = "1";
  r.D = "1.0";
  r.sigma = "1.0";
  r.scOpt = "m";
  r.S = "1200";
  r.B = "200";
  r.hasCovariates = true;
  // Deterministic spread with repeated values (ties at filter thresholds).
  const unsigned h = unsigned(number) * 2654435761u;
  r.DIC = QString::number(4000 + (h >> 20) % 3000 + ((h >> 8) % 100) / 100.0, 'f', 2);
  r.COR = QString::number(((h >> 4) % 1000) / 1000.0, 'f', 3);
  r.L = QString::number(-2000 - int((h >> 12) % 500));
  const QString prefix = r.name + "/pop.txt";
  r.LH = prefix + "LH.png";
  r.AL = prefix + "AL.txt";
  r.fDIC = prefix + "DIC.txt";
  r.fCOR = prefix + "COR.txt";
  r.AP = prefix + "AP.png";
  r.PPM = prefix + "PPM.png";
  r.TR = prefix + "TR.txt";
  r.BH = prefix + "BH.png";
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10000;

  QTemporaryDir dir;
  const QString path = QFileInfo(dir.path()).canonicalFilePath();
  {
    QFile data(path + "/pop.txt");
    if (!data.open(QIODevice::WriteOnly)) return 1;
    for (int i = 0; i < 30; ++i) data.write("1 2 1 2 1 2 1 2 1 2 1 2\n");
  }
  Project p;
  p.name = "bench.tp";
  p.path = path;
  p.data = "pop.txt";
  p.v = p.n = p.c = "No";
  p.N = "30";
  p.D = "0";
  p.A = "2";
  p.L = "6";
  p.nQuantVar = "0";
  p.nQualVar = "0";
  p.M = "-9";
  p.R = "0";
  p.C = "0";
  p.sp = false;
  p.i = runs;
  for (int k = 1; k <= runs; ++k) p.runs << benchRun(k);
  // The Ks of the runs of K 2 have their assignment files, as real runs do.
  for (const Run &r : p.runs)
    if (r.K == "2") {
      QDir().mkpath(path + "/" + r.name);
      QFile(path + "/" + r.TR).open(QIODevice::WriteOnly);
    }
  const QString file = path + "/bench.tp";
  if (!writeProjectFile(file, p, {})) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }

  BenchSeam seam;
  UiSeam::install(&seam);
  FENKGUI w;
  FenkGuiTestAccess a{w};
  w.show();
  SummaryDialog *d = w.runSummary()->dialog();
  std::printf("summary of %d runs\n", runs);
  timed("load project (file, tree, data, summary)", [&] {
    a.loadProject(file);
    a.updateMenus();
  });
  // Where the load's time goes.
  timed("  of which: project file read", [&] {
    Project q;
    PredictionCodes codes;
    readProjectFile(file, q, codes);
  });
  timed("  of which: project tree rebuilt", [&] { a.populateTree(); });
  timed("  of which: summary lists and table", [&] { a.initSummary(); });
  timed("open the summary", [&] { a.summarize(); });
  std::printf("  rows %d, avg DIC %s, avg COR %s, CLUMPP candidates %d\n",
              d->summaryTable->rowCount(), qPrintable(d->avgDICLabel->text()),
              qPrintable(d->avgCORLabel->text()), d->candidateListWidget->count());
  timed("filter lowest DIC at 10 %", [&] { d->filterComboBox->setCurrentIndex(0); });
  std::printf("  rows %d, avg DIC %s\n", d->summaryTable->rowCount(),
              qPrintable(d->avgDICLabel->text()));
  timed("DIC chart of the filtered table", [&] {
    QuietStdout quiet;
    d->plotDICPushButton->click();
  });
  timed("filter back to 100 %", [&] { d->filterComboBox->setCurrentIndex(9); });
  timed("DIC chart of the whole table", [&] {
    QuietStdout quiet;
    d->plotDICPushButton->click();
  });
  timed("sort the table by DIC", [&] {
    QuietStdout quiet;
    d->summaryTable->headerPressed(SummaryTable::DIC);
  });
  timed("one more run registered", [&] {
    a.project().runs << benchRun(runs + 1);
    w.runSummary()->addLastRun();
  });
  std::printf("  rows %d\n", d->summaryTable->rowCount());
  for (const QString &m : seam.messages) std::printf("message: %s\n", qPrintable(m));
  UiSeam::install(nullptr);
  return 0;
}
