// The genotype import in the shell: the form's columns and checks, the import
// as the child process fenkimport with its summary, the New Project form
// filled from it, a refused import that warns and writes nothing, and an
// import cancelled or stopped by the system that leaves nothing behind.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <csignal>

#include "VcfImport.h"
#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "testsupport.h"
#include "tools/importdialog.h"
#include "tools/importrun.h"
#include "toolwait.h"

namespace {
// Three diploid samples, four loci: phased and unphased calls, a
// multi-allelic record and one missing call (s2 at rs2).
const char *const vcf =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n"
    "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1|1\t0/0\n"
    "1\t200\trs2\tC\tT,G\t.\t.\t.\tGT\t2/1\t./0\t0|2\n"
    "1\t300\t.\tG\tA\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n"
    "1\t400\trs4\tT\tC\t.\t.\t.\tGT\t1/0\t0/0\t0/1\n";
// The table in another order than the VCF, with a column that takes no role.
const char *const table =
    "sample\tpop\tsize\tnote\tx\ty\n"
    "s3\t2\t0.25\tlate\t3.5\t1\n"
    "s1\t1\t1.5\tearly\t0\t0\n"
    "s2\t1\t2\tearly\t1\t2.5\n";
// Each individual's two rows as the engine reads them: name, pop, size, x, y,
// then allele i + 1 (missing: -9), in the VCF's sample order.
const QList<QList<double>> expectedRows = {
    {1, 1.5, 0, 0, 1, 3, 1, 2},   {1, 1.5, 0, 0, 2, 2, 1, 1},   {1, 2, 1, 2.5, 2, -9, 1, 1},
    {1, 2, 1, 2.5, 2, 1, 2, 1},   {2, 0.25, 3.5, 1, 1, 1, 2, 1}, {2, 0.25, 3.5, 1, 1, 3, 2, 2}};
const QStringList expectedNames = {"s1", "s1", "s2", "s2", "s3", "s3"};

QStringList files(const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ImportTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString D;

  // Fills the form as a user would: pop qualitative, size quantitative, x and y.
  static bool fill(ImportDialog *d, const QString &vcfPath, const QString &tablePath, const QString &output) {
    d->vfLineEdit->setText(vcfPath);
    d->tfLineEdit->setText(tablePath);
    d->ofLineEdit->setText(output);
    return d->selectColumns({"pop"}, {"size"}, "x", "y");
  }
  static void scriptImport(ScriptedSeam &seam, const QString &vcfPath, const QString &tablePath,
                           const QString &output) {
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ImportDialog *>(dd);
      if (!d || !fill(d, vcfPath, tablePath, output)) return int(QDialog::Rejected);
      d->accept();
      return d->result();
    });
  }
  // What fill() asks the import for.
  fenktools::ImportOptions filledOptions(const QString &tablePath, const QString &output) const {
    fenktools::ImportOptions o;
    o.vcfPath = (D + "/in.vcf").toStdString();
    o.samplesPath = tablePath.toStdString();
    o.outPath = output.toStdString();
    o.qual = {"pop"};
    o.quant = {"size"};
    o.coords = {"x", "y"};
    return o;
  }
  // Triggers the import, waits for its worker, then lets the question it
  // asks once the task has ended come.
  static bool runImport(FenkGuiTestAccess &a) {
    const bool ended = runTool(a.action("importAct"));
    QCoreApplication::processEvents();
    return ended;
  }

