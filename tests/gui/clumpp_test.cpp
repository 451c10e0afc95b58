// The summary's exports: the table as text, and the CLUMPP popfile and
// paramfile, checked byte for byte against the fixture in fixtures/clumpp
// (two runs of three individuals at K = 2); the refusals that keep every
// file as it was; and, when FENK_CLUMPP names a CLUMPP program, that program
// run on the export.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <sys/stat.h>

#include "fenkguiaccess.h"
#include "filesizelimit.h"
#include "dialoghelpers.h"
#include "runs/clumppexport.h"
#include "runs/summarydialog.h"
#include "runs/summarytable.h"
#include "testsupport.h"

namespace {

const QString kFixture = QStringLiteral(FENK_SOURCE_DIR "/tests/gui/fixtures/clumpp");

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool copyTree(const QString &from, const QString &to) {
  QDir().mkpath(to);
  for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString target = to + "/" + fi.fileName();
    if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target)) return false;
  }
  return true;
}

Run makeRun(const QString &name, const QString &K) {
  Run r;
  r.name = name;
  r.K = K;
  r.TR = name + "/lake.txtTR.txt";
  return r;
}

// A predicted membership file with `rows` rows, blank lines among them and
// the three empty lines at its end.
QByteArray predicted(int rows) {
  QByteArray t = "Predicted Clustering Probabilities for Samples\nSample\t***Cluster  01***\t***Cluster  02***\t\n";
  for (int i = 1; i <= rows; ++i) {
    const QByteArray zeros(13, '0');
    t += QByteArray::number(i).rightJustified(6, '0') + ":\t0." + QByteArray::number(i + 10) + zeros + " 0." +
         QByteArray::number(89 - i) + zeros + " \t1\n";
    if (i == 1) t += "\n";
  }
  return t + "\n\n\n";
}

}  // namespace

class ClumppTest : public QObject {
  Q_OBJECT
  QTemporaryDir *tmp = nullptr;
  QString P;  // the project folder: a copy of the fixture
  ScriptedSeam *seam = nullptr;
  FENKGUI *w = nullptr;
  SummaryDialog *d = nullptr;

  // The dialog as the summary leaves it: Kmax 2, both sources, the given
  // runs to export, the popfile in the project folder, the paramfile wanted.
  void setUpExport(const QStringList &runs, int source = 0) {
    d->clumppKmaxComboBox->clear();
    d->clumppKmaxComboBox->addItem("2");
    d->assignmentComboBox->clear();
    d->assignmentComboBox->addItem("Estimated", "TR.txt");
    d->assignmentComboBox->addItem("Predicted (x)", "PPM_x.txt");
    d->assignmentComboBox->setCurrentIndex(source);
    d->exportListWidget->clear();
    d->exportListWidget->addItems(runs);
    d->popfileLineEdit->setText(P + "/lake.popfile");
    d->paramfileCheckBox->setChecked(true);
  }
  void exportClumpp() { QVERIFY(QMetaObject::invokeMethod(w, "exportToClumppPopfile")); }
  // The paramfile goes beside the popfile: exported to `folder`, whose
  // "paramfile" is a link to `owned`, the export is refused naming it, and
  // no popfile is written.
  void paramfileLinkIsRefused(const QString &folder, const QString &owned) {
    QVERIFY(QFile::link(owned, folder + "/paramfile"));
    setUpExport({"lake_RUN_000001"});
    d->popfileLineEdit->setText(folder + "/lake.popfile");
    seam->expectWarning("write over " + owned);
    exportClumpp();
    QVERIFY2(seam->finished(), qPrintable(seam->report()));
    QVERIFY(!QFileInfo::exists(folder + "/lake.popfile"));
  }

private slots:
  void init() {
    tmp = new QTemporaryDir;
    P = tmp->path() + "/the project";
    QVERIFY(copyTree(kFixture, P));
    QFile::remove(P + "/expected.popfile");
    QFile::remove(P + "/expected.paramfile");
    seam = new ScriptedSeam;
    w = new FENKGUI;
    FenkGuiTestAccess a{*w};
    Project &p = a.project();
    p.path = P;
    p.name = "lake";
    p.data = "lake.txt";
    p.N = "3";
    p.hasSpatialCoord = true;
    nameDataFiles(p);
    p.runs = {makeRun("lake_RUN_000001", "2"), makeRun("lake_RUN_000002", "2")};
    a.projectFile() = P + "/lake.tp";
    QVERIFY(writeFile(P + "/lake.tp", "[General]\n"));
    d = w->findChild<SummaryDialog *>();
    QVERIFY(d);
  }
  void cleanup() {
    QVERIFY2(seam->finished(), qPrintable(seam->report()));
    delete w;
    delete seam;
    delete tmp;
  }

