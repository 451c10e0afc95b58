// Follows a project's cluster batches in the real main window until it holds
// a number of runs, and prints how long registering took and the longest
// stall of its event loop meanwhile (a 10 ms timer's largest gap).
// Usage: cluster_bench <project file> <runs expected> [seconds at most]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "fenkguiaccess.h"
#include "uiseam.h"

namespace {
struct QuietSeam : UiSeam {
  bool message(QWidget *, Kind, const QString &text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
    return true;
  }
};
}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: cluster_bench <project file> <runs expected> [seconds at most]\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int expected = QString::fromLatin1(argv[2]).toInt();
  const int limit = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 600;
  QuietSeam seam;
  UiSeam::install(&seam);
  FENKGUI w;
  w.resize(1280, 900);
  w.show();
  FenkGuiTestAccess a{w};

  QElapsedTimer clock, probe;
  qint64 worst = 0, stalls = 0, firstAt = -1, lastAt = -1, ticks = 0;
  int status = 1;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 gap = probe.restart() - 10;
    if (ticks++ > 0) {
      worst = std::max(worst, gap);
      if (gap > 100) ++stalls;
    }
    const int runs = int(a.project().runs.size());
    if (runs > 0 && firstAt < 0) firstAt = clock.elapsed();
    if (runs >= expected) {
      lastAt = clock.elapsed();
      status = 0;
      app.quit();
    } else if (clock.elapsed() > limit * 1000LL) {
      std::fprintf(stderr, "only %d of %d runs registered after %d s\n", runs, expected, limit);
      app.quit();
    }
  });
  QTimer::singleShot(0, [&] {
    clock.start();
    if (!a.loadProject(file)) {
      std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
      app.quit();
      return;
    }
    std::printf("shell: project opened in %.2f s\n", clock.elapsed() / 1000.0);
    probe.start();
    tick.start();
  });
  app.exec();
  if (status == 0)
    std::printf("shell: %d runs registered, the first after %.2f s, the last %.2f s later; "
                "longest stall of the event loop %lld ms (%lld over 100 ms)\n",
                expected, firstAt / 1000.0, (lastAt - firstAt) / 1000.0, worst, stalls);
  a.closeProject();
  return status;
}
