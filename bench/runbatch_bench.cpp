// Drives run batches through the real main window, offscreen, and prints
// where the time goes: the engines' share (each process from its start to
// its end) and the shell's own share per run (the rest), the shell's peak
// memory as the project grows, and how long the information window takes
// to show an engine that prints many lines.
//
// Usage: runbatch_bench DATA FENK [RUNS [LINES]]
//   DATA   fenksim data: 30 diploid individuals on 2 rows each, 6 loci, one
//          quantitative covariate, x y coordinates
//   FENK   the engine fenk; RUNS tiny runs of it (default 200) make one batch
//   LINES  lines printed by the one run of a stand-in ./fenkAdm script
//          (default 100000)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "simproject.h"
#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "runs/newrundialog.h"
#include "runs/runbatch.h"
#include "uiseam.h"

namespace {

// Fills each dialog in turn; any message box is printed and answered.
class BenchSeam : public UiSeam {
public:
  QList<std::function<int(QDialog *)>> dialogs;
  bool message(QWidget *, Kind, const QString &text) override {
    std::printf("message: %s\n", qPrintable(text));
    return true;
  }
  int exec(QDialog *d) override { return dialogs.isEmpty() ? int(QDialog::Rejected) : dialogs.takeFirst()(d); }
};

double maxRssMiB() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

double currentRssMiB() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double childCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::function<int(QDialog *)> runDialog(bool admixture, int runs) {
  return [=](QDialog *d) {
    auto *dialog = qobject_cast<NewRunDialog *>(d);
    if (!dialog) return int(QDialog::Rejected);
    (admixture ? dialog->admRadioButton : dialog->noAdmRadioButton)->setChecked(true);
    dialog->runsLineEdit->setText(QString::number(runs));
    dialog->kLineEdit->setText("2");
    dialog->scriptCheckBox->setChecked(false);
    dialog->sweepsLineEdit->setText("20");
    dialog->burnInLineEdit->setText("10");
    dialog->accept();
    return dialog->result();
  };
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: runbatch_bench DATA FENK [RUNS [LINES]]\n");
    return 2;
  }
  const QString data = QFileInfo(argv[1]).absoluteFilePath(), fenk = QFileInfo(argv[2]).absoluteFilePath();
  const int runs = argc > 3 ? atoi(argv[3]) : 200;
  const int lines = argc > 4 ? atoi(argv[4]) : 100000;

  QTemporaryDir tmp;
  const QString P = tmp.path() + "/project", engines = tmp.path() + "/engines", printer = tmp.path() + "/printer";
  QDir().mkpath(P);
  QDir().mkpath(engines);
  QDir().mkpath(printer);
  QFile::copy(data, P + "/pop.txt");
  QFile::link(fenk, engines + "/fenk");
  QDir::setCurrent(engines);

  BenchSeam seam;
  UiSeam::install(&seam);
  FENKGUI w;
  FenkGuiTestAccess a{w};
  seam.dialogs << [&](QDialog *d) { return fillSimProject(d, {"bench", P, P + "/pop.txt"}); };
  a.action("newProjectAct")->trigger();
  if (!a.projectOpen()) {
    std::fprintf(stderr, "runbatch_bench: the project could not be made\n");
    return 1;
  }

  // Each engine process from its start to its end; the rest is the shell's.
  QElapsedTimer clock;
  qint64 engineNs = 0, startNs = 0, endNs = 0, gapNs = 0, maxGapNs = 0, firstGapsNs = 0, lastGapsNs = 0;
  int ended = 0, chunks = 0;
  QList<QPair<int, double>> rss;
  QObject::connect(w.runBatch()->process(), &QProcess::stateChanged, [&](QProcess::ProcessState s) {
    const qint64 now = clock.nsecsElapsed();
    if (s == QProcess::Starting) {
      startNs = now;
      if (ended > 0) {
        const qint64 gap = now - endNs;  // registration of the last run and start of this one
        gapNs += gap;
        maxGapNs = qMax(maxGapNs, gap);
        if (ended <= 50) firstGapsNs += gap;
        if (ended > runs - 50) lastGapsNs += gap;
      }
    } else if (s == QProcess::NotRunning) {
      endNs = now;
      engineNs += now - startNs;
      ++ended;
    }
  });
  QObject::connect(w.runBatch()->process(), &QProcess::finished, [&] {
    // After the shell's own finished slot: the run is registered by now.
    const int registered = int(a.project().runs.size());
    if (registered == 50 || registered == 100 || registered == 200 || registered == runs)
      if (rss.isEmpty() || rss.last().first != registered) rss << qMakePair(registered, maxRssMiB());
  });
  QObject::connect(w.runBatch()->process(), &QProcess::readyReadStandardOutput, [&] { ++chunks; });

