// The data window as a view over its file: every cell is the file's token,
// the file stays open (a rename keeps what was loaded, a file rewritten in
// place is seen and offered for reloading), and a large table costs no memory
// per cell.
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "datafilemodel.h"
#include "datawindow.h"
#include "fenkguiaccess.h"
#include "tableoracle.h"
#include "testsupport.h"
#include "texttable.h"

namespace {

// The rows of a table as the shell's rule reads the decoded text line by line.
QList<QStringList> expectedRows(const QByteArray &bytes) {
  const QString text = QStringDecoder(QStringDecoder::Utf8).decode(bytes);
  QList<QStringList> rows;
  QStringList fields;
  for (const QString &line : text.split(u'\n'))
    if (tableLineFields(line, fields)) rows << fields;
  return rows;
}

// Every cell of the model against the rule; the widest row gives the columns.
void checkCells(const DataFileModel &m, const QByteArray &bytes) {
  const QList<QStringList> rows = expectedRows(bytes);
  qsizetype widest = 0;
  for (const QStringList &r : rows) widest = qMax(widest, r.size());
  QCOMPARE(m.rowCount(), int(rows.size()));
  QCOMPARE(m.columnCount(), int(widest));
  for (int i = 0; i < rows.size(); ++i) {
    QCOMPARE(m.rowFields(i), qint64(rows[i].size()));
    for (int j = 0; j < widest; ++j) {
      const QString want = j < rows[i].size() ? rows[i][j] : QString();
      if (m.text(i, j) != want)
        QFAIL(qPrintable(QString("cell %1,%2: \"%3\", expected \"%4\"").arg(i).arg(j).arg(m.text(i, j), want)));
      QCOMPARE(m.data(m.index(i, j)).toString(), want);
    }
  }
}

// A line of `fields` tokens that change with their place.
QByteArray longLine(int row, int fields) {
  QByteArray line;
  for (int j = 0; j < fields; ++j) line += QByteArray::number((row * 7 + j) % 97) + (j % 5 ? " " : "\t ");
  return line;
}

QString lastToken(const QByteArray &line) {
  QStringList fields;
  tableLineFields(QString::fromLatin1(line), fields);
  return fields.last();
}

qint64 residentKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

}  // namespace

class DataWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

