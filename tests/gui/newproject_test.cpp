// Row and field counting, and the checks of the new-project dialog, as tables
// of cases on small fixtures.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include "datawindow.h"
#include "dialoghelpers.h"
#include "newprojectdialog.h"
#include "project.h"
#include "tableoracle.h"
#include "testsupport.h"
#include "texttable.h"

namespace {
// Three diploid individuals, two loci, one extra column, coordinates, one extra row.
const char *const twoRowData =
    "id x y l1 l2\n"
    "i1 1.5 2.5 1 2\n"
    "i1 1.5 2.5 1 1\n"
    "\n"
    "i2 3 4 2 2\n"
    "i2\t3   4 2 1\n"
    "----,,,\n"
    "i3 5 1 1 1\n"
    "i3 5 1 2 2\n";
// One row per individual: identifier, two coordinates, then two alleles for each of the two loci,
// 7 fields in all. The heading row has only 3 fields, so this fixture also shows that extra rows
// are not held to the field count.
const char *const oneRowData =
    "id x y\n"
    "i1 1.5 2.5 1 2 1 1\n"
    "i2 3 4 2 2 2 1\n"
    "i3 5 1 1 1 2 2\n";
}  // namespace

// The fixtures are written once in initTestCase and shared by the slots, which leave them as they
// are. Tests that need other files (blocks.txt, fifo) write them under names of their own, so a
// new test should not reuse data.txt, geo.txt or exists.tp for different content.
class NewProjectTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Canonical path of the temporary directory, without symbolic links.
  // pathsAreRecordedAbsoluteAndClean compares it as text with paths resolved from the current
  // directory, and these could differ if a link remained in it.
  QString D;