  const double cpuBefore = childCpuSeconds();
  seam.dialogs << runDialog(false, runs);
  clock.start();
  a.action("runAct")->trigger();
  while (!w.runBatch()->isOver())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const qint64 totalNs = clock.nsecsElapsed();
  const double childCpu = childCpuSeconds() - cpuBefore;

  const int registered = int(a.project().runs.size());
  std::printf("batch of %d tiny fenk runs (30 x 6 loci, K=2, 20 sweeps), %d registered\n", runs, registered);
  std::printf("  total wall time            %9.3f s\n", totalNs / 1e9);
  std::printf("  engines (start to end)     %9.3f s   (child CPU %.3f s)\n", engineNs / 1e9, childCpu);
  std::printf("  shell, per run             %9.3f ms  (total minus engines, / %d)\n",
              (totalNs - engineNs) / 1e6 / runs, runs);
  if (ended > 1)
    std::printf("  between runs (register + start next): mean %.3f ms, max %.3f ms; first 50 %.3f ms, last 50 %.3f ms\n",
                gapNs / 1e6 / (ended - 1), maxGapNs / 1e6, firstGapsNs / 1e6 / qMin(50, ended - 1),
                lastGapsNs / 1e6 / qMin(50, ended - 1));
  for (const auto &r : rss) std::printf("  peak RSS after %3d runs     %9.1f MiB\n", r.first, r.second);
  std::printf("  RSS now                    %9.1f MiB; project file %lld bytes; info window %d paragraphs\n",
              currentRssMiB(), QFileInfo(a.projectFile()).size(), a.info()->document()->blockCount());
  // What stays once the batch's output is gone and the heap handed back.
  a.action("clearInfoWindowAct")->trigger();
  QCoreApplication::processEvents();
  malloc_trim(0);
  std::printf("  RSS, info window cleared   %9.1f MiB\n", currentRssMiB());

  // One admixture run through a script that prints LINES lines, then writes
  // the six result files.
  const QString script = printer + "/fenkAdm";
  {
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n"
            "for a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; -F*) data=\"${a#-F}\";; esac; done\n"
            "awk 'BEGIN { for (i = 1; i <= " + QByteArray::number(lines) +
            "; ++i) printf \"sweep %d: log-likelihood -%d.%04d\\n\", i, 1000 + i % 97, i % 10000 }'\n"
            "p=\"$out/$data\"\n"
            "echo -100 > \"${p}AL.txt\"; echo 200 > \"${p}DIC.txt\"; echo 0.5 > \"${p}COR.txt\"\n"
            "printf x > \"${p}LH.png\"; printf x > \"${p}AP.png\"; printf x > \"${p}TR.txt\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The script alone, its output read and dropped by another process.
  QElapsedTimer alone;
  alone.start();
  QProcess bare;
  bare.setStandardOutputFile(QProcess::nullDevice());
  bare.start(script, {"-o" + printer, "-Fbare"});
  bare.waitForFinished(-1);
  const double aloneS = alone.nsecsElapsed() / 1e9;

  QDir::setCurrent(printer);
  seam.dialogs << runDialog(true, 1);
  chunks = 0;
  const qint64 before = engineNs;
  clock.restart();
  a.action("runAct")->trigger();
  while (!w.runBatch()->isOver())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const qint64 wallNs = clock.nsecsElapsed();
  std::printf("one run printing %d lines (%d chunks read), %s\n", lines, chunks,
              a.project().runs.size() == registered + 1 ? "registered" : "NOT registered");
  std::printf("  wall time in the shell     %9.3f s   (engine process %.3f s; the script alone %.3f s)\n",
              wallNs / 1e9, (engineNs - before) / 1e9, aloneS);
  std::printf("  info window                %9d paragraphs; peak RSS %.1f MiB\n",
              a.info()->document()->blockCount(), maxRssMiB());
  QDir::setCurrent(tmp.path());
  UiSeam::install(nullptr);
  return registered == runs ? 0 : 1;
}
