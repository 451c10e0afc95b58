// The geographic distance tool: the dialog's fields and checks in order, and
// the slot's file, information lines, windows and refusals.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <cmath>

#include "fenkguiaccess.h"
#include "testsupport.h"
#include "toolwait.h"
#include "toolonfulldisk.h"
#include "tools/geodialog.h"
#include "tools/tooltask.h"

namespace {
// Three diploid individuals, one extra row, one extra column; only the last
// row of each individual carries the coordinates that count.
const char *const diploid =
    "name long lat l1\n"
    "i1 9.99 9.99 1\n"
    "i1 0 0 1\n"
    "\n"
    "i2 0 0 2\n"
    "i2\t90.00   0 2\n"
    "i3 0 0 1\n"
    "i3 180 0.00 1\n";
const char *const quarterFile = "0 10010.4 20020.7 \n10010.4 0 10010.4 \n20020.7 10010.4 0 \n";

QString readAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

QString tableText(const DataWindow *t) {
  QStringList rows;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c)
      if (!t->cellText(r, c).isEmpty()) cells << t->cellText(r, c);
    rows << cells.join(' ');
  }
  return rows.join('\n');
}
}  // namespace

class GeoTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString D;

  // Fills the dialog as a user would for the diploid fixture.
  static void fill(GeoDialog *d, const QString &input, const QString &output) {
    d->sfLineEdit->setText(input);
    d->nLineEdit->setText("3");
    d->rLineEdit->setText("1");
    d->cLineEdit->setText("1");
    d->rfLineEdit->setText(output);
  }
  void scriptRun(ScriptedSeam &seam, const QString &input, const QString &output,
                 std::function<void(GeoDialog *)> tweak = {}) {
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<GeoDialog *>(dd);
      if (!d) return int(QDialog::Rejected);
      fill(d, input, output);
      if (tweak) tweak(d);
      d->accept();
      return d->result();
    });
  }