private slots:
  void cellsAreTheFileTokens() {
    const QByteArray blocks = longLine(0, int(DataFileModel::kBlockFields) * 2 + 5);
    const struct {
      const char *name;
      QByteArray bytes;
    } cases[] = {
        {"unequal lines, empty last line", "a b c\n1 2\nx y z w\n\n"},
        {"CRLF and tabs", "a\tb\tc\r\n\t1  2\t\t3\r\n  \r\nx\r\n"},
        {"blank and punctuation lines", "\n   \n--,--\n a , b\nabc,def\n\t-1 \t 2 \n. . .\n"},
        {"no line feed at the end", "1 2 3\n4 5"},
        {"one cell", "7"},
        {"empty", ""},
        {"byte-order mark, UTF-8 and a no-break space", "\xEF\xBB\xBFk\xC3\xA9y v\xC2\xA0w\n\xE2\x80\x94 \xC3\xA9\n"},
        {"invalid UTF-8", "a\xFF b\x80\n\xC3 x\n\xE2\x82\n"},
        // Lines of several blocks, one that does not count between them, and
        // a short line after them.
        {"long lines", longLine(1, int(DataFileModel::kBlockFields) + 1) + "\n" +
                           QByteArray(int(DataFileModel::kBlockFields) * 4, '-').replace("--", "- ") + "\n" +
                           blocks + "\r\nshort line\n"},
    };
    QList<std::pair<QByteArray, QByteArray>> all;
    for (const auto &c : cases) all.append({c.name, c.bytes});
    // Seeded random tables over blanks, line ends, ASCII and other characters
    // and broken UTF-8, so that chunks of 16 bytes start and end anywhere.
    const QList<QByteArray> pieces = {"a", "7", "_", "-", ",", " ", "  ", "\t", "\r\n", "\n", "\xC3\xA9",
                                      "\xC2\xA0", "\xE2\x80\x83", "\xF0\x9F\x98\x80", "\xE2\x80", "\xFF",
                                      "0123456789abcdef", "                "};
    QRandomGenerator random(20261218);
    for (int k = 0; k < 20; ++k) {
      QByteArray bytes;
      const int length = int(random.bounded(1, 3000));
      while (bytes.size() < length) bytes += pieces[int(random.bounded(qsizetype(pieces.size())))];
      all.append({"random table " + QByteArray::number(k), bytes});
    }
    for (const auto &[name, bytes] : all) {
      const struct {
        const char *name;
        const QByteArray &bytes;
      } c{name.constData(), bytes};
      const QString file = path("cells.txt");
      QVERIFY(writeFile(file, c.bytes));
      // The dialogs' counts are the table's rows.
      QList<int> counts;
      QList<int> rowFields;
      for (const QStringList &r : expectedRows(c.bytes)) rowFields << int(r.size());
      QCOMPARE(columnCountsPerRow(counts, file, "Cannot verify data file %1!", nullptr), rowFields);
      DataFileModel m{fenk::DataLayout()};
      QVERIFY2(m.load(file), c.name);
      checkCells(m, c.bytes);
      if (QTest::currentTestFailed()) QFAIL(c.name);
      // Cells are read again, in another order, once the cache has them.
      if (m.rowCount() > 0) QCOMPARE(m.text(0, 0), expectedRows(c.bytes)[0][0]);
      QCOMPARE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable, Qt::ItemFlags());
    }
  }

  // A field of megabytes took seconds to lay out at every paint: it is shown cut.
  void longFieldIsShownCut() {
    QVERIFY(writeFile(path("giant.txt"), QByteArray(3 * DataFileModel::kMaxCellBytes, 'g') + " x\n"));
    DataFileModel m{fenk::DataLayout()};
    QVERIFY(m.load(path("giant.txt")));
    QCOMPARE(m.text(0, 0), QString(DataFileModel::kMaxCellBytes, u'g') + "...");
    QCOMPARE(m.text(0, 1), QString("x"));
  }

  void coloursFollowTheLayoutPastTheFirstBlock() {
    // Extra columns, qualitative and quantitative columns, coordinates; the
    // colours are the cell's, whichever block holds it.
    const int wide = int(DataFileModel::kBlockFields) + 10;
    QVERIFY(writeFile(path("colours.txt"), "head\n" + longLine(0, wide) + "\n" + longLine(1, 3) + "\n"));
    fenk::DataLayout layout;
    layout.extraRows = 1;
    layout.extraColumns = 1;
    layout.qualitative = 1;
    layout.quantitative = 1;
    layout.coordinates = true;
    DataWindow w(nullptr, layout);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(w.loadFile(path("colours.txt")));
    QCOMPARE(w.cellBackground(0, 0).color(), QColor(Qt::lightGray));
    QCOMPARE(w.cellBackground(0, 1).style(), Qt::NoBrush);  // past the header's one field
    const QList<QColor> row = {QColor(Qt::lightGray), QColor(255, 221, 65), QColor(158, 228, 71),
                               QColor(78, 220, 185), QColor(78, 220, 185)};
    for (int j = 0; j < row.size(); ++j) QCOMPARE(w.cellBackground(1, j).color(), row[j]);
    QCOMPARE(w.cellBackground(1, wide - 1).style(), Qt::NoBrush);
    QCOMPARE(w.cellText(1, wide - 1), lastToken(longLine(0, wide)));
    QCOMPARE(w.cellBackground(2, 3).style(), Qt::NoBrush);  // a short row's empty cell
    QCOMPARE(w.model()->data(w.model()->index(1, 7), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  }

  // A file rewritten in place (cut short, grown, or the same size with its
  // tokens shifted) no longer matches the index: the cells used to come out
  // misaligned, or cut, with no sign of it. The next read, or the window
  // taking the focus, sees it: every cell is empty, a bar says so, and Reload
  // shows the new file.
  void fileRewrittenInPlaceWhileShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("byFocus");
    QTest::newRow("cut short, seen at a read") << 0 << false;
    QTest::newRow("grown, seen at a read") << 1 << false;
    QTest::newRow("same size shifted, seen at a read") << 2 << false;
    QTest::newRow("same size shifted, seen at the focus") << 2 << true;
  }
  void fileRewrittenInPlaceWhileShown() {
    QFETCH(int, kind);
    QFETCH(bool, byFocus);
    QByteArray bytes;
    qint64 row100 = 0;
    for (int i = 0; i < 200; ++i) {
      if (i == 100) row100 = bytes.size();
      bytes += longLine(i, 50) + "\n";
    }
    QByteArray after;
    if (kind == 0) after = bytes.left(row100 + 40);  // in the middle of row 100
    if (kind == 1) after = bytes + longLine(200, 50) + "\n";
    if (kind == 2) {  // one byte moved from the first row to the second: later offsets shift
      const int end0 = bytes.indexOf('\n');
      after = bytes;
      after.remove(end0 - 2, 1);
      after.insert(end0 + 2, '7');
      QCOMPARE(after.size(), bytes.size());
    }
    const QString file = path("rewritten.txt");
    QVERIFY(writeFile(file, bytes));
    DataWindow w(nullptr, 0, 0, false, false, 0, 0, false);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(w.loadFile(file));
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString first = w.cellText(0, 0);
    QVERIFY(!first.isEmpty());
    auto *bar = w.findChild<QWidget *>("fileChangedBar");
    QVERIFY(bar && !bar->isVisible() && !w.fileChanged());

    // In place: the same file, open in the window.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
    QCOMPARE(f.write(after), after.size());
    QVERIFY(f.resize(after.size()));
    // A same-size rewrite within the file system's time step keeps the time.
    QVERIFY(f.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(w.cellText(0, 0), first);  // shown from what was read before; nothing read yet
    if (byFocus) {
      QFocusEvent in(QEvent::FocusIn);
      QApplication::sendEvent(&w, &in);
    } else {
      QCOMPARE(w.cellText(99, 49), QString());  // not in the cache: read, and seen
    }
    QCOMPARE(w.cellText(0, 0), QString());
    QCOMPARE(w.cellBackground(0, 0).style(), Qt::NoBrush);
    QCOMPARE(w.cellText(1, 0), QString());
    QVERIFY(QTest::qWaitFor([&] { return w.fileChanged(); }, 10000));
    QVERIFY(bar->isVisible());
    QVERIFY(bar->geometry().top() >= w.horizontalHeader()->geometry().bottom());
    // Painting anywhere reads and shows nothing.
    w.scrollToBottom();
    w.grab();
    QCOMPARE(w.rowCount(), 200);

    bar->findChild<QPushButton *>("reloadButton")->click();
    QVERIFY(!w.fileChanged() && !bar->isVisible());
    QCOMPARE(w.windowTitle(), file);
    checkCells(*qobject_cast<DataFileModel *>(w.model()), after);
  }

  void fileReplacedByRenameKeepsItsContent() {
    const QString file = path("renamed.txt"), other = path("renamed.new");
    QVERIFY(writeFile(file, "old 1 2\nold 3 4\n"));
    DataWindow w(nullptr, 0, 0, false, false, 0, 0, false);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(w.loadFile(file));
    QVERIFY(writeFile(other, "new 9 9 9 9\nnew\nnew\n"));
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);
    QCOMPARE(w.rowCount(), 2);
    QCOMPARE(w.columnCount(), 3);
    QCOMPARE(w.cellText(1, 0), QString("old"));
    QCOMPARE(w.cellText(1, 2), QString("4"));
    QCOMPARE(w.windowTitle(), file);
  }

  // About 10^7 cells through the main window: the table used to make an item
  // per cell (some 290 bytes each, gigabytes here); now only its lines are indexed.
  void largeFileOpensInTheShell() {
    const int rows = 1000, columns = 10000;
    const QString file = path("large.txt");
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QByteArray line;
      for (int i = 0; i < rows; ++i) {
        line.clear();
        for (int j = 0; j < columns; ++j) {
          line += char('0' + (i + 3 * j) % 10);
          line += j + 1 < columns ? ' ' : '\n';
        }
        QVERIFY(f.write(line) == line.size());
      }
    }
    ScriptedSeam seam;
    FENKGUI main;
    main.show();
    FenkGuiTestAccess a{main};
    const qint64 before = residentKiB();
    QVERIFY(a.loadData(file));
    QCoreApplication::processEvents();
    const qint64 grown = residentKiB() - before;
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    DataWindow *t = a.windows<DataWindow>().first();
    QCOMPARE(t->rowCount(), rows);
    QCOMPARE(t->columnCount(), columns);
    QCOMPARE(t->cellText(rows - 1, columns - 2), QString(QChar('0' + (rows - 1 + 3 * (columns - 2)) % 10)));
    t->scrollTo(t->model()->index(rows - 1, columns - 1));
    t->grab();
    // The file is 20 MB; an item per cell took gigabytes.
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("resident memory grew by %1 KiB").arg(grown)));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(DataWindowTest)
#include "datawindow_test.moc"
