// The locus resampler: the dialog's list, toggles and checks in order, and the
// slot's resampled file for every method.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <unistd.h>

#include "RNGUtilities.h"
#include "fenkguiaccess.h"
#include "testsupport.h"
#include "toolwait.h"
#include "toolonfulldisk.h"
#include "tools/resampledialog.h"

using namespace fenk;

namespace {
// R = 1, C = 1, coordinates, L = 5, two individuals of ploidy 2.
const char *const data5 =
    "names   x y\tL1 L2 L3 L4 L5\n"
    "i1 1.5 2.5 11 12 13 14 15\n"
    "i1 1.5 2.5 21\t22  23 24 25\n"
    "\n"
    "i2 3 4 -9 32 x3 34 35\n"
    "i2 3 4 41 42 43 44 45\n";

// An unreadable file comes back as a null string, which equals an empty one. Callers compare with
// text that is not empty, so a result that was never written fails the comparison.
QString readAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}
// The process's resident memory, in bytes.
qint64 residentBytes() {
  // The second number in statm counts resident pages, hence value(1) and the multiplication by the
  // page size. A file that cannot be opened gives 0.
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}
// Builds a string per row, so it suits short lists; locusList() calls it below 1000 loci.
QStringList listTexts(ResampleDialog &d) {
  QStringList items;
  for (int r = 0; r < d.locusModel->rowCount(); ++r) items << d.locusModel->index(r).data().toString();
  return items;
}
}  // namespace

class ResampleTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Canonical path of the temporary directory, set in initTestCase(). With symbolic links
  // resolved, the paths built from it can be compared as plain strings with those the dialog
  // holds.
  QString D;

  // Describes data5 to the dialog: N = 2, L = 5, R = 1, C = 1, and S = 3. D = 0, ploidy 2,
  // coordinates and random sampling stay at the dialog's defaults, so (2 + 0) * 2 + 1 = 5 rows and
  // 1 + 2 + 5 = 8 columns are expected. setText() does not emit editingFinished(), so the locus
  // list is not built here.
  static void fill(ResampleDialog *d, const QString &input, const QString &output) {
    d->dfLineEdit->setText(input);
    d->nLineEdit->setText("2");
    d->lLineEdit->setText("5");
    d->rLineEdit->setText("1");
    d->cLineEdit->setText("1");
    d->rfLineEdit->setText(output);
    d->sLineEdit->setText("3");
  }
  // Queues the answer to the next dialog; nothing runs until the action opens it. The lambda
  // therefore copies its captures, since this function has returned by then. The tweak comes after
  // fill(), so it can override a filled field, and before accept(), so its changes are what gets
  // checked.
  void scriptRun(ScriptedSeam &seam, const QString &output, std::function<void(ResampleDialog *)> tweak) {
    const QString input = D + "/data5.txt";
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ResampleDialog *>(dd);
      // A dialog of another type is rejected rather than dereferenced. The cast to int gives both
      // return statements the same type, which the lambda's deduced return type needs.
      if (!d) return int(QDialog::Rejected);
      fill(d, input, output);
      tweak(d);
      d->accept();
      return d->result();
    });
  }
  // Rows count from 0 and loci from 1, so row 1 is locus 2. The signal has to come first: it
  // builds the list and enables the flexible choice, and emitting it after the selection would
  // rebuild the list and lose the chosen rows.
  static void selectItems(ResampleDialog *d, std::initializer_list<int> rows) {
    d->lLineEdit->editingFinished();
    d->sRadioButton->setChecked(true);
    for (int r : rows)
      d->sListWidget->selectionModel()->select(d->locusModel->index(r), QItemSelectionModel::Select);
  }

