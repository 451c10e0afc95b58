// One data-file layout, every reader: files written by the seeded simulator
// in many layouts are read back by the engine's reader, prediction's level
// reader, the shell's coordinate reader and the data window, all from the same
// DataLayout. A reader that walks the layout differently from the others reads
// misaligned values or fails, and the comparison below shows it.
#include <QProcess>

#include <set>

#include "DataLayout.h"
#include "IOUtilities.h"
#include "PredictUtilities.h"
#include "coordinates.h"
#include "datawindow.h"
#include "testsupport.h"
#include "../engine/load_decoded_support.h"

using namespace fenk;
using namespace fenkshell;

namespace {
struct Case {
  const char *name;
  long long N, D, A, L, qual, quant;
  bool coords, oneRow, rec;
  int ref;  // -1: no reference column
  long long ER, EC;
};

const Case kCases[] = {
    // name, N, D, A, L, qual, quant, coords, oneRow, rec, ref, ER, EC
    {"plain diploid", 12, 0, 2, 4, 0, 0, true, false, false, -1, 0, 0},
    {"every group, default layout", 15, 2, 2, 3, 2, 2, true, false, true, 2, 2, 3},
    {"every group, one row", 15, 2, 2, 3, 2, 2, true, true, true, 2, 2, 3},
    {"triploid one row, no coordinates", 10, 0, 3, 5, 1, 1, false, true, false, -1, 1, 1},
    {"haploid with dummies", 8, 3, 1, 6, 1, 0, true, false, false, 0, 0, 2},
    {"tetraploid default layout", 6, 1, 4, 2, 0, 3, true, false, false, -1, 3, 0},
};

DataLayout layoutOf(const Case &c) {
  DataLayout l;
  l.individuals = c.N;
  l.dummies = c.D;
  l.ploidy = c.A;
  l.loci = c.L;
  l.qualitative = c.qual;
  l.quantitative = c.quant;
  l.extraRows = c.ER;
  l.extraColumns = c.EC;
  l.oneRowPerIndividual = c.oneRow;
  l.referenceColumn = c.ref >= 0;
  l.recessiveRow = c.rec;
  l.coordinates = c.coords;
  return l;
}

bool simulate(const Case &c, const QString &out, const QString &truth, unsigned seed) {
  QStringList args = {"--quiet", QString("--seed=%1").arg(seed), QString("--N=%1").arg(c.N),
                      QString("--A=%1").arg(c.A), QString("--L=%1").arg(c.L), QString("--qual=%1").arg(c.qual),
                      QString("--quant=%1").arg(c.quant), QString("--dummies=%1").arg(c.D),
                      QString("--extra-rows=%1").arg(c.ER), QString("--extra-cols=%1").arg(c.EC),
                      QString("--layout=") + (c.oneRow ? "spy" : "rows"), "--out=" + out, "--truth=" + truth};
  if (c.coords) args << "--coords" << "--trend=1";
  if (c.ref >= 0) args << QString("--ref=%1").arg(c.ref);
  if (c.rec) args << "--recessive";
  QProcess sim;
  sim.start(QStringLiteral(FENK_BIN_DIR "/fenksim"), args);
  return sim.waitForFinished(30000) && sim.exitStatus() == QProcess::NormalExit && sim.exitCode() == 0;
}
}  // namespace

class DataLayoutTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private slots:
  void everyReaderReadsEverySimulatedLayout() {
    unsigned seed = 3;
    for (const Case &c : kCases) {
      const QString name = QString(c.name).replace(' ', '_').remove(',');
      const QString file = dir.filePath(name + ".txt");
      QVERIFY2(simulate(c, file, dir.filePath(name + "_z.txt"), seed++), c.name);
      const std::string path = file.toStdString();
      const DataLayout layout = layoutOf(c);

      // The engine: every value, dummies' coordinates included.
      DecodedData read;
      std::string error;
      QVERIFY2(LoadDecoded(layout, TrendTerms{c.coords ? 1 : -1, 2}, path, read, &error),
               qPrintable(QString(c.name) + ": " + QString::fromStdString(error)));
      QVERIFY2(CheckDataFileCounts(layout, path, &error), c.name);
      const INT_VCTR_3D &X = read.X;
      const DBL_VCTR_2D &C = read.C;
      const INT_VCTR_1D &nQualLevels = read.nQualLevels;
      for (const INT_VCTR_2D &individual : X)
        for (const INT_VCTR_1D &copy : individual)
          for (int g : copy) QVERIFY2(g >= 1, c.name);  // a misread column shows as a covariate or a flag

      // The shell's coordinate reader agrees with the engine, dummies too.
      if (c.coords) {
        DBL_VCTR_2D xy;
        QVERIFY2(loadCoordinates(xy, layout, path, &error), qPrintable(QString::fromStdString(error)));
        QVERIFY2(xy == C, c.name);
      }

      // Prediction's level reader finds the levels the engine coded.
      if (c.qual > 0) {
        LEVEL_SETS levels;
        QVERIFY2(LoadQualInfoFromData(int(c.N), int(c.qual), int(c.quant), int(c.L), int(c.A), int(c.ER),
                                      int(c.EC), c.oneRow, c.ref >= 0, c.rec, c.coords, levels, path, &error),
                 qPrintable(QString::fromStdString(error)));
        QCOMPARE(levels.size(), size_t(c.qual));
        for (size_t q = 0; q < levels.size(); ++q) {
          QCOMPARE(int(levels[q].size()), nQualLevels[q]);
          for (int code : levels[q]) QVERIFY2(code >= 1 && code <= 3, c.name);
        }
      }

      // The data window: the file's rows and columns are the layout's, and
      // each group of a data row has its colour.
      DataWindow window(nullptr, layout);
      window.setAttribute(Qt::WA_DeleteOnClose, false);
      QVERIFY(window.loadFile(file));
      QCOMPARE(qint64(window.rowCount()), layout.fileRows());
      const DataLayout::ColumnGroups g = layout.columnGroups();
      for (int i = int(layout.headerRows()); i < window.rowCount(); ++i) {
        int filled = 0;
        for (int j = 0; j < window.columnCount(); ++j) filled += window.cellText(i, j).isEmpty() ? 0 : 1;
        QCOMPARE(qint64(filled), layout.valuesPerRow());
      }
      const int row = int(layout.headerRows());
      auto colour = [&](long long j) { return window.cellBackground(row, int(j)); };
      if (g.extraEnd > 0) QCOMPARE(colour(g.extraEnd - 1).color(), QColor(Qt::lightGray));
      if (c.ref >= 0) QCOMPARE(colour(g.referenceEnd - 1).color(), QColor(Qt::gray));
      if (c.qual > 0) QCOMPARE(colour(g.qualitativeEnd - 1).color(), QColor(255, 221, 65));
      if (c.quant > 0) QCOMPARE(colour(g.quantitativeEnd - 1).color(), QColor(158, 228, 71));
      if (c.coords) QCOMPARE(colour(g.coordinatesEnd - 1).color(), QColor(78, 220, 185));
      QCOMPARE(colour(g.coordinatesEnd).style(), Qt::NoBrush);  // the first genotype
      if (row > 0) QCOMPARE(window.cellBackground(row - 1, 0).color(), QColor(Qt::lightGray));
    }
  }
};

FENK_GUI_TEST_MAIN(DataLayoutTest)
#include "datalayout_test.moc"
