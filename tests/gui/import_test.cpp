// The genotype import in the shell: the form's columns and checks, the import
// on the tools' worker with its summary, the New Project form filled from
// it, and a refused import that warns and writes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

#include "VcfImport.h"
#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "testsupport.h"
#include "tools/importdialog.h"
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
  }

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
};

FENK_GUI_TEST_MAIN(ImportTest)
#include "import_test.moc"