  // The texts alone: rows as read, blocks, the 22 keys.
  void layouts() {
    clumpp::RunRows a, b;
    QString error;
    QVERIFY(clumpp::readEstimatedRows(P + "/lake_RUN_000001/lake.txtTR.txt", 3, &a, &error));
    QVERIFY(clumpp::readEstimatedRows(P + "/lake_RUN_000002/lake.txtTR.txt", 3, &b, &error));
    QCOMPARE(clumpp::popfileText({a, b}), contents(kFixture + "/expected.popfile"));
    QCOMPARE(clumpp::paramfileText("lake.popfile", 2, 3, 2), contents(kFixture + "/expected.paramfile"));
    // The table ends at its first blank line: the log likelihood after it
    // is never taken for an individual.
    QVERIFY(clumpp::readEstimatedRows(P + "/lake_RUN_000001/lake.txtTR.txt", 5, &a, &error));
    QCOMPARE(a.rows.size(), 3);
    QVERIFY(clumpp::readEstimatedRows(P + "/lake_RUN_000001/lake.txtTR.txt", 2, &a, &error));
    QCOMPARE(a.rows.size(), 2);
    QVERIFY(!clumpp::readEstimatedRows(P + "/nothing.txt", 3, &a, &error));
    QVERIFY(error.contains("nothing.txt"));

    QVERIFY(writeFile(P + "/ppm.txt", predicted(4)));
    QVERIFY(clumpp::readPredictedRows(P + "/ppm.txt", &a, &error));
    QCOMPARE(a.rows.size(), 4);
    QCOMPARE(a.rows.first(), QByteArray("000001:\t0.110000000000000 0.880000000000000 \t1"));

    QCOMPARE(clumpp::tableText({}), QByteArray("Labels\tKmax\tDIC\tCorrelation\tUsed_Admixture\tTrend_Degree\n"));
  }

  // Row counts that CLUMPP could not read as C individuals per run.
  void rowCounts() {
    auto runRows = [](const QString &name, int n) {
      clumpp::RunRows r;
      r.run = name;
      for (int i = 0; i < n; ++i) r.rows << "x";
      return r;
    };
    QVERIFY(clumpp::rowCountProblem({runRows("a", 3), runRows("b", 3)}, 3).isEmpty());
    QVERIFY(clumpp::rowCountProblem({runRows("a", 2), runRows("b", 2)}, -1).isEmpty());
    const QString differ = clumpp::rowCountProblem({runRows("a", 3), runRows("b", 2)}, -1);
    QVERIFY(differ.contains("a: 3") && differ.contains("b: 2"));
    QVERIFY(clumpp::rowCountProblem({runRows("a", 2), runRows("b", 2)}, 3).contains("a: 2"));
    QVERIFY(!clumpp::rowCountProblem({runRows("a", 0), runRows("b", 0)}, -1).isEmpty());
  }