private slots:
  void initTestCase() {
    // Resolved before the first file is written, since the other tests build their paths from D.
    D = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(D + "/data5.txt", data5));
  }

  void dialogDefaultsAndToggles() {
    ResampleDialog d;
    QCOMPARE(d.windowTitle(), QString("Resample Loci"));
    QVERIFY(d.rRadioButton->isChecked());
    QVERIFY(!d.sRadioButton->isEnabled());
    QVERIFY(!d.sListWidget->isEnabled());
    QVERIFY(d.containSI->isChecked());
    QVERIFY(d.showResult->isChecked());
    QCOMPARE(d.dLineEdit->text(), QString("0"));
    QCOMPARE(d.aLineEdit->text(), QString("2"));
    QVERIFY(!d.viewDFilePushButton->isEnabled());
    d.dfLineEdit->setText("f");
    QVERIFY(d.viewDFilePushButton->isEnabled());
    d.lLineEdit->setText("3");
    // Setting the text from code does not count as leaving the field, so the signal is emitted by
    // hand. It is what makes the flexible choice available.
    d.lLineEdit->editingFinished();
    QVERIFY(d.sRadioButton->isEnabled());
    d.sRadioButton->setChecked(true);
    QVERIFY(!d.sLabel->isEnabled());
    QVERIFY(!d.sLineEdit->isEnabled());
    QVERIFY(d.sListWidget->isEnabled());
    d.mRadioButton->setChecked(true);
    QVERIFY(d.sLineEdit->isEnabled());
    QVERIFY(!d.sListWidget->isEnabled());
    // Typing 0 or emptying the field disables the flexible choice and empties the list.
    d.sRadioButton->setChecked(true);
    // The signal carries the empty text while the field itself still holds 3, so this exercises
    // the reaction to typing on its own. The flexible choice becomes disabled but stays checked;
    // no other method is picked in its place.
    d.lLineEdit->textEdited("");
    QVERIFY(!d.sRadioButton->isEnabled());
    QVERIFY(d.sRadioButton->isChecked());
    QCOMPARE(d.locusModel->rowCount(), 0);
  }

  void browseAndView() {
    ScriptedSeam seam;
    ResampleDialog d;
    QList<QPushButton *> browse;
    // The two buttons share their text and are told apart by their order among the dialog's
    // children: first the data file, then the result file.
    for (QPushButton *b : d.findChildren<QPushButton *>())
      if (b->text() == "Browse...") browse << b;
    QCOMPARE(browse.size(), 2);
    seam.expectOpenFile(D + "/data5.txt");
    browse[0]->click();
    QCOMPARE(d.dfLineEdit->text(), D + "/data5.txt");
    QCOMPARE(d.commonPath, D);
    // The directory "out" is never created. Choosing a result there still fills the field and
    // moves commonPath, so existence is not tested at this point; validate() is where a missing
    // result directory is refused.
    seam.expectSaveFile(D + "/out/r.txt");
    browse[1]->click();
    QCOMPARE(d.rfLineEdit->text(), D + "/out/r.txt");
    QCOMPARE(d.commonPath, D + "/out");
    QString title;
    // Capturing by reference is fine here because click() runs the viewer's scripted answer before
    // it returns, while title is still in scope.
    seam.expectExec([&](QDialog *viewer) {
      title = viewer->windowTitle();
      return int(QDialog::Rejected);
    });
    d.viewDFilePushButton->click();
    QCOMPARE(title, QString("Data File"));
    d.dfLineEdit->setText(D + "/missing.txt");
    seam.expectWarning("The data file does not exist.");
    d.viewDFilePushButton->click();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Labels are padded with zeros to the number of digits in L: 9 gives "1", 10 gives "01" and 150
  // gives "001". The huge case has ten digits and still fits an int, which the model's row count
  // requires.
  void locusList_data() {
    QTest::addColumn<QString>("L");
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<QString>("last");
    QTest::newRow("9") << "9" << QStringList{"1", "2"} << "9";
    QTest::newRow("10") << "10" << QStringList{"01", "02"} << "10";
    QTest::newRow("150") << "150" << QStringList{"001", "002"} << "150";
    // A lazy list: two thousand million loci cost nothing until shown.
    QTest::newRow("huge") << "2000000000" << QStringList{"0000000001", "0000000002"} << "2000000000";
  }
  void locusList() {
    QFETCH(QString, L);
    QFETCH(QStringList, head);
    QFETCH(QString, last);
    ResampleDialog d;
    d.lLineEdit->setText(L);
    d.lLineEdit->editingFinished();
    const int n = L.toInt();
    QCOMPARE(d.locusModel->rowCount(), n);
    QCOMPARE(d.locusModel->index(0).data().toString(), head[0]);
    QCOMPARE(d.locusModel->index(1).data().toString(), head[1]);
    QCOMPARE(d.locusModel->index(n - 1).data().toString(), last);
    // Reading every label is limited to short lists; for the huge case it would create two
    // thousand million strings. The rows at both ends have been compared above.
    if (n < 1000) QCOMPARE(listTexts(d).size(), n);
    // Leaving the field again rebuilds the list: the selection is lost.
    d.sListWidget->selectionModel()->select(d.locusModel->index(0), QItemSelectionModel::Select);
    d.lLineEdit->editingFinished();
    QVERIFY(!d.sListWidget->selectionModel()->hasSelection());
  }

  // Shown, the list once laid out one entry per locus: typing 2000000000 loci
  // froze the window while memory grew past 10 GB. Twenty million loci shown
  // and left twice must cost next to nothing, and loci far down are chosen by
  // index: typed, or a range picked with Shift.
  void locusListShownAtAnyLength() {
    ResampleDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // With the number of loci still empty the flexible choice is disabled, so it is enabled by
    // hand. The list is then already active and on screen when the length arrives, which is the
    // costly situation to measure.
    d.sRadioButton->setEnabled(true);
    d.sRadioButton->setChecked(true);
    // Taken after the window is exposed, so the cost of showing the dialog itself is not counted.
    const qint64 before = residentBytes();
    d.lLineEdit->setText("20000000");
    for (int pass = 0; pass < 2; ++pass) {
      d.lLineEdit->editingFinished();
      // Layout may be put off until events are handled, and painting until a repaint. Forcing both
      // in each pass brings their memory into the measurement.
      QCoreApplication::processEvents();
      d.sListWidget->repaint();
    }
    // The limit of 20 MiB is about one byte per locus for twenty million loci, so even a small
    // record per entry would exceed it.
    QVERIFY2(residentBytes() - before < 20 * 1024 * 1024,
             qPrintable(QString("grew by %1 bytes").arg(residentBytes() - before)));
    QCOMPARE(d.locusModel->rowCount(), 20000000);

    d.sListWidget->setFocus();
    // The digits arrive as separate key presses and have to add up to one number. Locus 15000000
    // is row 14999999.
    QTest::keyClicks(d.sListWidget, "15000000");
    QCOMPARE(d.sListWidget->currentIndex().row(), 14999999);
    // Shift+End selects rows 14999999 to 19999999, which is 5000001 loci. Ctrl+Home then scrolls
    // to the top without dropping them, so that row 2 is visible and can be clicked; the Ctrl
    // click adds it, giving 5000002.
    QTest::keyClick(d.sListWidget, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(d.sListWidget, Qt::Key_Home, Qt::ControlModifier);
    const QRect top = d.sListWidget->visualRect(d.locusModel->index(2));
    QTest::mouseClick(d.sListWidget->viewport(), Qt::LeftButton, Qt::ControlModifier, top.center());
    const std::vector<long long> chosen = d.selectedLoci();
    QCOMPARE(chosen.size(), size_t(5000002));
    // Locus 3 was chosen last but comes first: selectedLoci() returns the loci in ascending order,
    // not in the order of choosing.
    QCOMPARE(chosen.front(), 3LL);
    QCOMPARE(chosen[1], 15000000LL);
    QCOMPARE(chosen.back(), 20000000LL);
  }

  // The list keeps the usual extended selection with the mouse and the keys.
  void locusListSelection_data() {
    // Steps are separated by spaces and name rows from 0, while the expected loci count from 1.
    // For example "3: 5:c 7:c 5:c" clicks row 3, adds rows 5 and 7 and takes row 5 away again,
    // leaving rows 3 and 7, that is loci 4 and 8.
    QTest::addColumn<QString>("steps");  // row:modifiers clicks, k<key>:modifiers keys, d<from>-<to> drags
    QTest::addColumn<QString>("loci");
    QTest::newRow("click") << "3: 5:" << "6";
    QTest::newRow("ctrl click") << "3: 5:c 7:c 5:c" << "4 8";
    QTest::newRow("shift click") << "2: 5:s" << "3 4 5 6";
    QTest::newRow("shift click back") << "5: 2:s" << "3 4 5 6";
    QTest::newRow("ctrl shift click adds") << "0: 3:c 5:cs" << "1 4 5 6";
    QTest::newRow("drag") << "d1-4" << "2 3 4 5";
    // The click and Shift click select rows 0 to 4. The Ctrl drag starts on a selected row, so it
    // deselects rows 2 and 3, leaving loci 1, 2 and 5.
    QTest::newRow("ctrl drag deselects") << "0: 4:s d2-3:c" << "1 2 5";
    QTest::newRow("shift down") << "kDown: kDown:s kDown:s" << "2 3 4";  // focus put the cursor on the first
    // Ctrl+Down moves the current row from 1 to 3 and leaves the selection alone; Ctrl+Space then
    // adds row 3 to row 1.
    QTest::newRow("ctrl down moves only") << "1: kDown:c kDown:c kSpace:c" << "2 4";
    QTest::newRow("end") << "7: kEnd:s" << "8 9 10";
    QTest::newRow("select all") << "kA:c" << "1 2 3 4 5 6 7 8 9 10";
    // Ten loci have two-digit labels, so 0 followed by 9 reaches "09", which is locus 9 in row 8.
    QTest::newRow("typed number") << "k0: k9:" << "9";
  }
  void locusListSelection() {
    QFETCH(QString, steps);
    QFETCH(QString, loci);
    ResampleDialog d;
    // Clicks are aimed with visualRect(), which is of use as a click position just for rows inside
    // the viewport. A lower window would put the last rows out of reach.
    d.resize(500, 900);  // room for the ten rows
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.lLineEdit->setText("10");
    d.lLineEdit->editingFinished();
    d.sRadioButton->setChecked(true);
    LocusListView *view = d.sListWidget;
    view->setFocus();
    QWidget *port = view->viewport();
    auto at = [&](int row) { return view->visualRect(d.locusModel->index(row)).center(); };
    for (const QString &step : steps.split(' ')) {
      const QString what = step.section(':', 0, 0), mods = step.section(':', 1);
      Qt::KeyboardModifiers m;
      if (mods.contains('c')) m |= Qt::ControlModifier;
      if (mods.contains('s')) m |= Qt::ShiftModifier;
      if (what.startsWith('k')) {
        const QString key = what.mid(1);
        // A key name not listed falls through to Key_9, so a new name in the table needs its own
        // branch here.
        const Qt::Key k = key == "Down" ? Qt::Key_Down : key == "End" ? Qt::Key_End : key == "Space" ? Qt::Key_Space
                          : key == "A" ? Qt::Key_A : key == "0" ? Qt::Key_0 : Qt::Key_9;
        QTest::keyClick(view, k, m);
      } else if (what.startsWith('d')) {
        // For "d1-4" the start is read after dropping the d and the end from what follows the
        // dash, giving 1 and 4. A mouse move between press and release is what makes it a drag
        // rather than a click.
        const int from = what.mid(1).section('-', 0, 0).toInt(), to = what.section('-', 1).toInt();
        QTest::mousePress(port, Qt::LeftButton, m, at(from));
        QTest::mouseMove(port, at(to));
        QTest::mouseRelease(port, Qt::LeftButton, m, at(to));
      } else {
        QTest::mouseClick(port, Qt::LeftButton, m, at(what.toInt()));
      }
    }
    QStringList chosen;
    for (long long locus : d.selectedLoci()) chosen << QString::number(locus);
    QCOMPARE(chosen.join(' '), loci);
  }

  // Each change spoils one entry of an otherwise valid dialog. Where it upsets several checks, the
  // expected message tells which comes first: an empty N also makes the row count wrong, yet N is
  // what is reported. Some messages are given in part, such as "there should be 6 columns".
  void checksInOrder_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("no data file") << "df=" << "The specified data file does not exist.";
    QTest::newRow("N") << "n=" << "Invalid Number of Individuals";
    QTest::newRow("D") << "d=-1" << "Invalid Number of Dummy Individuals";
    QTest::newRow("ploidy") << "a=0" << "Invalid Ploidy";
    QTest::newRow("L") << "l=" << "Invalid Number of Loci";
    QTest::newRow("R") << "r=" << "Invalid Number of Extra Rows";
    QTest::newRow("C") << "c=x" << "Invalid Number of Extra Columns";
    // One dummy individual adds two rows at ploidy 2: (2 + 1) * 2 + 1 = 7, against the 5 in data5.
    // The blank line in the file is not counted.
    QTest::newRow("rows") << "d=1"
                          << "there should be totally 7 rows in the data file,\nbut I detected that there are "
                             "actually 5 rows.";
    // One extra column, two coordinates and 4 loci make 7, against 8 in the file. In the next case
    // the coordinates are left out instead: 1 + 5 = 6.
    QTest::newRow("columns") << "l=4"
                             << "there should be 7 columns in the data area of\nthe data file, but I detected "
                                "that there are actually 8 columns.";
    QTest::newRow("columns without coordinates") << "si=0" << "there should be 6 columns";
    QTest::newRow("result dir") << "rf=/no/such/dir/out.txt" << "The specified result PATH does not exist.";
    QTest::newRow("result empty") << "rf=" << "The specified result PATH does not exist.";
    QTest::newRow("result is input") << "rf=SELF" << "is the input data file itself";
    QTest::newRow("S above L") << "s=6" << "Invalid Number of Resampled Loci";
    QTest::newRow("S empty") << "s=" << "Invalid Number of Resampled Loci";
    QTest::newRow("flexible, nothing chosen") << "flex" << "Flexible sampling method selected, but no locus sampled!";
  }
  void checksInOrder() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    ScriptedSeam seam;
    ResampleDialog d;
    fill(&d, D + "/data5.txt", D + "/out.txt");
    const QString key = change.section('=', 0, 0), value = change.section('=', 1);
    // The pointer stays null for "si" and "flex", which change no text field; the branches below
    // deal with them before edit is used.
    QLineEdit *edit = key == "df" ? d.dfLineEdit : key == "n" ? d.nLineEdit : key == "d" ? d.dLineEdit
                     : key == "a" ? d.aLineEdit : key == "l" ? d.lLineEdit : key == "r" ? d.rLineEdit
                     : key == "c" ? d.cLineEdit : key == "rf" ? d.rfLineEdit : key == "s" ? d.sLineEdit
                                                                              : nullptr;
    if (key == "si") d.containSI->setChecked(false);
    else if (key == "flex") selectItems(&d, {});
    else if (value == "SELF") edit->setText(D + "/./data5.txt");
    else edit->setText(value);
    seam.expectWarning(message);
    QVERIFY(!d.validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void acceptedCases() {
    ScriptedSeam seam;
    ResampleDialog d;
    fill(&d, D + "/data5.txt", D + "/new.txt");  // an output that does not exist yet
    d.sLineEdit->setText("5");                   // S = L
    QVERIFY(d.validate());
    // Row 1 is locus 2. With one locus chosen the empty S is ignored, whereas under the other
    // methods it is refused, as checksInOrder() shows.
    selectItems(&d, {1});
    d.sLineEdit->clear();  // not checked with flexible sampling
    QVERIFY(d.validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // The expected files fix the output format: the header line is copied unchanged with all five
  // names, the blank line disappears, tabs and runs of spaces become single spaces, and each data
  // row ends with a space. Alleles are copied as text, so -9 and x3 pass through.
  void everyMethod_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("S");
    QTest::addColumn<QString>("expected");
    const QString head = "names   x y\tL1 L2 L3 L4 L5\n";
    QTest::newRow("first") << "f" << "2" << head + "i1 1.5 2.5 11 12 \ni1 1.5 2.5 21 22 \ni2 3 4 -9 32 \ni2 3 4 41 42 \n";
    // When the loci left out cannot be shared equally, the smaller part is before the block: 5 - 2
    // = 3 gives one locus before and two after, so loci 2 and 3 are kept. With S = 3 there is one
    // on either side.
    QTest::newRow("middle odd L, S 2") << "m" << "2"
                                       << head + "i1 1.5 2.5 12 13 \ni1 1.5 2.5 22 23 \ni2 3 4 32 x3 \ni2 3 4 42 43 \n";
    QTest::newRow("middle odd L, S 3") << "m" << "3"
                                       << head + "i1 1.5 2.5 12 13 14 \ni1 1.5 2.5 22 23 24 \ni2 3 4 32 x3 34 \n"
                                                 "i2 3 4 42 43 44 \n";
    QTest::newRow("last") << "l" << "1" << head + "i1 1.5 2.5 15 \ni1 1.5 2.5 25 \ni2 3 4 35 \ni2 3 4 45 \n";
    QTest::newRow("chosen 2 and 5") << "s" << ""
                                    << head + "i1 1.5 2.5 12 15 \ni1 1.5 2.5 22 25 \ni2 3 4 32 35 \ni2 3 4 42 45 \n";
    // With S equal to L the random choice has a single possible outcome, so it can be compared
    // exactly. It also shows that the drawn loci are written in file order.
    QTest::newRow("random, all") << "r" << "5"
                                 << head + "i1 1.5 2.5 11 12 13 14 15 \ni1 1.5 2.5 21 22 23 24 25 \n"
                                           "i2 3 4 -9 32 x3 34 35 \ni2 3 4 41 42 43 44 45 \n";
  }
  void everyMethod() {
    QFETCH(QString, method);
    QFETCH(QString, S);
    QFETCH(QString, expected);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    // The row's tag gives each method its own result file, so one case cannot pass on the output
    // of another.
    const QString out = D + "/m_" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".txt";
    scriptRun(seam, out, [=](ResampleDialog *d) {
      d->sLineEdit->setText(S);
      if (method == "f") d->fRadioButton->setChecked(true);
      if (method == "m") d->mRadioButton->setChecked(true);
      if (method == "l") d->lRadioButton->setChecked(true);
      // Rows are chosen in descending order on purpose: the expected file still has locus 2 before
      // locus 5. Method "r" has no branch because random sampling is the default.
      if (method == "s") selectItems(d, {4, 1});
    });
    QVERIFY(runTool(a.action("resampleAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), expected);
    QCOMPARE(readAll(D + "/data5.txt"), QString(data5));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QVERIFY(a.info()->toPlainText().isEmpty());
  }

  // The random choice draws on a generator of its own: with GSL_RNG_SEED and
  // the run counter reset the same loci come again, and the main window's
  // generator is not touched. A re-run shows the new file, not the old window.
  void randomChoiceReproducible() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    // The clone keeps the state from before the runs. At the end one number is drawn from each
    // generator; they agree if the runs drew nothing from the main window's.
    gsl_rng *before = gsl_rng_clone(a.rng());
    qputenv("GSL_RNG_SEED", "12345");
    QString first;
    for (int run = 0; run < 2; ++run) {
      // Both the seed and the counter determine the sequence, so the counter is reset before each
      // run; with the seed alone the second run could choose other loci.
      ResetRNGRunCounter();
      scriptRun(seam, D + "/random.txt", [](ResampleDialog *d) { d->sLineEdit->setText("2"); });
      QVERIFY(runTool(a.action("resampleAct")));
      QVERIFY2(seam.finished(), qPrintable(seam.report()));
      if (run == 0) first = readAll(D + "/random.txt");
      else QCOMPARE(readAll(D + "/random.txt"), first);
    }
    qunsetenv("GSL_RNG_SEED");
    // Five line ends are the header and four data rows. The first data row has 5 fields: the name,
    // two coordinates and S = 2 loci.
    QCOMPARE(first.count('\n'), 5);
    QCOMPARE(first.split('\n')[1].split(' ', Qt::SkipEmptyParts).size(), 5);
    QCOMPARE(gsl_rng_get(a.rng()), gsl_rng_get(before));
    gsl_rng_free(before);

    scriptRun(seam, D + "/random.txt", [](ResampleDialog *d) {
      d->sLineEdit->setText("1");
      d->fRadioButton->setChecked(true);
    });
    QVERIFY(runTool(a.action("resampleAct")));
    // Deletions requested with deleteLater() wait for the event loop. Carrying them out here keeps
    // a replaced window from being counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    // Row 0 is the header and columns 0 to 2 hold the name and coordinates, so column 3 is the
    // first locus. An empty column 4 shows that the window has the new result with one locus, not
    // the earlier one with two.
    QCOMPARE(a.windows<DataWindow>().first()->cellText(1, 3), QString("11"));
    QVERIFY(a.windows<DataWindow>().first()->cellText(1, 4).isEmpty());
  }

  void inputGoneOrResultLarge() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QVERIFY(writeFile(D + "/gone.txt", data5));
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ResampleDialog *>(dd);
      fill(d, D + "/gone.txt", D + "/from_gone.txt");
      d->accept();
      // Removed after accept(), so the dialog's own checks have passed and the failure arises when
      // the tool opens the file.
      QFile::remove(D + "/gone.txt");
      return d->result();
    });
    seam.expectWarning("Cannot open the data file " + D + "/gone.txt!");
    QVERIFY(runTool(a.action("resampleAct")));
    QVERIFY(!QFileInfo::exists(D + "/from_gone.txt"));

    // One haploid row of a million loci, all kept: written and shown (above a
    // million cells it used to be written only).
    QByteArray row = "i 0 0";
    for (int i = 0; i < 1000000; ++i) row += " 1";
    // The last allele differs from the rest, so the final cell proves that the row was neither cut
    // short nor shifted.
    row += " 2";
    QVERIFY(writeFile(D + "/wide.txt", row + "\n"));
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ResampleDialog *>(dd);
      fill(d, D + "/wide.txt", D + "/wide_out.txt");
      d->nLineEdit->setText("1");
      d->aLineEdit->setText("1");
      d->rLineEdit->setText("0");
      d->lLineEdit->setText("1000001");
      d->sLineEdit->setText("1000001");
      d->fRadioButton->setChecked(true);
      d->accept();
      return d->result();
    });
    QVERIFY(runTool(a.action("resampleAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    // The input row already has single spaces, so the result is longer by just two bytes: the
    // space after the last allele and the line end.
    QCOMPARE(QFileInfo(D + "/wide_out.txt").size(), qint64(row.size() + 2));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    const QAbstractItemModel *m = a.windows<DataWindow>().first()->model();
    QCOMPARE(m->rowCount(), 1);
    // The name, two coordinates and 1000001 loci make 1000004 columns. The single window also
    // shows that the failed run above opened none.
    QCOMPARE(m->columnCount(), 1000004);
    QCOMPARE(m->index(0, 1000003).data().toString(), QString("2"));
    QVERIFY(a.info()->toPlainText().isEmpty());
  }

  // Regression: a full disk said only "Cannot write the result file".
  // Now the warning names the file and the system's reason, and the earlier
  // result stays as it was.
  void fullDiskSaysWhy() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString out = D + "/full.txt";
    // The run is passed as a callback so that the helper can queue the dialog's answer at the
    // moment it needs it. The reason expected is the system's text for exceeding a file size
    // limit.
    toolOnFullDiskKeepsEarlierResult(
        seam, a.action("resampleAct"), out,
        "Cannot write the result file " + out + "!\n\nCannot write file " + out + ": File too large.",
        [&] { scriptRun(seam, out, [](ResampleDialog *) {}); });
  }

  // The file changed after the dialog checked it: nothing is written.
  void mismatchWritesNothing() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QVERIFY(writeFile(D + "/changing.txt", data5));
    QVERIFY(writeFile(D + "/keep.txt", "old\n"));
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<ResampleDialog *>(dd);
      fill(d, D + "/changing.txt", D + "/keep.txt");
      d->accept();
      // The added row comes after a successful check and breaks the layout twice: it is a sixth
      // row where 5 are expected, and it has 7 columns instead of 8.
      writeFile(D + "/changing.txt", QByteArray(data5) + "i3 1 1 1 2 3 4\n");
      return d->result();
    });
    seam.expectWarning("does not match the layout given; nothing was written");
    QVERIFY(runTool(a.action("resampleAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(D + "/keep.txt"), QString("old\n"));
  }

  // Cancel in the status bar stops the copy between rows: no result file
  // (an earlier one stays as it was), no temporary, the input untouched.
  void cancelledLeavesNothing_data() {
    QTest::addColumn<bool>("earlier");
    QTest::newRow("new result") << false;
    QTest::newRow("over an earlier result") << true;
  }
  void cancelledLeavesNothing() {
    QFETCH(bool, earlier);
    Watchdog watchdog(120);
    ScriptedSeam seam;
    // The worker's gate holds both semaphores by reference, so they are declared before the window
    // and outlive it. The release object below is declared after the window and is therefore
    // destroyed before it, also when a check returns early.
    QSemaphore entered, open;
    FENKGUI w;
    const GateRelease release{open};
    FenkGuiTestAccess a{w};
    const QString out = D + "/cancelled.txt";
    QFile::remove(out);
    if (earlier) QVERIFY(writeFile(out, "earlier\n"));
    ToolTask *task = toolTaskOf(a.action("resampleAct"));
    // The gate makes the timing certain: the worker reports that it has started and then waits.
    // Cancel is clicked while it is held, so the request is in place before the copy goes on,
    // however fast the machine is.
    task->setWorkerGate([&] {
      entered.release();
      open.acquire();
    });
    scriptRun(seam, out, [](ResampleDialog *) {});
    // Set up before the action is triggered, so that the signal cannot be missed.
    QSignalSpy finished(task, &ToolTask::toolFinished);
    a.action("resampleAct")->trigger();
    QVERIFY(entered.tryAcquire(1, 60000));
    auto *cancel = w.statusBar()->findChild<QPushButton *>("toolCancelButton");
    // isHidden() asks about the button's own state; isVisible() would also be false whenever the
    // main window is not on screen.
    QVERIFY(cancel && !cancel->isHidden());
    cancel->click();
    open.release();
    QVERIFY(finished.wait(60000));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(QFileInfo::exists(out), earlier);
    if (earlier) QCOMPARE(readAll(out), QString("earlier\n"));
    // The pattern needs a leading dot, so it finds hidden temporaries named after the result and
    // not an earlier cancelled.txt. Such names are listed just with QDir::Hidden.
    QCOMPARE(QDir(D).entryList({".*cancelled.txt"}, QDir::Files | QDir::Hidden).size(), 0);
    QCOMPARE(readAll(D + "/data5.txt"), QString(data5));
    QVERIFY(a.info()->toPlainText().contains("cancelled; nothing was written"));
    QVERIFY(a.windows<DataWindow>().isEmpty());
    QVERIFY(a.action("resampleAct")->isEnabled());
  }
};

FENK_GUI_TEST_MAIN(ResampleTest)
#include "resample_test.moc"
