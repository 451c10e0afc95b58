// The run dialog and its advanced options: the checks as tables of cases
// (also under a German locale), the opening from a default run and project,
// the enabling rules, the continuation questions on small configuration and
// settings files, and the refusal of admixture runs without ./fenkAdm.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "runs/advancedialog.h"
#include "runs/newrundialog.h"
#include "enginecommand.h"
#include "runchoice.h"
#include "project.h"
#include "testsupport.h"

namespace {
// Sets the default locale for one scope.
struct LocaleScope {
  // A default-constructed QLocale is the current default, and members are initialised before the
  // constructor's body runs, so this holds the locale that was in force before the change.
  QLocale saved;
  explicit LocaleScope(const QLocale &l) { QLocale::setDefault(l); }
  ~LocaleScope() { QLocale::setDefault(saved); }
};

// An empty file is enough where only its presence and its permissions are looked at. The test
// fails if either step does.
bool makeExecutable(const QString &path) {
  return writeFile(path, "") &&
         QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}  // namespace

// Two directories are kept apart: the project's, emptied after each test, and the current one,
// which holds the engine and stays as it is. The continuation rules depend on which result files
// exist, so a test writes the ones it needs before it opens the dialog.
class NewRunTest : public QObject {
  Q_OBJECT
  QTemporaryDir projectTmp, workTmp;
  QString P;      // project directory
  QString work;   // current directory during the tests: holds ./fenkAdm
  QString startDir;

  // The data file it names is not written to disk. The names of the result files are derived last,
  // because they are built from the data file's name, as in "d.txtCFadmCAR".
  Project project(bool coordinates = true) const {
    Project p;
    p.name = "lake.tp";
    p.path = P;
    p.data = "d.txt";
    p.hasSpatialCoord = coordinates;
    nameDataFiles(p);
    return p;
  }
  static Run defaultRun() {
    Run r;
    resetDefaultRun(r);
    return r;
  }
  // As the run batch opens it.
  static NewRunDialog *open(const Run &run, const Project &p) {
    // Opening takes two steps: the constructor gets the values for the advanced options and what
    // the project offers, and fill() then puts the run into the widgets. The dialog has no parent,
    // so the caller owns it.
    auto *d = new NewRunDialog(nullptr, run.scOpt, p.hasGeo, run.P, run.updatePsiParameter,
                               run.sigma, run.updateParameters, run.D, p.hasSpatialCoord);
    d->fill(run, p);
    return d;
  }
  void removeFixtures() {
    for (const QString &f : QDir(P).entryList(QDir::Files)) QFile::remove(P + "/" + f);
  }

private slots:
  void initTestCase() {
    P = projectTmp.path();
    work = workTmp.path();
    startDir = QDir::currentPath();
    // A stand-in: the dialog only checks that an executable file is there.
    QVERIFY(makeExecutable(work + "/fenkAdm"));
    QVERIFY(QDir::setCurrent(work));
  }
  void cleanupTestCase() { QDir::setCurrent(startDir); }
  // Qt Test calls this after each row of a table too, so a configuration file from one row cannot
  // enable continuing in the next.
  void cleanup() { removeFixtures(); }