  void namesAndPaths() {
    const QString n83(83, QLatin1Char('p')), n84(84, QLatin1Char('p'));
    const struct {
      QString name;
      bool fine;
    } cases[] = {{"lake.popfile", true}, {n83, true}, {n84, false}, {"my pop", false}, {"a\tb", false}};
    for (const auto &c : cases) QVERIFY2(clumpp::popfileNameProblem(c.name).isEmpty() == c.fine, qPrintable(c.name));

    const QString tr = P + "/lake_RUN_000001/lake.txtTR.txt";
    QVERIFY(clumpp::sameFile(P + "/lake_RUN_000002/../lake_RUN_000001/lake.txtTR.txt", tr));
    QVERIFY(QFile::link(tr, P + "/link.txt"));
    QVERIFY(clumpp::sameFile(P + "/link.txt", tr));
    QVERIFY(clumpp::sameFile(P + "/new/../new.txt", P + "/new.txt"));
    QVERIFY(!clumpp::sameFile(P + "/new.txt", tr));
    QVERIFY(!clumpp::sameFile("", ""));

    // Inside a folder, by whole names, through links and "..", existing or not.
    const QString run = P + "/lake_RUN_000001";
    QVERIFY(insideFolder(run + "/new.txt", run));
    QVERIFY(insideFolder(run + "/deeper/new.txt", run + "/"));
    QVERIFY(insideFolder(P + "/lake_RUN_000002/../lake_RUN_000001/lake.txtTR.txt", run));
    QVERIFY(QFile::link(run, P + "/runlink"));
    QVERIFY(insideFolder(P + "/runlink/new.txt", run));
    QVERIFY(!insideFolder(run, run));
    QVERIFY(!insideFolder(run + "0/new.txt", run));
    QVERIFY(!insideFolder(P + "/new.txt", run));
    QVERIFY(!insideFolder("", run));
  }

  // Estimated memberships: the fixture, byte for byte.
  void exportsEstimated() {
    setUpExport({"lake_RUN_000001", "lake_RUN_000002"});
    seam->expectInformation(" Success! ");
    exportClumpp();
    QCOMPARE(contents(P + "/lake.popfile"), contents(kFixture + "/expected.popfile"));
    QCOMPARE(contents(P + "/paramfile"), contents(kFixture + "/expected.paramfile"));
    // Only the popfile when the paramfile is not wanted; the old one stays.
    QVERIFY(writeFile(P + "/paramfile", "mine\n"));
    d->paramfileCheckBox->setChecked(false);
    delete d->exportListWidget->takeItem(0);  // taken items are the caller's
    seam->expectQuestion("The file " + P + "/lake.popfile already exists.", true);
    seam->expectInformation(" Success! ");
    exportClumpp();
    const QByteArray both = contents(kFixture + "/expected.popfile");
    QCOMPARE(contents(P + "/lake.popfile"), both.mid(both.indexOf("\n\n\n") + 3));
    QCOMPARE(contents(P + "/paramfile"), QByteArray("mine\n"));
  }

  // Predicted memberships: blank lines dropped, C the rows per run.
  void exportsPredicted() {
    for (const QString run : {"lake_RUN_000001", "lake_RUN_000002"})
      QVERIFY(writeFile(P + "/" + run + "/lake.txtPPM_x.txt", predicted(2)));
    setUpExport({"lake_RUN_000002", "lake_RUN_000001"}, 1);
    seam->expectWarning("suffix: PPM_x.txt");
    seam->expectInformation(" Success! ");
    exportClumpp();
    const QByteArray block = "000001:\t0.110000000000000 0.880000000000000 \t1\n"
                             "000002:\t0.120000000000000 0.870000000000000 \t1\n\n\n";
    QCOMPARE(contents(P + "/lake.popfile"), block + block);
    const QByteArray param = contents(P + "/paramfile");
    QVERIFY(param.contains("\nK 2\nC 2\nR 2\n"));
  }