private slots:
  void initTestCase() {
    D = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(D + "/data.txt", twoRowData));
    QVERIFY(writeFile(D + "/one.txt", oneRowData));
    // The same content as data.txt, so the case that uses it can be refused for its place only.
    // The directory also serves the paths with ".." in them and stands as the non-regular file in
    // countsOnlyRegularFiles.
    QVERIFY(writeFile(D + "/sub/data.txt", twoRowData));
    // Three rows match the three individuals of the base form; geo4.txt below has four and must be
    // refused for that reason.
    QVERIFY(writeFile(D + "/geo.txt", "0 1 2\n1 0 3\n2 3 0\n"));
    QVERIFY(writeFile(D + "/geo4.txt", "0 1 2 3\n1 0 3 3\n2 3 0 3\n3 3 3 0\n"));
    // Only the name matters here: it is the project that the "exists" and "exists.v2" cases
    // collide with.
    QVERIFY(writeFile(D + "/exists.tp", "x"));
  }

  void lineFields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("fields");  // -1: the line does not count
    QTest::newRow("plain") << "a b c" << 3;
    QTest::newRow("leading tab, runs of blanks") << "\t1   2  3 " << 3;
    QTest::newRow("tabs and blanks mixed") << "1\t \t2" << 2;
    // A line counts only if it holds a word character somewhere; dashes and commas alone give -1,
    // not 1.
    QTest::newRow("punctuation only") << "---,,," << -1;
    // Commas do not separate fields, so this is one field of five characters.
    QTest::newRow("commas without blanks") << "a,b,c" << 1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "  \t " << -1;
    QTest::newRow("underscore is a word character") << "_" << 1;
    QTest::newRow("unicode letters") << QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xc3\xbc") << 2;
    QTest::newRow("no-break space separates") << QString::fromUtf8("x\xc2\xa0y") << 2;
    QTest::newRow("negative numbers") << "-9 -9" << 2;
    QTest::newRow("digits of another script") << QString::fromUtf8("\xd9\xa3 \xd9\xa4") << 2;
    QTest::newRow("a combining mark alone") << QString::fromUtf8("\xcc\x81") << -1;
    // The lone full stop is counted as a field although it has no word character: once one field
    // makes the line count, the others count too. The letter takes two UTF-16 units, so a test of
    // single units would miss it.
    QTest::newRow("a letter beyond 16 bits") << QString::fromUtf8("\xf0\x90\x90\x80 .") << 2;
    QTest::newRow("vertical tab and form feed separate") << "a\vb\fc" << 3;
    QTest::newRow("symbols only") << QString::fromUtf8("\xe2\x82\xac $") << -1;
  }
  // The shell's scanner and the rule's regular expressions (the tests'
  // oracle) must agree on every line.
  void lineFields() {
    QFETCH(QString, line);
    QFETCH(int, fields);
    QStringList parts;
    // The oracle returns whether the line counts and puts its fields in parts, which is looked at
    // only when it does. The scanner packs both answers into one number, with -1 for a line that
    // does not count, as in the table's column.
    const bool counted = tableLineFields(line, parts);
    QCOMPARE(counted, fields >= 0);
    if (counted) QCOMPARE(int(parts.size()), fields);
    QCOMPARE(tableLineFieldCount(line), fields);
  }

  void countsPerRow() {
    ScriptedSeam seam;
    // The old entry must be gone from the result: the counts replace what the list held.
    QList<int> store{99};
    const QList<int> &counts = columnCountsPerRow(store, D + "/data.txt", "Cannot verify data file %1!", nullptr);
    // The fixture has nine lines. The empty one and "----,,," do not count, which leaves seven
    // rows of 5 fields; the heading row is counted like the others, and the mix of tabs and
    // repeated blanks in one i2 row changes nothing.
    QCOMPARE(counts, QList<int>({5, 5, 5, 5, 5, 5, 5}));
    QVERIFY(seam.finished());
  }

  void countsOfUnopenableFileWarn() {
    ScriptedSeam seam;
    seam.expectWarning("Cannot verify data file " + D + "/none.txt!");
    // Filled beforehand, so that an empty result shows that a failure does not hand back earlier
    // counts.
    QList<int> store{1, 2};
    QVERIFY(columnCountsPerRow(store, D + "/none.txt", "Cannot verify data file %1!", nullptr).isEmpty());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // The count is made in blocks of kTableReadBytes without holding a line;
  // it must give what splitting the decoded text line by line gives,
  // wherever a line, a field or a character falls across the blocks.
  void countsAcrossBlocks() {
    ScriptedSeam seam;
    const int R = int(kTableReadBytes);
    // It takes 4 bytes in UTF-8. In the case below, R - 2 dashes and a blank fill R - 1 bytes, so
    // its first byte ends one block and the other three open the next. The row counts only if the
    // letter is put together again, since the dashes hold no word character.
    const QByteArray supplementary = "\xf0\x90\x90\x80";  // a letter beyond 16 bits: two UTF-16 units
    const QByteArray longLine = QByteArray("ab ").repeated(R) + "\n";  // three blocks, R fields
    // The lengths are worked out from R, so the cases stay on the boundary if the block size
    // changes. For example, R - 6 blanks leave room for "abcdef" in the first block and "ghij"
    // falls in the second, yet the row must give 2 fields, not 3.
    const struct {
      const char *what;
      QByteArray text;
    } cases[] = {
        {"a long line first", longLine + "x y\n"},
        {"last line without a line feed", "a b\nc d e"},
        {"CR LF line ends", "a b\r\nc\r\n\r\n-- --\r\n"},
        {"a byte order mark", "\xef\xbb\xbf" "a b\nc\n"},
        // Each shifted so that the first block's end splits it.
        {"a supplementary letter across the blocks", QByteArray(R - 2, '-') + " " + supplementary + "\n" + "z\n"},
        {"a multi-byte letter across the blocks", QByteArray(R - 2, '-') + " \xc3\xa9\n"},
        {"a field across the blocks", QByteArray(R - 6, ' ') + "abcdefghij k\n"},
        {"a line feed at the block's end", QByteArray(R - 1, 'a') + "\n" + "b c\n"},
        // The blocks are read after the mark: they end 3 bytes later.
        {"a byte order mark, a letter across the blocks", "\xef\xbb\xbf" + QByteArray(R - 2, '-') + " \xc3\xa9\n"},
    };
    for (const auto &c : cases) {
      QVERIFY(writeFile(D + "/blocks.txt", c.text));
      QList<int> expected;
      QString text = QString::fromUtf8(c.text);
      // The mark belongs to the file and not to its first field; it is removed here in case
      // decoding has kept it.
      if (text.startsWith(QChar(0xfeff))) text.remove(0, 1);
      QStringList fields;
      // Splitting at the line feed leaves the CR on the line, where it acts as a blank: "a b",
      // "c", an empty line and "-- --" with CR LF ends give 2 and 1. The empty piece after a final
      // line feed does not count either.
      for (const QString &line : text.split('\n'))
        if (tableLineFields(line, fields)) expected << int(fields.size());
      QList<int> store;
      QCOMPARE(columnCountsPerRow(store, D + "/blocks.txt", "Cannot verify data file %1!", nullptr), expected);
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: a FIFO given as the data file froze the shell for good, and
  // /dev/zero grew one line until the shell crashed. Only a regular file is
  // read; anything else is refused with the usual message.
  void countsOnlyRegularFiles() {
    const QString fifo = D + "/fifo";
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would wait without
    // end and hang the test instead of failing it.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &name : {fifo, QString("/dev/zero"), D + "/sub"}) {
      // A new script for each name, so that a missing or extra box is reported with the file that
      // caused it.
      ScriptedSeam seam;
      seam.expectWarning("Cannot verify data file " + name + "!");
      QList<int> store{7};
      QVERIFY(columnCountsPerRow(store, name, "Cannot verify data file %1!", nullptr).isEmpty());
      QVERIFY2(seam.finished(), qPrintable(name + ": " + seam.report()));
    }
    // The viewer ("View...") refuses them too, and shows nothing.
    for (const QString &name : {fifo, QString("/dev/zero")}) {
      // No dialog is scripted, only the warning: the viewer has to give up before it opens its
      // window.
      ScriptedSeam seam;
      seam.expectWarning("Cannot load data file " + name + "!");
      viewDataFile(nullptr, name, "Project Data", "The specified project data does not exist.", nullptr,
                   Qt::WindowTitleHint);
      QVERIFY2(seam.finished(), qPrintable(name + ": " + seam.report()));
    }
  }

  // The base form set in checks() describes data.txt: 3 individuals of ploidy 2 and one extra row
  // give 3 * 2 + 1 = 7 rows, and one extra column, two coordinates and two loci give 5 fields.
  // Each case changes as little as it can from there, so that the boxes listed come from that
  // change.
  void checks_data() {
    QTest::addColumn<QStringList>("changes");   // "field=value" over a valid base
    QTest::addColumn<QStringList>("warnings");  // expected boxes in order; none: accepted
    auto row = [](const char *name, QStringList changes, QStringList warnings) {
      QTest::newRow(name) << changes << warnings;
    };
    row("valid two-row layout", {}, {});
    // With one row per individual the file needs 3 + 1 = 4 rows, and each locus takes two columns:
    // 1 + 2 + 2 * 2 = 7 fields.
    row("valid one-row layout", {"data=$D/one.txt", "special=1", "R=1"}, {});
    row("data path with ..", {"data=$D/sub/../data.txt"}, {});
    row("project path with trailing ..", {"path=$D/sub/.."}, {});
    row("geographic file of N rows", {"geo=$D/geo.txt"}, {});
    row("empty name", {"name="}, {"Project name cannot be empty."});
    // Expected texts may be fragments of the message; use enough of it to tell one box from
    // another.
    row("name with slash", {"name=a/b"}, {"cannot contain"});
    row("name with backslash", {"name=a\\b"}, {"cannot contain"});
    row("name with ..", {"name=..x"}, {"cannot contain"});
    // The project file's name leaves room for its lock's and its saves' names
    // (counted in bytes: a two-byte letter counts twice).
    const int most = longestProjectFileName(D) - 3;  // without ".tp"
    const QString tooLong = QString("The project name is too long: it may have at most %1 bytes").arg(most);
    row("longest name", {"name=" + QString(most, 'n')}, {});
    row("name a byte too long", {"name=" + QString(most + 1, 'n')},
        {tooLong + QString(" (it has %1).\nPlease change the name of your project.").arg(most + 1)});
    row("two-byte letters, longest", {"name=" + QString(most / 2, QChar(0xfc))}, {});
    // Works for an odd and an even limit: with 241 bytes, 120 letters take 240 and pass, while 121
    // take 242 and are refused. A count in characters would accept both.
    row("two-byte letters, too long", {"name=" + QString(most / 2 + 1, QChar(0xfc))}, {tooLong});
    row("missing path", {"path=$D/nowhere"}, {"The specified project path does not exist."});
    row("empty path", {"path="}, {"The specified project path does not exist."});
    row("existing project", {"name=exists"}, {"A project with same name already exists."});
    // exists.v2.tp would name its runs exists_RUN_..., as exists.tp does.
    row("name alike before its first dot", {"name=exists.v2"}, {"The project exists.tp in this folder names its runs exists_RUN_..."});
    row("name that differs before its first dot", {"name=exists_v2"}, {});
    row("missing geographic file", {"geo=$D/nogeo.txt"}, {"The specified geographic distances file does not exist."});
    row("missing data", {"data=$D/nodata.txt"}, {"The specified project data does not exist."});
    row("data in a subdirectory", {"data=$D/sub/data.txt"}, {"Please put data in the project directory."});
    row("no individuals", {"N=0"}, {"Invalid Number of Individuals"});
    row("empty individuals", {"N="}, {"Invalid Number of Individuals"});
    // A grouped number is refused and not read as 1000 or cut off at the comma.
    row("group separator", {"N=1,000"}, {"Invalid Number of Individuals"});
    row("negative dummies", {"D=-1"}, {"Invalid Number of Dummy Individuals"});
    row("ploidy 0", {"A=0"}, {"Invalid Ploidy"});
    // Two boxes in this order: the note about coordinates does not end the check, which goes on to
    // the fields. Without coordinates 1 + 2 = 3 columns are expected where the file has 5.
    row("no coordinates: note, then fields", {"coord=0"},
        {"Note that spatial coordinates are mandatory", "there should be 3 columns in data area,\nbut I detected that there are actually 5 columns"});
    row("recessive row with ploidy 1", {"A=1", "rec=1"}, {"Recessive alleles option available for diploid individuals only"});
    row("no loci", {"L=0"}, {"Invalid Number of Loci"});
    row("quantitative not a number", {"Q=x"}, {"Invalid Number of Quantitative Variables"});
    row("negative qualitative", {"K=-2"}, {"Invalid Number of Qualitative Variables"});
    row("missing value 0", {"M=0"}, {"Please use a negative integer to represent missing data."});
    row("missing value 9", {"M=9"}, {"Please use a negative integer to represent missing data."});
    row("negative extra rows", {"R=-1"}, {"Invalid Number of Extra Rows"});
    row("extra columns not a number", {"C=a"}, {"Invalid Number of Extra Columns"});
    row("geographic file must have N rows", {"geo=$D/geo4.txt"},
        {"there should be totally 3 rows in the geographic data file,\nbut I detected that there are actually 4 rows."});
    // Dummy individuals need rows of their own: (3 + 1) * 2 + 1 = 9.
    row("dummies count in the data rows", {"D=1"},
        {"there should be totally 9 rows in the data file,\nbut I detected that there are actually 7 rows."});
    row("recessive row adds a row", {"rec=1"},
        {"there should be totally 8 rows in the data file"});
    // The option drops the ploidy from the row count, 3 + 1 = 4, and the row count is reported
    // before the fields are compared.
    row("one-row option on two-row data", {"special=1"},
        {"there should be totally 4 rows in the data file"});
    // One extra column, two coordinates and three loci make 6; a reference column in the next case
    // adds one in the same way.
    row("fields: loci", {"L=3"}, {"there should be 6 columns in data area,\nbut I detected that there are actually 5 columns"});
    row("fields: reference column", {"ref=1"}, {"there should be 6 columns"});
    // The heading row of one.txt has 3 fields where the data rows have 7, and the form is still
    // accepted.
    row("extra row not checked for fields", {"data=$D/one.txt", "special=1", "R=1", "C=1"}, {});
    // 2147483647 * 2147483647 + 1 extra row is 4611686014132420610. A product taken in 32 bits
    // would overflow and give another number in the message.
    row("counts in 64 bits", {"N=2147483647", "A=2147483647"},
        {"there should be totally 4611686014132420610 rows in the data file"});
  }
  void checks() {
    QFETCH(QStringList, changes);
    QFETCH(QStringList, warnings);
    ScriptedSeam seam;
    NewProjectDialog dialog;
    dialog.nameLineEdit->setText("study");
    dialog.pathLineEdit->setText(D);
    dialog.dataLineEdit->setText(D + "/data.txt");
    dialog.nLineEdit->setText("3");
    dialog.lLineEdit->setText("2");
    dialog.rLineEdit->setText("1");
    dialog.cLineEdit->setText("1");
    for (QString change : changes) {
      // Done before the split at "=", so the placeholder can stand anywhere in a value. The key D,
      // for the dummies, has no dollar sign and is not touched.
      change.replace("$D", D);
      // The value is everything after the first "=", so it may be empty or contain further ones.
      const QString key = change.section('=', 0, 0), value = change.section('=', 1);
      if (key == "name") dialog.nameLineEdit->setText(value);
      else if (key == "path") dialog.pathLineEdit->setText(value);
      else if (key == "data") dialog.dataLineEdit->setText(value);
      else if (key == "geo") dialog.geoDataLineEdit->setText(value);
      else if (key == "N") dialog.nLineEdit->setText(value);
      else if (key == "D") dialog.dLineEdit->setText(value);
      else if (key == "A") dialog.aLineEdit->setText(value);
      else if (key == "L") dialog.lLineEdit->setText(value);
      else if (key == "Q") dialog.quantLineEdit->setText(value);
      else if (key == "K") dialog.qualLineEdit->setText(value);
      else if (key == "M") dialog.mLineEdit->setText(value);
      else if (key == "R") dialog.rLineEdit->setText(value);
      else if (key == "C") dialog.cLineEdit->setText(value);
      else if (key == "coord") dialog.coordCheckBox->setChecked(value == "1");
      else if (key == "special") dialog.specialCheckBox->setChecked(value == "1");
      else if (key == "rec") dialog.recessiveCheckBox->setChecked(value == "1");
      else if (key == "ref") dialog.referenceColCheckBox->setChecked(value == "1");
      else QFAIL(qPrintable("unknown field " + key));
    }
    // The boxes are scripted before validate() runs, because it shows them during the call.
    for (const QString &w : warnings) seam.expectWarning(w);
    QCOMPARE(dialog.validate(), warnings.isEmpty());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void pathsAreRecordedAbsoluteAndClean() {
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(D));
    NewProjectDialog dialog;
    // Relative entries are resolved against the current directory, hence the change to D above:
    // "sub/.." has to come out as D itself, with no trailing part left.
    dialog.pathLineEdit->setText("sub/..");
    dialog.dataLineEdit->setText("./sub/../data.txt");
    dialog.geoDataLineEdit->setText("geo.txt");
    QCOMPARE(dialog.cleanProjectPath(), D);
    QCOMPARE(dialog.cleanDataPath(), D + "/data.txt");
    QCOMPARE(dialog.cleanGeoDataPath(), D + "/geo.txt");
    QDir::setCurrent(cwd);
  }

  void viewButtonsFollowTheirFields() {
    NewProjectDialog dialog;
    QVERIFY(!dialog.viewDataPushButton->isEnabled());
    // No such file exists; the button follows the text alone, and a missing file is reported when
    // the button is used.
    dialog.dataLineEdit->setText("x");
    QVERIFY(dialog.viewDataPushButton->isEnabled());
    dialog.dataLineEdit->clear();
    QVERIFY(!dialog.viewDataPushButton->isEnabled());
    dialog.geoDataLineEdit->setText("y");
    QVERIFY(dialog.viewGeoDataPushButton->isEnabled());
  }

  void tabFollowsTheFormTopToBottom() {
    NewProjectDialog d;
    const QList<QWidget *> fields = {
        d.nameLineEdit, d.pathLineEdit, d.dataLineEdit, d.geoDataLineEdit, d.viewDataPushButton,
        d.viewGeoDataPushButton, d.nLineEdit, d.dLineEdit, d.aLineEdit, d.lLineEdit,
        d.qualLineEdit, d.quantLineEdit, d.mLineEdit, d.coordCheckBox, d.specialCheckBox,
        d.recessiveCheckBox, d.referenceColCheckBox, d.rLineEdit, d.cLineEdit};
    QList<QWidget *> walked;
    QWidget *w = d.nameLineEdit;
    // The focus chain is a ring, so the walk ends when it is back at the name field; the test
    // comes last because it also starts there. Widgets that are not in the list, and repeated
    // ones, are passed over, so only the relative order of the listed fields is fixed.
    do {
      if (fields.contains(w) && !walked.contains(w)) walked << w;
      w = w->nextInFocusChain();
    } while (w != d.nameLineEdit);
    QCOMPARE(walked, fields);
  }

  void formatHelpText() {
    ScriptedSeam seam;
    NewProjectDialog dialog;
    const QString blanks(17, ' ');
    seam.expectWarning(
        "Columns must be stored in a predefined order :\n"
        "1) extra columns (optional, e.g identifier for samples, country names),\n"
        "2) reference column (optional, see manual for details), \n"
        "3) environmental qualitative covariates (optional),\n"
        "4) environmental quantitative covariates (optional),\n"
        "5) longitude and latitude (optional),\n"
        "6) genetic markers (mandatory).\n\n"
        "Rows must be stored in a predefined order:\n"
        "1) extra rows (optional, e.g identifiers for covariates and genetic markers),\n"
        "2) row of recessive alleles (optional),\n"
        "3) data for each individual (mandatory)\n" +
        blanks + "- default format: 2 rows for each diploid individual \n" + blanks +
        "- special format: 1 row for each individual ");
    // Called by name through the meta-object, so the method has to stay a slot or invokable under
    // this name; renaming it would show up here at run time and not when compiling.
    QMetaObject::invokeMethod(&dialog, "formatData");
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(seam.messages.first().size(), seam.messages.first().trimmed().size() + 1);  // ends in a blank
  }

  void okStaysOpenUntilValid() {
    ScriptedSeam seam;
    NewProjectDialog dialog;
    seam.expectWarning("Project name cannot be empty.");
    // The name is empty in a new dialog, so the check fails and accept() must not set the result
    // to Accepted.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void viewerShowsTheFileOrWarns() {
    ScriptedSeam seam;
    NewProjectDialog dialog;
    dialog.dataLineEdit->setText(D + "/missing.txt");
    seam.expectWarning("The specified project data does not exist.");
    QMetaObject::invokeMethod(&dialog, "viewData");
    dialog.dataLineEdit->setText(D + "/data.txt");
    // The start value -1 tells that the viewer was not opened, -2 that it was opened without a
    // table in it.
    int rows = -1, cols = -1;
    // The callback stands in for the viewer's event loop: it looks at the finished window and
    // returns at once with the result that exec() would give.
    seam.expectExec([&](QDialog *viewer) {
      auto *table = viewer->findChild<DataWindow *>();
      rows = table ? table->rowCount() : -2;
      cols = table ? table->columnCount() : -2;
      return int(QDialog::Accepted);
    });
    QMetaObject::invokeMethod(&dialog, "viewData");
    // The same 7 rows of 5 as in countsPerRow: the viewer leaves out the lines that do not count.
    QCOMPARE(rows, 7);
    QCOMPARE(cols, 5);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Regression: QDialog::exec() itself deletes a delete-on-close dialog when
  // it returns; the viewer used to call close() on it afterwards, a use after
  // free. The viewer runs its real event loop here and is closed by the user.
  void viewerClosedByTheUserIsDeletedOnce() {
    ScriptedSeam seam;
    NewProjectDialog dialog;
    dialog.dataLineEdit->setText(D + "/data.txt");
    // Becomes null when the dialog is destroyed, so it can be asked afterwards without touching
    // freed memory.
    QPointer<QDialog> shown;
    int destroyed = 0;
    seam.expectExec([&](QDialog *viewer) {
      shown = viewer;
      QObject::connect(viewer, &QObject::destroyed, [&] { ++destroyed; });
      // Queued before exec(), which does not return until the dialog closes; the timer fires once
      // the loop inside it runs.
      QTimer::singleShot(0, viewer, [viewer] { viewer->close(); });
      return viewer->exec();
    });
    QMetaObject::invokeMethod(&dialog, "viewData");
    // No event loop runs at this point, so a deletion that was only posted is carried out here,
    // before the counter is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shown.isNull());
    QCOMPARE(destroyed, 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(NewProjectTest)
#include "newproject_test.moc"
