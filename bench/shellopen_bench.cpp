// Times New Project, and Close + reopen from the recent projects, on the real
// main window for one simulated data file (diploid, one qualitative and one
// quantitative covariate, coordinates), and prints each step's wall time and
// the process's peak resident memory (VmHWM) after it.
// Usage: shellopen_bench <project folder holding d.txt> <individuals> <loci>
// The recent list lives in the user settings: run it with a fresh
// XDG_CONFIG_HOME (shellopen_bench.sh does).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "uiseam.h"

namespace {
// Fills the New Project form; every box is answered with OK or Yes and printed.
struct FormSeam : UiSeam {
  QString folder, individuals, loci;
  bool message(QWidget *, Kind, const QString &text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
    return true;
  }
  int exec(QDialog *d) override {
    auto *form = qobject_cast<NewProjectDialog *>(d);
    if (!form) return QDialog::Rejected;
    form->nameLineEdit->setText("study");
    form->pathLineEdit->setText(folder);
    form->dataLineEdit->setText(folder + "/d.txt");
    form->nLineEdit->setText(individuals);
    form->lLineEdit->setText(loci);
    form->qualLineEdit->setText("1");
    form->quantLineEdit->setText("1");
    form->coordCheckBox->setChecked(true);
    form->accept();
    return form->result();
  }
};

long peakMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
  return -1;
}
}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: shellopen_bench <folder with d.txt> <individuals> <loci>\n");
    return 2;
  }
  FormSeam seam;
  seam.folder = QString::fromLocal8Bit(argv[1]);
  seam.individuals = QString::fromLatin1(argv[2]);
  seam.loci = QString::fromLatin1(argv[3]);
  UiSeam::install(&seam);
  FENKGUI w;
  w.resize(1280, 900);
  w.show();
  FenkGuiTestAccess a{w};
  int status = 0;
  QTimer::singleShot(0, [&] {
    auto settle = [&] {
      for (int i = 0; i < 5; ++i) app.processEvents();
    };
    auto step = [&](const char *what, const std::function<void()> &f) {
      QElapsedTimer t;
      t.start();
      f();
      settle();
      std::printf("%-22s %6.2f s   peak %4ld MB\n", what, double(t.elapsed()) / 1000, peakMiB());
    };
    settle();
    step("New Project", [&] { a.action("newProjectAct")->trigger(); });
    step("Close + reopen", [&] {
      a.action("closeProjectAct")->trigger();
      a.recent(0)->trigger();
    });
    const QList<DataWindow *> tables = a.windows<DataWindow>();
    if (!a.projectOpen() || tables.size() != 1) {
      std::printf("the project is not open\n");
      status = 1;
    } else {
      std::printf("table: %d rows x %d columns\n", tables[0]->rowCount(), tables[0]->columnCount());
    }
    app.quit();
  });
  app.exec();
  UiSeam::install(nullptr);
  return status;
}