  // Refused exports: a warning that says why, and every file as before (an
  // earlier popfile is not emptied, no paramfile appears).
  void refusals() {
    for (const QString run : {"lake_RUN_000001", "lake_RUN_000002"})
      QVERIFY(writeFile(P + "/" + run + "/lake.txtPPM_x.txt", predicted(2)));
    QVERIFY(writeFile(P + "/lake_RUN_000003/lake.txtTR.txt", contents(P + "/lake_RUN_000001/lake.txtTR.txt")));
    QVERIFY(writeFile(P + "/lake_RUN_000004/lake.txtTR.txt",
                      contents(P + "/lake_RUN_000001/lake.txtTR.txt").replace("000003:", "\n")));
    QVERIFY(writeFile(P + "/lake_RUN_000004/lake.txtPPM_x.txt", predicted(3)));
    FenkGuiTestAccess a{*w};
    a.project().runs << makeRun("lake_RUN_000003", "1") << makeRun("lake_RUN_000004", "2");
    const QString tr1 = P + "/lake_RUN_000001/lake.txtTR.txt";
    const QByteArray tr1Text = contents(tr1);

    const struct {
      const char *what;
      QStringList runs;
      int source;
      QString popfile;  // relative to P
      QString kmax;
      const char *warning;
    } cases[] = {
        {"no runs", {}, 0, "lake.popfile", "2", "Nothing to export!"},
        {"no popfile", {"lake_RUN_000001"}, 0, "", "2", "Cannot open popfile"},
        {"blank in the name", {"lake_RUN_000001"}, 0, "lake pop", "2", "blank"},
        {"long name", {"lake_RUN_000001"}, 0, QString(84, QLatin1Char('p')), "2", "83"},
        {"over a source", {"lake_RUN_000001"}, 0, "lake_RUN_000001/lake.txtTR.txt", "2", "write over"},
        {"over the project", {"lake_RUN_000001"}, 0, "lake.tp", "2", "write over"},
        {"is the paramfile", {"lake_RUN_000001"}, 0, "paramfile", "2", "cannot be the paramfile"},
        {"one cluster", {"lake_RUN_000001", "lake_RUN_000003"}, 0, "lake.popfile", "2", "lake_RUN_000003"},
        {"Kmax 1", {"lake_RUN_000001"}, 0, "lake.popfile", "1", "two clusters"},
        {"unknown run", {"lake_RUN_000009"}, 0, "lake.popfile", "2", "lake_RUN_000009"},
        {"short table", {"lake_RUN_000001", "lake_RUN_000004"}, 0, "lake.popfile", "2", "lake_RUN_000004: 2"},
        {"missing file", {"lake_RUN_000001", "lake_RUN_000003"}, 1, "lake.popfile", "3", "lake_RUN_000003"},
        {"rows differ", {"lake_RUN_000001", "lake_RUN_000004"}, 1, "lake.popfile", "2", "lake_RUN_000004: 3"},
        {"no folder", {"lake_RUN_000001"}, 0, "gone/lake.popfile", "2", "Cannot open popfile"},
        {"a folder", {"lake_RUN_000001"}, 0, "afolder", "2", "Cannot open popfile"},  // not asked about
    };
    QVERIFY(QDir(P).mkdir("afolder"));
    for (const auto &c : cases) {
      QVERIFY(writeFile(P + "/lake.popfile", "earlier export\n"));
      QFile::remove(P + "/paramfile");
      setUpExport(c.runs, c.source);
      d->popfileLineEdit->setText(c.popfile.isEmpty() ? QString() : P + "/" + c.popfile);
      d->clumppKmaxComboBox->setItemText(0, c.kmax);
      // Run 3 has no predicted file; it is given a K of its own for that case.
      a.project().runs[2].K = c.kmax == "3" ? "3" : "1";
      if (c.source == 1) seam->expectWarning("suffix:");
      seam->expectWarning(c.warning);
      exportClumpp();
      QVERIFY2(seam->finished(), qPrintable(QString(c.what) + ": " + seam->report()));
      QVERIFY2(contents(P + "/lake.popfile") == "earlier export\n", c.what);
      QVERIFY2(!QFileInfo::exists(P + "/paramfile"), c.what);
      QVERIFY2(contents(tr1) == tr1Text && contents(P + "/lake.tp") == "[General]\n", c.what);
    }
  }