private slots:
  void initTestCase() {
    D = QFileInfo(dir.path()).canonicalFilePath();
    // A new project writes "coordinates.txt" to the current folder: the test's own, not the build tree.
    QVERIFY(QDir::setCurrent(D));
    QVERIFY(writeFile(D + "/in.vcf", vcf));
    QVERIFY(writeFile(D + "/samples.txt", table));
    // The tests' folder holds no fenkimport: the one built beside the shell.
    setImportProgram(QStringLiteral(FENK_BIN_DIR "/fenkimport"));
  }
  void cleanup() { setImportProgram(QStringLiteral(FENK_BIN_DIR "/fenkimport")); }

  void formOffersTheTableColumnsAndChecksInOrder() {
    ScriptedSeam seam;
    ImportDialog d;
    QCOMPARE(d.windowTitle(), QString("Import Genotypes"));
    QCOMPARE(d.mLineEdit->text(), QString("-9"));
    QVERIFY(d.offeredColumns().isEmpty());
    d.tfLineEdit->setText(D + "/samples.txt");
    // The first column holds the sample names and takes no role.
    QCOMPARE(d.offeredColumns(), QStringList({"pop", "size", "note", "x", "y"}));
    QCOMPARE(d.qualList->count(), 5);
    QCOMPARE(d.xComboBox->count(), 6);  // "(none)" first
    QVERIFY(!d.selectColumns({"nosuch"}, {}, "", ""));
    // Several covariates keep the order given, whatever the table's.
    QVERIFY(d.selectColumns({"note", "pop"}, {"y", "size"}, "", ""));
    QCOMPARE(d.qualColumns(), QStringList({"note", "pop"}));
    QCOMPARE(d.quantColumns(), QStringList({"y", "size"}));
    const fenktools::ImportOptions o = d.options();
    QCOMPARE(o.quant, std::vector<std::string>({"y", "size"}));
    QVERIFY(o.coords.empty());

    const QString out = D + "/form.txt";
    const struct {
      const char *why;
      std::function<void(ImportDialog &)> tweak;
      QString message;
    } cases[] = {
        {"no VCF", [](ImportDialog &f) { f.vfLineEdit->clear(); }, "The specified VCF or BCF file does not exist."},
        {"no table", [this](ImportDialog &f) { f.tfLineEdit->setText(D + "/none.txt"); },
         "The specified sample table does not exist."},
        {"one coordinate", [](ImportDialog &f) { f.selectColumns({"pop"}, {"size"}, "x", ""); },
         "Please choose both coordinate columns, or neither."},
        {"two roles", [](ImportDialog &f) { f.selectColumns({"pop"}, {"x"}, "x", "y"); },
         "The column x is chosen for more than one role."},
        {"missing code", [](ImportDialog &f) { f.mLineEdit->setText("0"); },
         "Please use a negative integer to represent missing data."},
        {"no folder", [this](ImportDialog &f) { f.ofLineEdit->setText(D + "/no/out.txt"); },
         "The specified result PATH does not exist."},
        {"over the VCF", [this](ImportDialog &f) { f.ofLineEdit->setText(D + "/./in.vcf"); },
         "The output data file is the VCF or BCF file itself."},
        {"over the table", [this](ImportDialog &f) { f.ofLineEdit->setText(D + "/samples.txt"); },
         "The output data file is the sample table itself."},
    };
    for (const auto &c : cases) {
      ImportDialog f;
      QVERIFY(fill(&f, D + "/in.vcf", D + "/samples.txt", out));
      c.tweak(f);
      seam.expectWarning(c.message);
      QVERIFY2(!f.validate(), c.why);
      QVERIFY2(seam.finished(), qPrintable(QString(c.why) + ": " + seam.report()));
    }
    ImportDialog f;
    QVERIFY(fill(&f, D + "/in.vcf", D + "/samples.txt", out));
    QVERIFY(f.validate());
    QVERIFY(!QFileInfo::exists(out));
  }

  void importShowsItsSummaryAndOpensTheFilledNewProjectForm() {
    const QString project = D + "/proj";
    QVERIFY(QDir().mkpath(project));
    const QString out = project + "/imported.txt";
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    scriptImport(seam, D + "/in.vcf", D + "/samples.txt", out);
    seam.expectQuestion("Start a new project from imported.txt?", true);
    QString infoBeforeProject;  // New Project clears the window
    seam.expectExec([&](QDialog *dd) {
      auto *p = qobject_cast<NewProjectDialog *>(dd);
      if (!p) return int(QDialog::Rejected);
      infoBeforeProject = a.info()->toPlainText();
      // Everything but the name comes from the import.
      const QStringList fields = {p->nameLineEdit->text(), p->pathLineEdit->text(), p->dataLineEdit->text(),
                                  p->nLineEdit->text(),    p->dLineEdit->text(),    p->aLineEdit->text(),
                                  p->lLineEdit->text(),    p->qualLineEdit->text(), p->quantLineEdit->text(),
                                  p->mLineEdit->text(),    p->rLineEdit->text(),    p->cLineEdit->text()};
      const QStringList want = {"", project, out, "3", "0", "2", "4", "1", "1", "-9", "0", "1"};
      if (fields != want || !p->coordCheckBox->isChecked() || p->specialCheckBox->isChecked() ||
          p->recessiveCheckBox->isChecked() || p->referenceColCheckBox->isChecked()) {
        qWarning() << "New Project form:" << fields;
        return int(QDialog::Rejected);
      }
      p->nameLineEdit->setText("imp");
      p->accept();
      return p->result();
    });
    QVERIFY(runImport(a));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    // The info window holds the summary the command line prints for this result.
    const fenktools::ImportOptions o = filledOptions(D + "/samples.txt", out);
    fenktools::ImportResult r;
    r.ok = true;
    r.individuals = 3;
    r.ploidy = 2;
    r.loci = 4;
    r.nQual = 1;
    r.nQuant = 1;
    r.coordinates = true;
    r.missingCalls = 1;
    const QString summary = QString::fromStdString(fenktools::ImportSummary(o, r)).trimmed();
    QVERIFY(!summary.isEmpty());
    QVERIFY2(infoBeforeProject.contains(summary), qPrintable(infoBeforeProject));

    // The file written, read back as numbers.
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expectedRows.size());
    for (int k = 0; k < lines.size(); ++k) {
      const QStringList tokens = lines[k].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
      QCOMPARE(tokens.value(0), expectedNames[k]);
      QList<double> values;
      for (int t = 1; t < tokens.size(); ++t) values << tokens[t].toDouble();
      QCOMPARE(values, expectedRows[k]);
    }
    QVERIFY(QFileInfo::exists(out + ".loci.txt"));

    // The project is open with the import's layout.
    QVERIFY(a.projectOpen());
    QCOMPARE(a.projectFile(), project + "/imp.tp");
    QCOMPARE(a.project().data, QString("imported.txt"));
    QCOMPARE(QStringList({a.project().N, a.project().A, a.project().L, a.project().C, a.project().R,
                          a.project().nQualVar, a.project().nQuantVar}),
             QStringList({"3", "2", "4", "1", "0", "1", "1"}));
    QVERIFY(a.project().hasSpatialCoord);
  }

  void refusedImportWarnsWithItsMessageAndWritesNothing() {
    // s2 is not in the table: the import names it and writes nothing.
    const QString folder = D + "/refused";
    QVERIFY(writeFile(folder + "/short.txt", "sample\tpop\tsize\tx\ty\ns1\t1\t1\t0\t0\ns3\t2\t2\t1\t1\n"));
    const QString out = folder + "/out.txt";
    const fenktools::ImportResult direct = fenktools::ImportVcf(filledOptions(folder + "/short.txt", out));
    QVERIFY(!direct.ok);
    QVERIFY(QString::fromStdString(direct.message).contains("s2"));

    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    scriptImport(seam, D + "/in.vcf", folder + "/short.txt", out);
    seam.expectWarning(QString::fromStdString(direct.message));
    QVERIFY(runImport(a));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(seam.messages.last(), QString::fromStdString(direct.message));
    QCOMPARE(files(folder), QStringList({"short.txt"}));
    QVERIFY(!a.projectOpen());
    QVERIFY(a.action("importAct")->isEnabled());
  }

  // A tag the header does not define is read as htslib reads it: the import
  // succeeds and the info window shows the summary's warning; no dialog
  // stands in the way.
  void importWarnsOfATagTheHeaderDoesNotDefine() {
    QByteArray gaps = vcf;
    gaps.replace("1\t100\trs1\tA\tG\t.\t.\t.\t", "1\t100\trs1\tA\tG\t.\t.\tXX=1\t");
    QVERIFY(gaps != vcf);
    QVERIFY(writeFile(D + "/gaps.vcf", gaps));
    const QString out = D + "/gaps.txt";
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    scriptImport(seam, D + "/gaps.vcf", D + "/samples.txt", out);
    seam.expectQuestion("Start a new project from gaps.txt?", false);
    QVERIFY(runImport(a));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QString info = a.info()->toPlainText();
    QVERIFY2(info.contains("\nWarning: the record at 1:100 (record 1) uses INFO XX, which the header does not define; "
                           "read as htslib reads it.\n"),
             qPrintable(info));
    // The same data file as from the VCF without the tag.
    QVERIFY(fenktools::ImportVcf(filledOptions(D + "/samples.txt", D + "/plain.txt")).ok);
    QCOMPARE(readAll(out), readAll(D + "/plain.txt"));
  }

  // The form's label says that text labels are coded too.
  void formSaysTextLabelsAreCoded() {
    ImportDialog d;
    bool found = false;
    for (const QLabel *l : d.findChildren<QLabel *>())
      found = found || (l->text().startsWith("Qualitative Covariates") && l->text().contains("text labels"));
    QVERIFY(found);
  }

  // The shell reads the counts for the New Project form back from the summary
  // fenkimport prints: both ways over a table of results, with level lines
  // whose column names look like the counts' lines.
  void summaryReadsBackItsCounts() {
    fenktools::ImportOptions o;
    o.vcfPath = "/d/in.vcf";
    o.outPath = "/d/out.txt";
    struct Case {
      long long n, loci;
      int ploidy, nQual, nQuant;
      bool coords;
      long long missing;
      std::vector<fenktools::QualLevels> levels;
    };
    const Case cases[] = {
        {3, 4, 2, 1, 1, true, 1, {}},
        {2504, 1234567890123LL, 1, 0, 0, false, 0, {}},
        {7, 9, 4, 2, 3, false, 12, {{"individuals (N)", {"7", "x"}}, {"coordinates", {"yes"}}}},
    };
    for (const Case &c : cases) {
      fenktools::ImportResult r;
      r.ok = true;
      r.individuals = c.n;
      r.loci = c.loci;
      r.ploidy = c.ploidy;
      r.nQual = c.nQual;
      r.nQuant = c.nQuant;
      r.coordinates = c.coords;
      r.missingCalls = c.missing;
      r.levels = c.levels;
      const QString summary = QString::fromStdString(fenktools::ImportSummary(o, r));
      fenktools::ImportResult back;
      QVERIFY2(readImportSummary(summary, back), qPrintable(summary));
      QCOMPARE(back.individuals, c.n);
      QCOMPARE(back.loci, c.loci);
      QCOMPARE(back.ploidy, c.ploidy);
      QCOMPARE(back.nQual, c.nQual);
      QCOMPARE(back.nQuant, c.nQuant);
      QCOMPARE(back.coordinates, c.coords);
      QCOMPARE(back.extraColumns, 1);
      // A summary cut short gives no counts rather than wrong ones.
      fenktools::ImportResult cut;
      QVERIFY(!readImportSummary(summary.left(summary.indexOf("coordinates:")), cut));
    }
  }

  // The command line: absolute paths, the roles' columns, the missing code;
  // column names that fenkimport cannot take are refused before it runs.
  void commandLineFromTheForm() {
    fenktools::ImportOptions o = filledOptions(D + "/samples.txt", "rel/out.txt");
    o.missingCode = -1;
    QString problem;
    QCOMPARE(importArguments(o, &problem),
             QStringList({"--vcf=" + D + "/in.vcf", "--samples=" + D + "/samples.txt", "--out=" + D + "/rel/out.txt",
                          "--qual=pop", "--quant=size", "--coords=x,y", "--missing=-1"}));
    for (const char *bad : {"a,b", "--a", ""}) {
      fenktools::ImportOptions b = o;
      b.quant = {"size", bad};
      problem.clear();
      QVERIFY2(importArguments(b, &problem).isEmpty(), bad);
      QVERIFY2(problem.contains("cannot be given to the import"), qPrintable(problem));
    }
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QVERIFY(writeFile(D + "/commas.txt", "sample\tp,q\ns1\t1\ns2\t1\ns3\t2\n"));
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ImportDialog *>(dd);
      if (!d) return int(QDialog::Rejected);
      d->vfLineEdit->setText(D + "/in.vcf");
      d->tfLineEdit->setText(D + "/commas.txt");
      d->ofLineEdit->setText(D + "/commas_out.txt");
      if (!d->selectColumns({"p,q"}, {}, "", "")) return int(QDialog::Rejected);
      d->accept();
      return d->result();
    });
    seam.expectWarning("The column name \"p,q\" cannot be given to the import");
    a.action("importAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(!toolTaskOf(a.action("importAct"))->running());
    QVERIFY(!QFileInfo::exists(D + "/commas_out.txt"));
  }

  // An import cancelled from the status bar, or stopped by the system (a
  // file too large for the memory), leaves nothing: not its temporaries, not
  // a data file it had renamed into place, and the inputs as they were;
  // other programs' and processes' files stay. A stand-in of fenkimport
  // writes like it, then waits to be killed (or kills itself).
  void importKilledLeavesNothing_data() {
    QTest::addColumn<bool>("byUser");
    QTest::newRow("cancelled") << true;
    QTest::newRow("stopped by the system") << false;
  }
  void importKilledLeavesNothing() {
    QFETCH(bool, byUser);
    Watchdog watchdog(120);
    const QString folder = D + (byUser ? "/cancel" : "/killed");
    const QString out = folder + "/out.txt";
    QVERIFY(QDir().mkpath(folder));
    // An earlier loci file the import had not replaced yet, and files that are not the import's.
    const QStringList kept = {"out.txt.loci.txt", ".fenkimport-1-0.out.txt", ".fenksim-77-0.out.txt", "note.txt"};
    for (const QString &k : kept) QVERIFY(writeFile(folder + "/" + k, "earlier\n"));
    const QString standin = D + "/standin/fenkimport";
    QVERIFY(writeFile(standin, QStringLiteral("#!/bin/sh\n"
                                              "echo partial > '%1/.fenkimport-'$$'-0.out.txt.loci.txt'\n"
                                              "echo partial > '%1/.fenkimport-'$$'-1.out.txt.levels.txt'\n"
                                              "echo new > '%1/out.txt'\n"
                                              "%2\n")
                                   .arg(folder, byUser ? "exec sleep 600" : "kill -9 $$")
                                   .toUtf8()));
    QVERIFY(QFile::setPermissions(standin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    setImportProgram(standin);
    const QByteArray vcfBefore = readAll(D + "/in.vcf"), tableBefore = readAll(D + "/samples.txt");

    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    ToolTask *task = toolTaskOf(a.action("importAct"));
    scriptImport(seam, D + "/in.vcf", D + "/samples.txt", out);
    if (!byUser) seam.expectWarning("was stopped before it finished; nothing was written.");
    QSignalSpy finished(task, &ToolTask::toolFinished);
    a.action("importAct")->trigger();
    QVERIFY(task->running());
    if (byUser) {
      // Cancel once the stand-in has written all it writes.
      QVERIFY(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 60000));
      auto *cancel = w.statusBar()->findChild<QPushButton *>("toolCancelButton");
      QVERIFY(cancel && !cancel->isHidden());
      cancel->click();
    }
    QVERIFY(finished.count() == 1 || finished.wait(60000));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QStringList want = kept;
    want.sort();
    QCOMPARE(files(folder), want);
    QCOMPARE(readAll(D + "/in.vcf"), vcfBefore);
    QCOMPARE(readAll(D + "/samples.txt"), tableBefore);
    if (byUser) QVERIFY2(a.info()->toPlainText().contains("The import was cancelled; nothing was written."),
                         qPrintable(a.info()->toPlainText()));
    QVERIFY(!task->running());
    QVERIFY(a.action("importAct")->isEnabled());
  }
};

FENK_GUI_TEST_MAIN(ImportTest)
#include "import_test.moc"