  // At most one box is expected in a row: the first problem found ends the check. The base run has
  // K 3, 1200 sweeps and a burn-in of 200.
  void checks_data() {
    QTest::addColumn<QStringList>("changes");  // "field=value" over a valid run
    QTest::addColumn<QString>("warning");      // empty: accepted
    auto row = [](const char *name, QStringList changes, const char *warning) {
      QTest::newRow(name) << changes << QString(warning);
    };
    const char *runs = "Invalid Number of Runs", *k = "integer from 2 to 216 for number of clusters.",
               *toK = "integer from 2 to 216 for the upper number of clusters.",
               *order = "The upper number of clusters must be greater or equal than the lower number of clusters.",
               *sweeps = "Invalid Total Number of Sweeps", *burnIn = "Invalid Burn In Number of Sweeps",
               *larger = "Total number of sweeps must be larger than burn in number of sweeps.";
    row("defaults with K 3", {}, "");
    row("admixture", {"adm=1"}, "");
    row("no runs", {"runs=0"}, runs);
    row("empty runs", {"runs="}, runs);
    row("runs with a group separator", {"runs=1,000"}, runs);
    // A default run leaves K empty, so the user has to enter one; checks() fills in 3 before the
    // changes are applied.
    row("empty K, as on a project's first run", {"K="}, k);
    row("K 1", {"K=1"}, k);
    row("K 217", {"K=217"}, k);
    row("K 216", {"K=216"}, "");
    row("range without upper bound", {"multi=1"}, toK);
    row("upper bound 217", {"multi=1", "toK=217"}, toK);
    row("upper bound below lower", {"multi=1", "toK=2"}, order);
    row("equal bounds", {"multi=1", "toK=3"}, "");
    // A bound that the range option does not use may hold anything, even text that is no number.
    row("upper bound not looked at without range", {"toK=x"}, "");
    row("empty sweeps", {"S="}, sweeps);
    row("sweeps with a group separator", {"S=1,200"}, sweeps);
    row("negative burn-in", {"B=-1"}, burnIn);
    // The burn-in is 200 by default, so this is the equal case: at least one sweep has to remain
    // after it. The next row, 1 sweep with burn-in 0, is the smallest pair that passes.
    row("burn-in equal to sweeps", {"S=200"}, larger);
    row("burn-in 0 with 1 sweep", {"S=1", "B=0"}, "");
    // In German the full stop groups digits, so reading the field by the locale could turn "1.200"
    // into 1200. It is refused as "1,200" is.
    row("German locale: grouped sweeps refused", {"de=1", "S=1.200"}, sweeps);
    row("German locale: plain sweeps", {"de=1", "S=1200"}, "");
    // Both fields are wrong and a single box is expected, which fixes the order of the checks.
    row("runs checked before K", {"runs=0", "K="}, runs);
  }
  void checks() {
    QFETCH(QStringList, changes);
    QFETCH(QString, warning);
    const bool german = changes.contains("de=1");
    // Set before the dialog is built, so that its fields and its checks both see the locale. For
    // the other rows the current default is set again, which changes nothing.
    LocaleScope locale(german ? QLocale(QLocale::German) : QLocale());
    ScriptedSeam seam;
    Run run = defaultRun();
    run.fromK = "3";
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    for (const QString &change : changes) {
      const QString key = change.section('=', 0, 0), value = change.section('=', 1);
      if (key == "runs") d->runsLineEdit->setText(value);
      else if (key == "K") d->kLineEdit->setText(value);
      else if (key == "toK") d->toKLineEdit->setText(value);
      else if (key == "multi") d->scriptCheckBox->setChecked(value == "1");
      else if (key == "S") d->sweepsLineEdit->setText(value);
      else if (key == "B") d->burnInLineEdit->setText(value);
      else if (key == "adm") d->admRadioButton->setChecked(value == "1");
      else if (key != "de") QFAIL(qPrintable("unknown field " + key));
    }
    // Kept to show that validate() only reads: a refused or accepted entry must stay as it was
    // typed.
    const QStringList before = {d->runsLineEdit->text(), d->kLineEdit->text(), d->sweepsLineEdit->text()};
    if (!warning.isEmpty()) seam.expectWarning(warning);
    QCOMPARE(d->validate(), warning.isEmpty());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(QStringList({d->runsLineEdit->text(), d->kLineEdit->text(), d->sweepsLineEdit->text()}), before);
  }