  // Regression: the popfile field and the options kept from another project
  // let an export replace that project's popfile and paramfile unasked.
  // Now the user is asked first, and No writes nothing.
  void replacesOnlyWhenAsked() {
    const QString other = tmp->path() + "/other";
    const QByteArray theirPop = "their popfile\n", theirParam = "their paramfile\n";
    const struct {
      const char *what;
      bool popfileThere, paramfileThere, yes;
      const char *question;
    } cases[] = {
        {"both there, No", true, true, false, "These files already exist:"},
        {"both there, Yes", true, true, true, "These files already exist:"},
        {"only the paramfile, No", false, true, false, "The file "},
        {"only the popfile, Yes", true, false, true, "The file "},
        {"neither", false, false, true, nullptr},
    };
    for (const auto &c : cases) {
      QDir(other).removeRecursively();
      QVERIFY(QDir().mkpath(other));
      if (c.popfileThere) QVERIFY(writeFile(other + "/lake.popfile", theirPop));
      if (c.paramfileThere) QVERIFY(writeFile(other + "/paramfile", theirParam));
      setUpExport({"lake_RUN_000001", "lake_RUN_000002"});
      d->popfileLineEdit->setText(other + "/lake.popfile");
      if (c.question) seam->expectQuestion(c.question, c.yes);
      if (c.yes) seam->expectInformation(" Success! ");
      exportClumpp();
      QVERIFY2(seam->finished(), qPrintable(QString(c.what) + ": " + seam->report()));
      if (c.yes) {
        QVERIFY2(contents(other + "/lake.popfile") == contents(kFixture + "/expected.popfile"), c.what);
        QVERIFY2(contents(other + "/paramfile") == contents(kFixture + "/expected.paramfile"), c.what);
      } else {
        QVERIFY2(contents(other + "/lake.popfile") == (c.popfileThere ? theirPop : QByteArray()), c.what);
        QVERIFY2(QFileInfo::exists(other + "/lake.popfile") == c.popfileThere, c.what);
        QVERIFY2(contents(other + "/paramfile") == theirParam, c.what);
      }
    }
    // The question names the files it would replace.
    QVERIFY(writeFile(other + "/lake.popfile", theirPop));
    seam->expectQuestion(other + "/lake.popfile\n" + other + "/paramfile", false);
    exportClumpp();
  }

  // Regression: a popfile or a table export typed over a file of the
  // project (its Voronoi file, a run's result file, also through a symbolic
  // link or "..") replaced it with the export. Every file of the project,
  // and everything in its run folders, is refused and kept.
  // So are its lock and the kept copies of a damaged project file: an
  // export over the lock let a second shell take the project.
  void neverOverTheProjectsFiles() {
    const QByteArray mine = "the project's own\n";
    const char *const own[] = {"lake.txt",       "lake.txtVC",         "lake.txtVD.png",
                               "lake.txtND.png", "lakeDIC.png",        "lake_RUN_000002/lake.txtAL.txt",
                               "lake_RUN_000002/lake.txtAP.png", "lake.tp.lock", "lake.tp.damaged",
                               "lake.tp.damaged2"};
    for (const char *f : own) QVERIFY(writeFile(P + "/" + f, mine));
    QVERIFY(QDir().mkpath(P + "/elsewhere"));
    QVERIFY(QFile::link(P + "/lake.tp.lock", P + "/elsewhere/lock-link"));
    QVERIFY(QFile::link(P + "/lake.txtVC", P + "/elsewhere/vc-link"));
    QVERIFY(QFile::link(P + "/lake_RUN_000002/lake.txtAL.txt", P + "/elsewhere/al-link"));
    QVERIFY(QFile::link(P + "/lake_RUN_000002", P + "/elsewhere/run-link"));
    const QStringList targets = {
        "lake.txt",
        "lake.txtVC",
        "lake.txtVD.png",
        "lake.txtND.png",
        "lakeDIC.png",
        "elsewhere/vc-link",
        "elsewhere/al-link",
        "elsewhere/../lake_RUN_000002/lake.txtAL.txt",
        "elsewhere/run-link/lake.txtAP.png",
        "lake_RUN_000002/new.popfile",  // a run folder goes with its run
        "lake_RUN_000001/../lake_RUN_000002/lake.txtAP.png",
        "lake.tp.lock",
        "elsewhere/lock-link",
        "lake.tp.damaged",
        "lake.tp.damaged2",
    };
    auto unchanged = [&] {
      for (const char *f : own)
        if (contents(P + "/" + f) != mine) return false;
      return !QFileInfo::exists(P + "/lake_RUN_000002/new.popfile") && !QFileInfo::exists(P + "/paramfile") &&
             !QFileInfo::exists(P + "/lake_RUN_000002/paramfile") && contents(P + "/lake.tp") == "[General]\n";
    };
    for (const QString &t : targets) {
      setUpExport({"lake_RUN_000001"});
      d->popfileLineEdit->setText(P + "/" + t);
      seam->expectWarning("write over");
      exportClumpp();
      QVERIFY2(seam->finished(), qPrintable(t + ": " + seam->report()));
      QVERIFY2(unchanged(), qPrintable(t));

      seam->expectSaveFile(P + "/" + t);
      seam->expectWarning("It is a file of the project.");
      QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
      QVERIFY2(seam->finished(), qPrintable(t + ": " + seam->report()));
      QVERIFY2(unchanged(), qPrintable(t));
    }
    paramfileLinkIsRefused(P + "/elsewhere", P + "/lake.tp.lock");
    QVERIFY(unchanged());
    // Beside the project, not in it: written.
    seam->expectSaveFile(P + "/elsewhere/table.txt");
    seam->expectInformation(" Success! ");
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    QVERIFY(completeFile(P + "/elsewhere/table.txt"));
  }

