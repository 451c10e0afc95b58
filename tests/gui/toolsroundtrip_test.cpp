// The data-preparation tools end to end: generated coordinates make a new
// project with its Voronoi files, their distance file is accepted as the
// project's geographic file, and resampling the loci keeps the coordinates.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "fenkguiaccess.h"
#include "newprojectdialog.h"
#include "testsupport.h"
#include "toolwait.h"
#include "tools/generatedialog.h"
#include "tools/geodialog.h"
#include "tools/resampledialog.h"

namespace {
// Two regions of two individuals each, within latitudes 35..75.
const char *const regions = "2 10 20 0 40 50 0\n2 30 40 0 60 70 0\n";
// N = 4, A = 2, R = 1, C = 1, L = 3.
const char *const genes =
    "name l1 l2 l3\n"
    "a 1 2 3\na 3 2 1\n"
    "b 1 1 1\nb 2 2 2\n"
    "c 3 3 3\nc 1 2 1\n"
    "e 2 1 2\ne 1 1 3\n";

// Reads a file as rows of space-separated fields, with runs of spaces counting as one separator. A
// file that cannot be opened gives no rows, so a caller that checks the row count first fails
// there instead of indexing into nothing.
QList<QStringList> rowsOf(const QString &path) {
  QFile f(path);
  QList<QStringList> rows;
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
  while (!f.atEnd()) rows << QString::fromUtf8(f.readLine()).split(' ', Qt::SkipEmptyParts);
  // readLine keeps the line end, so "0 5 \n" splits into "0", "5" and "\n", and the last is
  // dropped here. Without the space before the line end the last field stays "5\n", which matters
  // to callers that compare fields as text.
  for (QStringList &r : rows)
    if (!r.isEmpty() && r.last() == "\n") r.removeLast();
  return rows;
}
}  // namespace

// One slot holds the whole chain because each step reads what an earlier one wrote: gen.txt feeds
// the other three steps, and geo.txt goes into the new project. Both temporary folders last as
// long as the test object.
class ToolsRoundTripTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QTemporaryDir work;  // the current folder, where "coordinates.txt" goes

private slots:
  void roundTrip() {
    QVERIFY(QDir::setCurrent(work.path()));
    const QString P = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(P + "/regions.txt", regions));
    QVERIFY(writeFile(P + "/genes.txt", genes));
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    // A fixed seed makes the draws from this generator the same in every run.
    gsl_rng_set(a.rng(), 5);

    // The script is queued before the action is triggered, since the dialog is opened and answered
    // during the trigger.
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<GenerateDialog *>(dd);
      d->sfLineEdit->setText(P + "/regions.txt");
      d->gfLineEdit->setText(P + "/genes.txt");
      d->rfLineEdit->setText(P + "/gen.txt");
      d->nLineEdit->setText("4");
      d->dLineEdit->setText("0");
      d->lLineEdit->setText("3");
      d->rLineEdit->setText("1");
      d->cLineEdit->setText("1");
      d->showResult->setChecked(false);
      d->showCoords->setChecked(false);
      d->accept();
      return d->result();
    });
    QVERIFY(runTool(a.action("generateAct")));
    // runTool also returns true when a tool refuses before starting any work, so the seam's
    // verdict is checked separately.
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<GeoDialog *>(dd);
      // The counts below describe gen.txt itself: 4 individuals, with one header row and one name
      // column ahead of the coordinates.
      d->sfLineEdit->setText(P + "/gen.txt");
      d->nLineEdit->setText("4");
      d->rLineEdit->setText("1");
      d->cLineEdit->setText("1");
      d->rfLineEdit->setText(P + "/geo.txt");
      d->showResult->setChecked(false);
      d->accept();
      return d->result();
    });
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QList<QStringList> distances = rowsOf(P + "/geo.txt");
    // One row per individual, not per gene copy: the 8 data rows of gen.txt give a 4 by 4 table.
    QCOMPARE(distances.size(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(distances[i].size(), 4);
      // Compared as text, so "0.0" would fail. Off the diagonal, a field that is no number
      // converts to 0 and fails the check as well.
      QCOMPARE(distances[i][i], QString("0"));
      for (int j = 0; j < 4; ++j)
        if (i != j) QVERIFY(distances[i][j].toDouble() > 0);
    }

    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<NewProjectDialog *>(dd);
      d->nameLineEdit->setText("trip");
      d->pathLineEdit->setText(P);
      d->dataLineEdit->setText(P + "/gen.txt");
      d->geoDataLineEdit->setText(P + "/geo.txt");
      d->nLineEdit->setText("4");
      d->lLineEdit->setText("3");
      d->rLineEdit->setText("1");
      d->cLineEdit->setText("1");
      d->coordCheckBox->setChecked(true);
      d->accept();
      return d->result();
    });
    // Triggered without runTool: the project has to be open by the time trigger returns.
    a.action("newProjectAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.projectOpen());
    QVERIFY(a.project().hasGeo);
    for (const char *suffix : {"VD.png", "ND.png", "VC"}) QVERIFY2(completeFile(P + "/gen.txt" + suffix), suffix);
    a.closeProject();

    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ResampleDialog *>(dd);
      d->dfLineEdit->setText(P + "/gen.txt");
      d->nLineEdit->setText("4");
      d->lLineEdit->setText("3");
      d->rLineEdit->setText("1");
      d->cLineEdit->setText("1");
      d->rfLineEdit->setText(P + "/resampled.txt");
      d->sLineEdit->setText("1");
      d->lRadioButton->setChecked(true);
      d->showResult->setChecked(false);
      d->accept();
      return d->result();
    });
    QVERIFY(runTool(a.action("resampleAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    const QList<QStringList> generated = rowsOf(P + "/gen.txt"), resampled = rowsOf(P + "/resampled.txt");
    // The header and 4 individuals with 2 rows each: 1 + 4 * 2 = 9.
    QCOMPARE(resampled.size(), 9);
    QCOMPARE(resampled[0], generated[0]);
    for (int r = 1; r < 9; ++r) {
      // Name, X, Y and the single locus kept. A generated row has 3 + 3 = 6 fields, so its last
      // locus is at index 5 and lands at index 3 here.
      QCOMPARE(resampled[r].size(), 4);
      QCOMPARE(resampled[r].mid(0, 3), generated[r].mid(0, 3));  // name, X, Y
      QCOMPARE(resampled[r][3], generated[r][5]);                // the last locus
    }
  }
};

FENK_GUI_TEST_MAIN(ToolsRoundTripTest)
#include "toolsroundtrip_test.moc"