  void advancedChecks_data() {
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("model");  // "none", "CAR" or "BYM"
    QTest::addColumn<bool>("geo");
    QTest::addColumn<QStringList>("fields");  // psi, sigma, lambda, scale option
    QTest::addColumn<QString>("warning");
    const char *adm = "Please input a float from 0.0 to 0.99 for spatial interaction parameter (admixture).",
               *noAdm = "Please input a float from 0.0 to 10.0 for spatial interaction parameter (no admixture).",
               *car = "Please input a float from 0.0 to 100.0 for the initial variance of CAR.",
               *lambda = "Please input a float from 1.0 to 10.0 for parameter of allele freq. model.",
               *scale = "Please input a float greater than 0.01 for the scale parameter";
    // A row names the locale only when it is German. The four fields are given as text, since
    // their form is checked as well as their value.
    auto row = [](const char *name, const char *model, bool geo, QStringList fields, const char *w,
                  bool german = false) {
      QTest::newRow(name) << german << QString(model) << geo << fields << QString(w);
    };
    row("defaults", "none", false, {"0.6", "1.0", "1.0", "m"}, "");
    row("admixture: psi 0.99", "CAR", false, {"0.99", "1.0", "1.0", "m"}, "");
    // The upper limit depends on the model: 1 is too much with admixture, while up to 10 is
    // accepted without it.
    row("admixture: psi 1", "CAR", false, {"1", "1.0", "1.0", "m"}, adm);
    row("admixture: psi with a decimal comma", "CAR", false, {"0,6", "1.0", "1.0", "m"}, adm);
    // 0.125 lies within the range and is still refused, so the number of decimals counts too.
    row("admixture: psi of three decimals", "CAR", false, {"0.125", "1.0", "1.0", "m"}, adm);
    // 5 would be refused under CAR. With BYM the field is skipped, as the variance is without
    // admixture in the row with psi 10 below.
    row("BYM: psi not looked at", "BYM", false, {"5", "1.0", "1.0", "m"}, "");
    row("admixture: empty variance", "CAR", false, {"0.6", "", "1.0", "m"}, car);
    row("admixture: variance 100.5", "CAR", false, {"0.6", "100.5", "1.0", "m"}, car);
    row("no admixture: psi 10", "none", false, {"10", "", "1.0", "m"}, "");
    row("no admixture: psi 10.5", "none", false, {"10.5", "1.0", "1.0", "m"}, noAdm);
    row("lambda 0.5", "none", false, {"0.6", "1.0", "0.5", "m"}, lambda);
    row("lambda 10.5", "none", false, {"0.6", "1.0", "10.5", "m"}, lambda);
    row("lambda 1", "none", false, {"0.6", "1.0", "1", "m"}, "");
    row("lambda 10", "none", false, {"0.6", "1.0", "10", "m"}, "");
    row("user scale 2.5", "CAR", true, {"0.6", "1.0", "1.0", "2.5"}, "");
    // 0.001 is a well-formed number and fails on the lower limit of 0.01; the grouped "1,000"
    // after it fails on its form.
    row("user scale 0.001", "CAR", true, {"0.6", "1.0", "1.0", "0.001"}, scale);
    row("user scale grouped", "CAR", true, {"0.6", "1.0", "1.0", "1,000"}, scale);
    // The full stop is the decimal sign under each locale, so the defaults, which are written with
    // one, pass on a German system. The comma is refused there as well.
    row("German locale: 0.6 and 2.5 read as decimals", "CAR", true, {"0.6", "1.0", "1.0", "2.5"}, "", true);
    row("German locale: decimal comma refused", "CAR", false, {"0,6", "1.0", "1.0", "m"}, adm, true);
  }
  void advancedChecks() {
    QFETCH(bool, german);
    QFETCH(QString, model);
    QFETCH(bool, geo);
    QFETCH(QStringList, fields);
    QFETCH(QString, warning);
    LocaleScope locale(german ? QLocale(QLocale::German) : QLocale());
    ScriptedSeam seam;
    AdvancedOption a;
    // The order of the arguments is not that of the table: the scale option comes first and lambda
    // last. The model becomes two flags: "none" is false and false, "CAR" true and false, "BYM"
    // true and true.
    a.setState(fields[3], geo, fields[0], false, fields[1], false, model != "none", model == "BYM", fields[2]);
    if (!warning.isEmpty()) seam.expectWarning(warning);
    QCOMPARE(a.validate(), warning.isEmpty());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void advancedOptionsTravelThroughTheRunDialog() {
    ScriptedSeam seam;
    Project p = project();
    p.hasGeo = true;
    Run run = defaultRun();
    run.T = "with Admixture";
    // A number as the scale option stands for a value entered by the user, which needs a project
    // with a geographic file to be shown as such.
    run.scOpt = "2.5";
    std::unique_ptr<NewRunDialog> d(open(run, p));

    // Opens with the user's scale value; Median disables its field; OK stores "d".
    seam.expectExec([](QDialog *dialog) {
      // The cast relies on advOpt() running no other kind of dialog. The callback has to return a
      // result, so a failed check here returns Rejected; nothing is then stored and the comparison
      // after advOpt() fails.
      auto *a = static_cast<AdvancedOption *>(dialog);
      if (!a->uRadioButton->isChecked() || !a->uLineEdit->isEnabled() || a->uLineEdit->text() != "2.5")
        return int(QDialog::Rejected);
      if (!a->pLineEdit->isEnabled() || !a->sigmaLineEdit->isEnabled()) return int(QDialog::Rejected);
      a->dRadioButton->setChecked(true);
      // The button's signal is handled at once, so the field's state can be read on the next line.
      if (a->uLineEdit->isEnabled()) return int(QDialog::Rejected);
      a->pLineEdit->setText("0.3");
      a->pUpdateCheckBox->setChecked(true);
      a->sigmaLineEdit->setText("2.5");
      a->updateCheckBox->setChecked(true);
      a->dLineEdit->setText("4");
      a->accept();
      return a->result();
    });
    d->advOpt();
    // The accepted values land in the run dialog's own members, which is where the next opening
    // takes them from.
    QCOMPARE(QStringList({d->psi, d->sigma, d->lambda, d->scOption}), QStringList({"0.3", "2.5", "4", "d"}));
    QVERIFY(d->updatePsi && d->updateSigma);

    // A refused OK keeps the advanced dialog open; Cancel then changes nothing.
    bool stayedOpen = false;
    seam.expectExec([&](QDialog *dialog) {
      auto *a = static_cast<AdvancedOption *>(dialog);
      // Shown for real, because a dialog that was not shown reports itself as hidden and the test
      // could not tell a refused OK from an accepted one.
      a->show();
      // Below the lower limit of 1.0, so that OK is refused with the box scripted after this
      // callback.
      a->dLineEdit->setText("0.5");
      a->accept();
      // Read before reject(), which hides the dialog in any case.
      stayedOpen = a->isVisible();
      a->reject();
      return a->result();
    });
    seam.expectWarning("parameter of allele freq. model");
    d->advOpt();
    QVERIFY(stayedOpen);
    // Still the value of the first round: neither the refused 0.5 nor the Cancel reached the run
    // dialog.
    QCOMPARE(d->lambda, QString("4"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  // "Leave missing data out of the model": off by default, remembered with
  // the run, only without admixture, and -M with the project's missing data
  // value on fenk's command line.
  void missingDataCheckBoxReachesTheCommandLine() {
    ScriptedSeam seam;
    Project p = project();
    // The value is kept as text and travels unchanged to the command line.
    p.M = "-9";
    p.path = "/p";
    std::unique_ptr<NewRunDialog> d(open(defaultRun(), p));
    bool offAtFirst = false;
    seam.expectExec([&](QDialog *dialog) {
      auto *a = static_cast<AdvancedOption *>(dialog);
      offAtFirst = !a->missingCheckBox->isChecked() && a->missingCheckBox->isEnabled();
      a->missingCheckBox->setChecked(true);
      a->accept();
      return a->result();
    });
    d->advOpt();
    QVERIFY(offAtFirst);
    // The default run has no K, and the choice made below has to be complete for
    // runChoiceProblem() to find nothing.
    d->kLineEdit->setText("3");
    Run r = batchRunRecord(p, d->choice());
    QVERIFY(r.missingOut);
    RunFiles f;
    f.runDirectory = "/p/lake_RUN_000001";
    // Option and value form one argument, "-M" followed by "-9", and it is the last one.
    QVERIFY(fenkCommand(p, r, f).arguments().endsWith("-M-9"));
    QVERIFY(runChoiceProblem(p, d->choice()).isEmpty());
    // A missing data value that is no whole number is refused, not passed on.
    p.M = "NA";
    // Only the project has changed since the check above, so the complaint comes from its missing
    // data value and not from the choice.
    QVERIFY(runChoiceProblem(p, d->choice()).contains("Missing Data Value"));

    // Remembered: the next dialog opens with it checked.
    std::unique_ptr<NewRunDialog> again(open(r, p));
    bool checked = false;
    seam.expectExec([&](QDialog *dialog) {
      auto *a = static_cast<AdvancedOption *>(dialog);
      checked = a->missingCheckBox->isChecked();
      a->accept();
      return a->result();
    });
    again->advOpt();
    QVERIFY(checked);
    // With admixture it is off and fenkAdm gets no -M.
    again->admRadioButton->setChecked(true);
    // The box was accepted as checked just before; the choice leaves it out because of the model
    // alone.
    QVERIFY(!again->choice().missingOut);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void withoutGeographicFileTheScaleStays() {
    ScriptedSeam seam;
    std::unique_ptr<NewRunDialog> d(open(defaultRun(), project()));
    bool geoOff = false, noneChecked = false, admOff = false;
    seam.expectExec([&](QDialog *dialog) {
      auto *a = static_cast<AdvancedOption *>(dialog);
      geoOff = !a->geoGroupBox->isEnabled();
      // An empty option means that none of the scale buttons is checked, so there is nothing to
      // take over.
      noneChecked = a->scaleOption().isEmpty();
      // The interaction parameter, the variance and their update boxes belong to admixture. The
      // allele frequency parameter is used by both kinds of run and stays open.
      admOff = !a->pLineEdit->isEnabled() && !a->pUpdateCheckBox->isEnabled() &&
               !a->sigmaLineEdit->isEnabled() && !a->updateCheckBox->isEnabled() && a->dLineEdit->isEnabled();
      a->accept();
      return a->result();
    });
    d->advOpt();
    QVERIFY(geoOff && noneChecked && admOff);
    // The run dialog keeps its earlier option and does not store the empty one, so the run record
    // still has a valid value.
    QCOMPARE(d->scOption, QString("m"));
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void opensFromTheDefaultRun() {
    std::unique_ptr<NewRunDialog> d(open(defaultRun(), project()));
    QVERIFY(d->noAdmRadioButton->isChecked() && !d->admRadioButton->isChecked());
    QVERIFY(d->admRadioButton->isEnabled());
    QVERIFY(d->carRadioButton->isChecked() && !d->bymRadioButton->isChecked());
    QCOMPARE(QStringList({d->runsLineEdit->text(), d->kLineEdit->text(), d->toKLineEdit->text(),
                          d->sweepsLineEdit->text(), d->burnInLineEdit->text(), d->mapLineEdit->text()}),
             QStringList({"1", "", "", "1200", "200", ""}));
    // The index equals the trend degree: 1 here, 3 in the next test, and -1, no selection, for a
    // project without coordinates.
    QCOMPARE(d->trendComboBox->currentIndex(), 1);
    QVERIFY(d->trendComboBox->isEnabled() && d->trendLabel->isEnabled());
    QCOMPARE(QStringList({d->psi, d->sigma, d->lambda, d->scOption}), QStringList({"0.6", "1.0", "1.0", "m"}));
    QVERIFY(!d->updatePsi && !d->updateSigma && !d->hasGeo);
    QVERIFY(!d->scriptCheckBox->isChecked() && !d->toKLineEdit->isEnabled() && !d->toKLabel->isEnabled());
    // These three need admixture, so they open disabled for a run without it; continuing also
    // depends on the files found.
    QVERIFY(!d->mapGroupBox->isEnabled() && !d->njCheckBox->isEnabled() && !d->zCheckBox->isEnabled());
    QVERIFY(!d->zCheckBox->isChecked() && !d->njCheckBox->isChecked());
    QCOMPARE(d->projectDir, P);
    // The names consist of the data file's name and a suffix for the kind of file and the model,
    // and come from the project as it was passed in.
    QCOMPARE(QStringList({d->znoAdm, d->zadmCAR, d->zadmBYM, d->mlAdmCAR, d->mlAdmBYM, d->mlnoAdm}),
             QStringList({"d.txtCFnoAdm", "d.txtCFadmCAR", "d.txtCFadmBYM", "d.txtMDIC_admCAR",
                          "d.txtMDIC_admBYM", "d.txtMDIC_noAdm"}));
    QCOMPARE(d->windowTitle(), QString("New Run(s)"));
  }

  void opensFromALastAdmixtureRun() {
    // Present so that a missing file cannot be the reason why the continue box is disabled further
    // down; the range of K is.
    QVERIFY(writeFile(P + "/d.txtCFadmCAR", "3 x\n"));
    Run run = defaultRun();
    run.T = "with Admixture";
    run.admMod = "BYM";  // ignored: CAR is always checked
    run.multipleK = true;
    run.fromK = "4";
    run.toK = "6";
    run.trendDegree = "3";
    run.NJ = true;
    run.map = "/m/map.txt";
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    QVERIFY(d->admRadioButton->isChecked() && d->carRadioButton->isChecked());
    QVERIFY(d->scriptCheckBox->isChecked() && d->toKLineEdit->isEnabled());
    QCOMPARE(d->toKLineEdit->text(), QString("6"));
    QCOMPARE(d->trendComboBox->currentIndex(), 3);
    QVERIFY(d->mapGroupBox->isEnabled() && d->njCheckBox->isEnabled() && d->njCheckBox->isChecked());
    QVERIFY(!d->zCheckBox->isEnabled());  // one K only
    QCOMPARE(d->mapLineEdit->text(), QString("/m/map.txt"));
    // What the run would record, which takes the enabled state into account as well as the check
    // mark.
    QVERIFY(d->neighbourJoiningChosen() && !d->continueChosen());
  }

  void projectWithoutCoordinates() {
    Run run = defaultRun();
    // The value for no trend: the combo box then shows no entry.
    run.trendDegree = "-1";
    std::unique_ptr<NewRunDialog> d(open(run, project(false)));
    QVERIFY(!d->admRadioButton->isEnabled());
    QVERIFY(!d->trendComboBox->isEnabled() && !d->trendLabel->isEnabled());
    QCOMPARE(d->trendComboBox->currentIndex(), -1);
  }

  // Each step is applied in turn; after it, the listed widgets must be
  // enabled ("+name") or disabled ("-name"), checked ("*name") or not ("!name");
  // "+C"/"-C" and "+NJ"/"-NJ": what the run would record.
  void enabling_data() {
    QTest::addColumn<bool>("configuration");  // a CFadmCAR file exists
    QTest::addColumn<QStringList>("steps");   // "action: expectations"
    // Joining and continuing exclude each other, so checking one clears the other. Switching
    // admixture off disables both and leaves the mark, but then neither is recorded.
    QTest::newRow("admixture on and off keeps the choices, which then do not count")
        << true
        << QStringList({"open: -map -nj -z !z !nj",
                        "adm=1: +map +nj +z",
                        "nj=1: *nj !z +NJ",
                        "z=1: *z !nj +C",
                        "nj=1: *nj !z +NJ",
                        "adm=0: -map -nj -z *nj -NJ -C"});
    // A range of K clears the mark as well as disabling the box, and going back to one K enables
    // it without restoring the mark.
    QTest::newRow("multiple K clears and disables continuing")
        << true
        << QStringList({"adm=1: +z -toK", "z=1: *z +C", "multi=1: !z -z +toK -C", "multi=0: +z -toK !z"});
    // The files are looked for when the dialog opens. Changing the model or the range afterwards
    // enables the box even without a file; validate() deals with that case, as the continuation
    // tests show.
    QTest::newRow("no configuration file: disabled on opening, a range on and off enables it")
        << false << QStringList({"open: -z", "adm=1: +z", "reopen-adm: -z", "multi=1: -z", "multi=0: +z"});
  }
  void enabling() {
    QFETCH(bool, configuration);
    QFETCH(QStringList, steps);
    if (configuration) QVERIFY(writeFile(P + "/d.txtCFadmCAR", "3 x\n"));
    // Opened after the file is written, since the dialog looks for it at this point.
    std::unique_ptr<NewRunDialog> d(open(defaultRun(), project()));
    for (const QString &step : steps) {
      // "adm=1: +map +nj" is taken apart into the action "adm=1", its key "adm" and the
      // expectations after the colon. A step such as "open" matches no action and only checks the
      // present state.
      const QString action = step.section(':', 0, 0), key = action.section('=', 0, 0);
      const bool on = action.section('=', 1) == "1";
      const QMap<QString, QCheckBox *> boxes = {{"nj", d->njCheckBox}, {"z", d->zCheckBox}};
      // One button of the pair is checked instead of the other being unchecked, because an
      // exclusive radio button cannot be cleared by itself.
      if (key == "adm") (on ? d->admRadioButton : d->noAdmRadioButton)->setChecked(true);
      else if (key == "multi") d->scriptCheckBox->setChecked(on);
      else if (key == "nj" || key == "z") boxes[key]->setChecked(on);
      else if (key == "reopen-adm") {
        Run run = defaultRun();
        run.T = "with Admixture";
        d.reset(open(run, project()));
      }
      // Collected after the action: "reopen-adm" replaces the dialog, and pointers taken before it
      // would refer to deleted widgets.
      const QMap<QString, QWidget *> now = {{"map", d->mapGroupBox}, {"nj", d->njCheckBox},
                                            {"z", d->zCheckBox},     {"toK", d->toKLineEdit}};
      const QMap<QString, QCheckBox *> nowBoxes = {{"nj", d->njCheckBox}, {"z", d->zCheckBox}};
      for (const QString &e : step.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
        const QString name = e.mid(1);
        const QString where = step + " / " + e;
        // These two names ask the dialog what it would record and not how a widget looks, so a box
        // can be checked and still count as "-C".
        if (name == "C" || name == "NJ") {
          const bool chosen = name == "C" ? d->continueChosen() : d->neighbourJoiningChosen();
          QVERIFY2(chosen == (e[0] != '-'), qPrintable(where));
        } else if (e[0] == '+' || e[0] == '-') {
          QVERIFY2(now[name]->isEnabled() == (e[0] == '+'), qPrintable(where));
        } else {
          QVERIFY2(nowBoxes.contains(name), qPrintable(where));
          QVERIFY2(nowBoxes[name]->isChecked() == (e[0] == '*'), qPrintable(where));
        }
      }
    }
  }

  // A "No" answer goes on to the next difference and a "Yes" ends the check with the dialog still
  // open. Hence the rows with only "N" questions are accepted, and a "Y" is the last question of
  // its row.
  void continuation_data() {
    QTest::addColumn<QString>("configuration");  // CFadmCAR; "-": none
    QTest::addColumn<QString>("settings");       // MDIC_admCAR; "-": none
    QTest::addColumn<QString>("k");
    QTest::addColumn<QStringList>("questions");  // "Y|N:text", in order
    QTest::addColumn<bool>("accepted");
    // The first letter is the scripted answer and the text after the colon is what the question
    // must contain: first the earlier value, then the current one.
    const QString kq = "N:The maximal number of clusters was set to %1 in this previous run,\n"
                       "while the maximal number of clusters is set to %2 for the current run.";
    const QString mq = "N:The admixture model was set to %1 in this previous run,\nwhile it is set to CAR";
    const QString tq = "N:The trend degree was set to %1 in this previous run,\nwhile it is set to 1 for";
    QTest::newRow("same settings: nothing asked") << "3 1 2\n" << "x -1.5 1 1\n" << "3" << QStringList() << true;
    // The number before the first blank is compared as it is written, so "4" and "04" differ
    // although they are the same number.
    QTest::newRow("K compared as text") << "4 7" << "x 1 1" << "04" << QStringList({kq.arg("4", "04")}) << true;
    // Without a blank to end it, the value is cut at 8 characters: "123456789" is reported as
    // 12345678.
    QTest::newRow("configuration without blank: 8 characters")
        << "123456789" << "x 1 1" << "3" << QStringList({kq.arg("12345678", "3")}) << true;
    // The settings "x 2 0" differ in trend and model as well, but after the first Yes nothing more
    // is asked.
    QTest::newRow("Yes to the first question stops")
        << "5 1" << "x 2 0" << "3" << QStringList({"Y" + kq.mid(1).arg("5", "3")}) << false;
    // The last two fields of the settings are the trend degree and the model code, and what stands
    // before them is ignored. Code 1 is CAR; 0 is taken as BYM, and the model is asked about
    // before the trend.
    QTest::newRow("model 0 is BYM; trend 2") << "3 1" << "x y 2 0" << "3"
                                             << QStringList({mq.arg("BYM"), tq.arg("2")}) << true;
    QTest::newRow("one blank after the model code") << "3 1" << "x y 2 1 \n" << "3"
                                                    << QStringList({tq.arg("2")}) << true;
    QTest::newRow("Yes to the trend question") << "3 1" << "x 0 1" << "3"
                                               << QStringList({"Y" + tq.mid(1).arg("0")}) << false;
    // An empty file is not a missing one: the comparison takes place, and the question shows an
    // empty trend degree.
    QTest::newRow("empty settings: BYM, trend 0") << "3 1" << "" << "3"
                                                  << QStringList({mq.arg("BYM"), tq.arg("")}) << true;
    QTest::newRow("code not a number counts as BYM") << "3 1" << "x 1 ab" << "3"
                                                     << QStringList({mq.arg("BYM")}) << true;
    QTest::newRow("no configuration file") << "-" << "x 1 1" << "3" << QStringList() << false;
    QTest::newRow("no settings file") << "3 1" << "-" << "3" << QStringList() << false;
  }
  void continuation() {
    QFETCH(QString, configuration);
    QFETCH(QString, settings);
    QFETCH(QString, k);
    QFETCH(QStringList, questions);
    QFETCH(bool, accepted);
    // The other models' files do not stand in for the CAR model's.
    QVERIFY(writeFile(P + "/d.txtCFnoAdm", "3 1\n") && writeFile(P + "/d.txtMDIC_noAdm", "x 1 1\n"));
    QVERIFY(writeFile(P + "/d.txtCFadmBYM", "3 1\n") && writeFile(P + "/d.txtMDIC_admBYM", "x 1 1\n"));
    // "-" leaves the file out, while an empty string writes an empty file.
    if (configuration != "-") QVERIFY(writeFile(P + "/d.txtCFadmCAR", configuration.toUtf8()));
    if (settings != "-") QVERIFY(writeFile(P + "/d.txtMDIC_admCAR", settings.toUtf8()));
    Run run = defaultRun();
    run.T = "with Admixture";
    run.fromK = k;
    run.C = true;
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    // This holds in the row without a CAR configuration file too. With the other models' files
    // there the box opens enabled, whereas disabledContinuationIsNotCompared, with no files at
    // all, finds it disabled.
    QVERIFY(d->continueChosen());
    ScriptedSeam seam;
    // Either file missing gives this one warning, and no settings are compared.
    if (configuration == "-" || settings == "-")
      seam.expectWarning("No configuration file found for the CAR admixture model\n"
                         "You can continue previous runs for the no-admixture model or the other admixture model.\n"
                         "Please modify settings for current run.\n");
    // Cuts off the answer and the colon and keeps the text.
    for (const QString &q : questions) seam.expectQuestion(q.mid(2), q.startsWith('Y'));
    QCOMPARE(d->validate(), accepted);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    for (const QString &m : seam.messages)
      if (m.contains("Do you want")) QVERIFY(m.startsWith("You have chosen to continue from lowest DIC run.\n"));
    QCOMPARE(d->kLineEdit->text(), k);
  }

  // A check box that cannot be changed must not hold the dialog: a default
  // run that continued opens with the box checked but disabled when the
  // configuration files are gone, and a box checked under admixture stays
  // checked after switching to "Without Admixture".
  void disabledContinuationIsNotCompared() {
    ScriptedSeam seam;
    Run run = defaultRun();
    run.T = "with Admixture";
    run.fromK = "3";
    run.C = true;
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    // The mark comes from the run and the disabled state from the missing files; validate() has to
    // go by both.
    QVERIFY(d->zCheckBox->isChecked() && !d->zCheckBox->isEnabled());
    QVERIFY(d->validate());
    QVERIFY(!d->continueChosen());

    QVERIFY(writeFile(P + "/d.txtCFadmCAR", "3 1\n"));
    d.reset(open(run, project()));
    QVERIFY(d->continueChosen());
    d->noAdmRadioButton->setChecked(true);
    QVERIFY(d->zCheckBox->isChecked());
    // The settings file was not written, so with admixture chosen this would bring the warning
    // about missing files. No box is scripted, which shows that the comparison is skipped.
    QVERIFY(d->validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void admixtureNeedsItsEngine_data() {
    QTest::addColumn<QString>("engine");  // what ./fenkAdm is
    QTest::addColumn<bool>("admixture");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing") << "none" << true << false;
    QTest::newRow("not executable") << "file" << true << false;
    QTest::newRow("a directory") << "dir" << true << false;
    QTest::newRow("executable") << "exec" << true << true;
    QTest::newRow("missing, run without admixture") << "none" << false << true;
  }
  void admixtureNeedsItsEngine() {
    QFETCH(QString, engine);
    QFETCH(bool, admixture);
    QFETCH(bool, accepted);
    // A new empty directory for each row, since the usual current directory holds an executable
    // engine.
    QTemporaryDir elsewhere;
    const QString e = elsewhere.path() + "/fenkAdm";
    if (engine == "file") QVERIFY(writeFile(e, "#!/bin/sh\n"));
    // Directories normally carry the execute permission, so a check of that permission alone would
    // accept this one.
    if (engine == "dir") QVERIFY(QDir().mkpath(e));
    if (engine == "exec") QVERIFY(makeExecutable(e));
    // The engine is looked up relative to the current directory, so the change comes before
    // accept().
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    ScriptedSeam seam;
    Run run = defaultRun();
    // With a valid K the engine is the only thing left that can stop the run.
    run.fromK = "3";
    if (admixture) run.T = "with Admixture";
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    // Shown so that its visibility afterwards tells whether accept() closed it.
    d->show();
    if (!accepted)
      seam.expectWarning("The admixture engine ./fenkAdm cannot be found or is not executable in " +
                         QDir::currentPath() + ".\n");
    d->accept();
    // Restored before the checks, which leave the function when they fail, and before the
    // temporary directory is removed.
    QDir::setCurrent(work);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    QCOMPARE(d->isVisible(), !accepted);
    QCOMPARE(d->result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
  }

  void mapBrowserRemembersItsFolder() {
    ScriptedSeam seam;
    Run run = defaultRun();
    run.T = "with Admixture";
    std::unique_ptr<NewRunDialog> d(open(run, project()));
    // The file does not exist; the chosen name is taken over as text, and its folder is remembered
    // for the next browsing.
    seam.expectOpenFile(P + "/maps/a.txt");
    d->browseData();
    QCOMPARE(d->mapLineEdit->text(), P + "/maps/a.txt");
    QCOMPARE(d->mapDirectory, P + "/maps");
    // An empty name is how the file dialog reports Cancel, and it must not wipe out the map chosen
    // before.
    seam.expectOpenFile(QString());  // cancelled
    d->browseData();
    QCOMPARE(d->mapLineEdit->text(), P + "/maps/a.txt");
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN(NewRunTest)
#include "newrun_test.moc"