  // Regression: a link whose target did not exist yet led both exports into
  // the project (a run folder, the place of a run's missing result file),
  // while typing that target was refused. Now the write is checked where it
  // lands: each link is refused or allowed exactly as its target typed
  // directly, and the project is left as it was.
  void danglingLinksDoNotLeadIntoTheProject() {
    const QString O = tmp->path() + "/outside";
    QVERIFY(QDir().mkpath(O));
    QVERIFY(QFile::remove(P + "/lake_RUN_000002/lake.txtTR.txt"));  // a run's missing result file
    const struct {
      const char *link;
      QString target;  // what the link holds
      QString lands;   // where a write through it lands
      bool refused;
    } cases[] = {
        {"into-run", P + "/lake_RUN_000001/new.popfile", P + "/lake_RUN_000001/new.popfile", true},
        {"missing-result", P + "/lake_RUN_000002/lake.txtTR.txt", P + "/lake_RUN_000002/lake.txtTR.txt", true},
        {"missing-chart", P + "/lakeCOR.png", P + "/lakeCOR.png", true},
        {"chain", O + "/into-run", P + "/lake_RUN_000001/new.popfile", true},
        {"relative", "../the project/lake_RUN_000001/rel.popfile", P + "/lake_RUN_000001/rel.popfile", true},
        {"outside", O + "/real.popfile", O + "/real.popfile", false},
    };
    for (const auto &c : cases) QVERIFY(QFile::link(c.target, O + "/" + c.link));
    auto snapshot = [](const QString &root) {
      QMap<QString, QByteArray> files;
      QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString f = it.next();
        files.insert(f, QFileInfo(f).isDir() ? QByteArray("<folder>") : contents(f));
      }
      return files;
    };
    const auto before = snapshot(P);
    const QByteArray popfile = contents(kFixture + "/expected.popfile");
    const QByteArray firstRun = popfile.left(popfile.indexOf("\n\n\n") + 3);
    for (const auto &c : cases) {
      for (const QString &typed : {O + "/" + c.link, c.lands}) {
        const QString what = QString("%1 typed as %2").arg(c.link, typed);
        QFile::remove(O + "/real.popfile");
        const bool isLink = QFileInfo(typed).isSymLink();
        setUpExport({"lake_RUN_000001"});
        d->paramfileCheckBox->setChecked(false);
        d->popfileLineEdit->setText(typed);
        if (c.refused) {
          seam->expectWarning("write over");
        } else {
          if (isLink) seam->expectQuestion("The file " + typed + " already exists.", true);
          seam->expectInformation(" Success! ");
        }
        exportClumpp();
        QVERIFY2(seam->finished(), qPrintable(what + ": " + seam->report()));
        if (!c.refused) {
          QVERIFY2(contents(O + "/real.popfile") == firstRun, qPrintable(what));
          QVERIFY2(QFileInfo(O + "/outside").isSymLink(), qPrintable(what));  // written through, kept
          QFile::remove(O + "/real.popfile");
        }

        seam->expectSaveFile(typed);
        if (c.refused) seam->expectWarning("It is a file of the project.");
        else seam->expectInformation(" Success! ");
        QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
        QVERIFY2(seam->finished(), qPrintable(what + ": " + seam->report()));
        if (!c.refused) QVERIFY2(contents(O + "/real.popfile").startsWith("Labels\t"), qPrintable(what));
        QVERIFY2(snapshot(P) == before, qPrintable(what));
      }
    }
    // A dangling link in the paramfile's place is refused too, and neither
    // file is written.
    const QString O2 = tmp->path() + "/second";
    QVERIFY(QDir().mkpath(O2));
    paramfileLinkIsRefused(O2, P + "/lake_RUN_000001/paramfile");
    QVERIFY(snapshot(P) == before);
    // Links in a loop cannot be written: said at once, nothing written.
    QVERIFY(QFile::link(O + "/loop-b", O + "/loop-a"));
    QVERIFY(QFile::link(O + "/loop-a", O + "/loop-b"));
    setUpExport({"lake_RUN_000001"});
    d->popfileLineEdit->setText(O + "/loop-a");
    seam->expectWarning("Too many levels of symbolic links");
    exportClumpp();
    seam->expectSaveFile(O + "/loop-a");
    seam->expectWarning("Too many levels of symbolic links");
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    QVERIFY2(seam->finished(), qPrintable(seam->report()));
    QVERIFY(snapshot(P) == before);
  }

  // Regression: on a full disk the table and CLUMPP exports ended as empty
  // files with " Success! ". Now the old files stay and the warning says why.
  void fullDiskKeepsTheOldExports() {
    QVERIFY(writeFile(P + "/lake.popfile", "earlier popfile\n"));
    QVERIFY(writeFile(P + "/paramfile", "earlier paramfile\n"));
    QVERIFY(writeFile(P + "/table.txt", "earlier table\n"));
    setUpExport({"lake_RUN_000001", "lake_RUN_000002"});
    seam->expectQuestion("These files already exist:", true);
    seam->expectWarning("Cannot open popfile " + P + "/lake.popfile!");
    seam->expectSaveFile(P + "/table.txt");
    seam->expectWarning("Cannot open file " + P + "/table.txt!");
    {
      FileSizeLimit full(0);
      QVERIFY(full.active());
      exportClumpp();
      QMetaObject::invokeMethod(w, "exportTableToText");
    }
    QVERIFY2(seam->finished(), qPrintable(seam->report()));
    for (const QString &m : seam->messages.mid(1))
      QVERIFY2(m.contains("File too large"), qPrintable(m));
    QCOMPARE(contents(P + "/lake.popfile"), QByteArray("earlier popfile\n"));
    QCOMPARE(contents(P + "/paramfile"), QByteArray("earlier paramfile\n"));
    QCOMPARE(contents(P + "/table.txt"), QByteArray("earlier table\n"));
  }

  // Regression: a run's result file that is a FIFO froze the shell.
  void readsOnlyRegularFiles() {
    const QString tr = P + "/lake_RUN_000002/lake.txtTR.txt";
    QVERIFY(QFile::remove(tr));
    QCOMPARE(mkfifo(QFile::encodeName(tr).constData(), 0600), 0);
    setUpExport({"lake_RUN_000001", "lake_RUN_000002"});
    seam->expectWarning("Nothing exported: run lake_RUN_000002: Cannot read " + tr + ": is a pipe");
    exportClumpp();
    QVERIFY(!QFileInfo::exists(P + "/lake.popfile"));
  }

  // The table as text: what the cells show, in the table's order; a
  // cancelled dialog writes nothing and says nothing.
  void exportsTable() {
    SummaryTable *t = d->summaryTable;
    t->setRowCount(2);
    const char *cells[2][SummaryTable::ColumnCount] = {
        {"lake_RUN_000002", "03", "-1234.5", "No Prediction", "LH", "HC", "AP", "PPM", "No", "-1"},
        {"lake_RUN_000001", "02", "nan", "0.25", "LH", "HC", "AP", "PPM", "Yes (BYM)", "2"}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < SummaryTable::ColumnCount; ++c) t->setItem(r, c, new QTableWidgetItem(cells[r][c]));
    seam->expectSaveFile(QString());
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    seam->expectSaveFile(P + "/table.txt");
    seam->expectInformation(" Success! ");
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    QCOMPARE(contents(P + "/table.txt"),
             QByteArray("Labels\tKmax\tDIC\tCorrelation\tUsed_Admixture\tTrend_Degree\n"
                        "lake_RUN_000002\t03\t-1234.5\tNo Prediction\tNo\t-1\n"
                        "lake_RUN_000001\t02\tnan\t0.25\tYes (BYM)\t2\n"));
    // Never over the project file; a folder that is not there is told.
    seam->expectSaveFile(P + "/lake.tp");
    seam->expectWarning("Cannot open file");
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    QCOMPARE(contents(P + "/lake.tp"), QByteArray("[General]\n"));
    seam->expectSaveFile(P + "/gone/table.txt");
    seam->expectWarning("Cannot open file");
    QVERIFY(QMetaObject::invokeMethod(w, "exportTableToText"));
    QVERIFY(!QFileInfo::exists(P + "/gone"));
  }

  // The real CLUMPP on the export, when FENK_CLUMPP names it: it must read
  // the paramfile and popfile and write the aligned mean of both runs.
  void clumppReadsTheExport() {
    const QString program = qEnvironmentVariable("FENK_CLUMPP");
    if (program.isEmpty()) QSKIP("FENK_CLUMPP does not name a CLUMPP program");
    setUpExport({"lake_RUN_000001", "lake_RUN_000002"});
    seam->expectInformation(" Success! ");
    exportClumpp();
    QProcess clumppRun;
    clumppRun.setWorkingDirectory(P);
    clumppRun.setProcessChannelMode(QProcess::MergedChannels);
    clumppRun.start(program, {});
    clumppRun.closeWriteChannel();
    if (!clumppRun.waitForFinished(60000)) {
      clumppRun.kill();
      clumppRun.waitForFinished();
      QFAIL("CLUMPP did not end within a minute");
    }
    const QByteArray log = clumppRun.readAll();
    QVERIFY2(clumppRun.exitStatus() == QProcess::NormalExit && clumppRun.exitCode() == 0, log.constData());
    // CLUMPP numbers its rows itself; the second run's clusters are swapped
    // relative to the first, so the aligned mean of individual 1 is
    // (0.912345678901234 + 0.9) / 2. Its labels follow whichever run its
    // random input order (GREEDY_OPTION 2, seeded by the clock) puts first,
    // so the two columns may come either way round.
    const QList<QByteArray> rows = contents(P + "/lake.popfile.outfile").trimmed().split('\n');
    QVERIFY2(rows.size() == 3, log.constData());
    const QByteArray first = rows[0].simplified();
    QVERIFY2(first == "1: 0.9062 0.0938 1" || first == "1: 0.0938 0.9062 1", first.constData());
    QVERIFY(rows[2].startsWith("3:"));
  }
};

FENK_GUI_TEST_MAIN(ClumppTest)
#include "clumpp_test.moc"