private slots:
  void initTestCase() {
    D = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(D + "/diploid.txt", diploid));
    QVERIFY(writeFile(D + "/one.txt", "name long lat\ni1 0 0 1\ni2 90 0 2\ni3 180 0 1\n"));
  }

  void dialogDefaults() {
    GeoDialog d;
    QCOMPARE(d.windowTitle(), QString("Generate Geographic Distances"));
    QVERIFY(d.gcRadioButton->isChecked());
    QVERIFY(!d.euclRadioButton->isChecked());
    // Plainly read-only: it looked editable and dropped what was typed.
    QVERIFY(d.rfLineEdit->isReadOnly());
    QCOMPARE(d.rfLineEdit->palette().color(QPalette::Base), d.rfLineEdit->palette().color(QPalette::Window));
    QVERIFY(d.sfLineEdit->palette().color(QPalette::Base) != d.sfLineEdit->palette().color(QPalette::Window));
    QVERIFY(!(d.rfLineEdit->focusPolicy() & Qt::TabFocus));
    QCOMPARE(d.aLineEdit->text(), QString("2"));
    QCOMPARE(d.rLineEdit->text(), QString("0"));
    QCOMPARE(d.cLineEdit->text(), QString("0"));
    QVERIFY(d.nLineEdit->text().isEmpty());
    QVERIFY(!d.specialCheckBox->isChecked());
    QVERIFY(d.showResult->isChecked());
    QVERIFY(!d.viewSFilePushButton->isEnabled());
    d.sfLineEdit->setText("x");
    QVERIFY(d.viewSFilePushButton->isEnabled());
    d.sfLineEdit->clear();
    QVERIFY(!d.viewSFilePushButton->isEnabled());
  }

  void browseAndView() {
    ScriptedSeam seam;
    GeoDialog d;
    QList<QPushButton *> browse;
    for (QPushButton *b : d.findChildren<QPushButton *>())
      if (b->text() == "Browse...") browse << b;
    QCOMPARE(browse.size(), 2);
    for (QPushButton *b : browse) QVERIFY(!b->autoDefault());
    seam.expectOpenFile(D + "/diploid.txt");
    browse[0]->click();
    QCOMPARE(d.sfLineEdit->text(), D + "/diploid.txt");
    QCOMPARE(d.commonPath, D);
    seam.expectSaveFile(D + "/sub/r.txt");
    browse[1]->click();
    QCOMPARE(d.rfLineEdit->text(), D + "/sub/r.txt");
    QCOMPARE(d.commonPath, D + "/sub");
    seam.expectSaveFile(QString());  // cancelled: nothing changes
    browse[1]->click();
    QCOMPARE(d.rfLineEdit->text(), D + "/sub/r.txt");
    QString title;
    seam.expectExec([&](QDialog *viewer) {
      title = viewer->windowTitle();
      return int(QDialog::Rejected);
    });
    d.viewSFilePushButton->click();
    QCOMPARE(title, QString("Spatial Information File"));
    d.sfLineEdit->setText(D + "/missing.txt");
    seam.expectWarning("The specified spatial information file does not exist.");
    d.viewSFilePushButton->click();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void checksInOrder_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no input") << "sf" << "" << "The specified spatial information file does not exist.";
    QTest::newRow("missing input") << "sf" << "/no/such/file" << "does not exist.";
    QTest::newRow("N empty") << "n" << "" << "Invalid Number of Individuals";
    QTest::newRow("N zero") << "n" << "0" << "Invalid Number of Individuals";
    QTest::newRow("ploidy empty even for one line") << "a" << "" << "Invalid Ploidy";
    QTest::newRow("R negative") << "r" << "-1" << "Invalid Number of Extra Rows";
    QTest::newRow("C empty") << "c" << "" << "Invalid Number of Extra Columns";
    QTest::newRow("rows: ploidy 1") << "a" << "1"
                                    << "there should be totally 4 rows in the\ngenetic information file, "
                                       "but I detected that there are actually 7 rows.";
    QTest::newRow("rows: one line") << "special" << ""
                                    << "there should be totally 4 rows in the\ngenetic information file, "
                                       "but I detected that there are actually 7 rows.";
    QTest::newRow("result is the input") << "rf" << "SELF" << "is the spatial information file itself";
    // A result that cannot be written is refused while the form is open: OK
    // used to close it, then "Cannot open the result file !" and all was lost.
    QTest::newRow("result empty") << "rf" << "" << "Cannot open the result file !";
    QTest::newRow("result in a missing folder") << "rf" << "/no/such/dir/out.txt"
                                                << "Cannot open the result file /no/such/dir/out.txt!";
    QTest::newRow("result is a folder") << "rf" << "/tmp" << "Cannot open the result file /tmp!";
  }
  void checksInOrder() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ScriptedSeam seam;
    GeoDialog d;
    fill(&d, D + "/diploid.txt", D + "/out.txt");
    QLineEdit *edit = field == "sf" ? d.sfLineEdit : field == "n" ? d.nLineEdit : field == "a" ? d.aLineEdit
                     : field == "r" ? d.rLineEdit : field == "c" ? d.cLineEdit : field == "rf" ? d.rfLineEdit
                                                                               : nullptr;
    if (field == "special") d.specialCheckBox->setChecked(true);
    else if (text == "SELF") edit->setText(D + "/../" + QFileInfo(D).fileName() + "/diploid.txt");
    else edit->setText(text);
    seam.expectWarning(message);
    QVERIFY(!d.validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    if (edit && text != "SELF") QCOMPARE(edit->text(), text);  // left as typed
  }

  void acceptsMatchingLayouts() {
    ScriptedSeam seam;
    GeoDialog d;
    fill(&d, D + "/diploid.txt", D + "/new_result.txt");  // need not exist yet
    QVERIFY(d.validate());
    QVERIFY(!QFileInfo::exists(D + "/new_result.txt"));
    QCOMPARE(QDir(D).entryList(QDir::Hidden | QDir::Files).filter(".fenk").size(), 0);  // the probe is gone
    d.sfLineEdit->setText(D + "/one.txt");
    d.specialCheckBox->setChecked(true);
    d.aLineEdit->setText("7");
    QVERIFY(d.validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // Both layouts give the same file; a re-run on the same result shows the new
  // values, not the window of the old ones.
  void computeShowsFreshResults() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString out = D + "/gc.txt";
    scriptRun(seam, D + "/diploid.txt", out);
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString(quarterFile));
    const QString info = a.info()->toPlainText();
    QVERIFY(info.contains("Computing pairwise geographic distances from data... \ndone !"));
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QCOMPARE(tableText(a.windows<DataWindow>().first()), QString("0 10010.4 20020.7\n10010.4 0 10010.4\n20020.7 10010.4 0"));

    scriptRun(seam, D + "/one.txt", out, [](GeoDialog *d) {
      d->specialCheckBox->setChecked(true);
      d->euclRadioButton->setChecked(true);
    });
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString("0 90 180 \n90 0 90 \n180 90 0 \n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    QCOMPARE(tableText(a.windows<DataWindow>().first()), QString("0 90 180\n90 0 90\n180 90 0"));

    // The one-line great-circle layout gives the same file as the two-row one.
    scriptRun(seam, D + "/one.txt", D + "/gc1.txt", [](GeoDialog *d) {
      d->specialCheckBox->setChecked(true);
      d->showResult->setChecked(false);
    });
    QVERIFY(runTool(a.action("computeGeoAct")));
    QCOMPARE(readAll(D + "/gc1.txt"), QString(quarterFile));
  }

  // Regression: a full disk said only "Cannot write the result file".
  // Now the warning names the file and the system's reason, and the earlier
  // result stays as it was.
  void fullDiskSaysWhy() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString out = D + "/full.txt";
    toolOnFullDiskKeepsEarlierResult(
        seam, a.action("computeGeoAct"), out,
        "Cannot write the result file " + out + "!\n\nCannot write file " + out + ": File too large.",
        [&] { scriptRun(seam, D + "/diploid.txt", out); });
  }

  void refusalsWriteNothing_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("euclidean");
    QTest::addColumn<QString>("message");
    QTest::newRow("nan") << QByteArray("h\ni1 0 0 1\ni1 nan 0 1\ni2 0 0 1\ni2 1 1 1\ni3 0 0 1\ni3 2 2 1\n") << true
                         << "format incorrect. Columns should be separated by spaces or tabs";
    QTest::newRow("decimal comma") << QByteArray("h\ni1 0 0 1\ni1 0,5 0 1\ni2 0 0 1\ni2 1 1 1\ni3 0 0 1\ni3 2 2 1\n")
                                   << true << "\"0,5\" is not a number";
    QTest::newRow("latitude") << QByteArray("h\ni1 0 0 1\ni1 0 95 1\ni2 0 0 1\ni2 1 1 1\ni3 0 0 1\ni3 2 2 1\n")
                              << false << "latitude beyond 90 degrees";
    QTest::newRow("no coordinates") << QByteArray("h\ni1\ni1\ni2 0 0 1\ni2 1 1 1\ni3 0 0 1\ni3 2 2 1\n") << true
                                    << "format incorrect";
  }
  void refusalsWriteNothing() {
    QFETCH(QByteArray, data);
    QFETCH(bool, euclidean);
    QFETCH(QString, message);
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    const QString in = D + "/bad.txt", out = D + "/bad_out.txt";
    QVERIFY(writeFile(in, data));
    QVERIFY(writeFile(out, "old\n"));
    scriptRun(seam, in, out, [=](GeoDialog *d) { d->euclRadioButton->setChecked(euclidean); });
    seam.expectWarning(message);
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString("old\n"));
    QCOMPARE(readAll(in).toUtf8(), data);
    QVERIFY(a.info()->toPlainText().contains("Computing pairwise geographic distances from data... "));
    QVERIFY(!a.info()->toPlainText().contains("done !"));
    QCOMPARE(QDir(D).entryList({".*bad_out.txt"}, QDir::Files | QDir::Hidden).size(), 0);
  }

  void inputOrResultThatCannotBeOpened() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    // The input vanishes between the dialog and the slot.
    QVERIFY(writeFile(D + "/gone.txt", diploid));
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<GeoDialog *>(dd);
      fill(d, D + "/gone.txt", D + "/x.txt");
      d->accept();
      QFile::remove(D + "/gone.txt");
      return d->result();
    });
    seam.expectWarning("Cannot open the spatial information file " + D + "/gone.txt!");
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY(a.info()->toPlainText().isEmpty());
    // An empty result field keeps the form open, with everything entered.
    seam.expectExec([=](QDialog *dd) {
      auto *d = qobject_cast<GeoDialog *>(dd);
      fill(d, D + "/diploid.txt", "");
      d->accept();
      const bool kept = d->result() != QDialog::Accepted && d->nLineEdit->text() == "3" &&
                        d->sfLineEdit->text() == D + "/diploid.txt";
      return kept ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    seam.expectWarning("Cannot open the result file !");
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(a.info()->toPlainText().isEmpty());
    QVERIFY(!QFileInfo::exists(D + "/x.txt"));
  }

  // A result of any size is shown when asked for: above a million cells it
  // used to be written only, with a line in the information window.
  void largeResultShown() {
    ScriptedSeam seam;
    FENKGUI w;
    FenkGuiTestAccess a{w};
    QByteArray big = "h\n";
    for (int i = 0; i < 1001; ++i) big += "i " + QByteArray::number(i % 90) + " " + QByteArray::number(i % 80) + "\n";
    QVERIFY(writeFile(D + "/big.txt", big));
    scriptRun(seam, D + "/big.txt", D + "/big_out.txt", [](GeoDialog *d) {
      d->nLineEdit->setText("1001");
      d->specialCheckBox->setChecked(true);
      d->euclRadioButton->setChecked(true);
    });
    QVERIFY(runTool(a.action("computeGeoAct")));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(a.info()->toPlainText(), QString("Computing pairwise geographic distances from data... \ndone !\n"));
    QFile f(D + "/big_out.txt");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count('\n'), 1001);
    QCOMPARE(a.windows<DataWindow>().size(), 1);
    const QAbstractItemModel *m = a.windows<DataWindow>().first()->model();
    QCOMPARE(m->rowCount(), 1001);
    QCOMPARE(m->columnCount(), 1001);
    QCOMPARE(m->index(1000, 1000).data().toString(), QString("0"));
    // Individual 0 at (0, 0), individual 1000 at (10, 40).
    QCOMPARE(m->index(0, 1000).data().toString(), QString::number(std::sqrt(1700.0), 'g', 6));
  }

  // The tool reads, computes and writes on a worker. Held there, it shows
  // that the slot has returned (the window answers), that the status bar
  // says what is done, that the Tools actions are off and a second start is
  // refused before any dialog; released, the information lines, the file and
  // the window come as before, and the actions are on again.
  void runsBesideTheWindow() {
    Watchdog watchdog(120);  // a slot that waited for its worker would hang here
    ScriptedSeam seam;
    QSemaphore entered, open;  // outlive the window, which waits for its worker
    FENKGUI w;
    const GateRelease release{open};
    FenkGuiTestAccess a{w};
    ToolTask *task = w.findChild<ToolTask *>();
    QVERIFY(task);
    task->setWorkerGate([&] {
      entered.release();
      open.acquire();
    });
    const QString out = D + "/held.txt";
    QFile::remove(out);
    scriptRun(seam, D + "/diploid.txt", out);
    a.action("computeGeoAct")->trigger();
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QVERIFY(task->running());
    QVERIFY(entered.tryAcquire(1, 60000));
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(a.info()->toPlainText(), QString("Computing pairwise geographic distances from data... "));
    auto *label = w.statusBar()->findChild<QLabel *>("toolStatusLabel");
    QVERIFY(label && !label->isHidden());
    QCOMPARE(label->text(), QString("Computing pairwise geographic distances..."));
    const char *const tools[] = {"generateAct", "resampleAct", "computeGeoAct", "importAct"};
    for (const char *name : tools) QVERIFY2(!a.action(name)->isEnabled(), name);
    // The slots refuse too (no dialog is scripted: one would fail the test),
    // and so does the runner.
    for (const char *slot : {"computeGeo", "generate", "resample", "importGenotypes"})
      QVERIFY(QMetaObject::invokeMethod(&w, slot));
    QVERIFY(!task->start("again", [] {}, [] {}));
    // Other commands still work meanwhile.
    QVERIFY(a.loadData(D + "/one.txt"));
    QVERIFY(task->running());

    QSignalSpy finished(task, &ToolTask::toolFinished);
    open.release();
    QVERIFY(finished.wait(60000));
    QVERIFY(!task->running());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString(quarterFile));
    QCOMPARE(a.info()->toPlainText(), QString("Computing pairwise geographic distances from data... \ndone !\n"));
    QCOMPARE(a.windows<DataWindow>().size(), 2);
    QVERIFY(label->isHidden());
    for (const char *name : tools) QVERIFY2(a.action(name)->isEnabled(), name);
  }

  // Cancel stops the distances between blocks of rows: no result, no
  // temporary, an earlier result as it was.
  void cancelledWritesNothing() {
    Watchdog watchdog(120);
    ScriptedSeam seam;
    QSemaphore open;
    FENKGUI w;
    const GateRelease release{open};
    FenkGuiTestAccess a{w};
    ToolTask *task = w.findChild<ToolTask *>();
    task->setWorkerGate([&] { open.acquire(); });
    const QString out = D + "/cancelled.txt";
    QVERIFY(writeFile(out, "earlier\n"));
    scriptRun(seam, D + "/diploid.txt", out);
    QSignalSpy finished(task, &ToolTask::toolFinished);
    a.action("computeGeoAct")->trigger();
    QVERIFY(task->working());
    w.statusBar()->findChild<QPushButton *>("toolCancelButton")->click();
    open.release();
    QVERIFY(finished.wait(60000));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString("earlier\n"));
    QCOMPARE(QDir(D).entryList({".*cancelled.txt"}, QDir::Files | QDir::Hidden).size(), 0);
    QCOMPARE(a.info()->toPlainText(),
             QString("Computing pairwise geographic distances from data... \ncancelled; nothing was written.\n"));
    QVERIFY(a.windows<DataWindow>().isEmpty());
  }

  // Closing the window while a tool works waits for the worker: the result
  // is written whole and nothing is shown in the window that is gone.
  void windowClosedWhileRunning() {
    Watchdog watchdog(120);
    ScriptedSeam seam;
    const QString out = D + "/closed.txt";
    QFile::remove(out);
    QSemaphore open;
    {
      auto *w = new FENKGUI;
      ToolTask *task = w->findChild<ToolTask *>();
      task->setWorkerGate([&] { open.acquire(); });
      // Let the worker go only once the window is being destroyed (its
      // destructor deletes the project tree first).
      connect(FenkGuiTestAccess{*w}.tree(), &QObject::destroyed, [&] { open.release(); });
      scriptRun(seam, D + "/diploid.txt", out);
      FenkGuiTestAccess{*w}.action("computeGeoAct")->trigger();
      QVERIFY(task->running());
      delete w;
    }
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(readAll(out), QString(quarterFile));
    QCOMPARE(QDir(D).entryList({".*closed.txt"}, QDir::Files | QDir::Hidden).size(), 0);
  }
};

FENK_GUI_TEST_MAIN(GeoTest)
#include "geo_test.moc"
