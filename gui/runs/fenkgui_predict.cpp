// Main window: prediction for new data from registered runs, with the
// options the summary dialog kept from its prediction options dialog.
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QTextEdit>

#include "dialoghelpers.h"
#include "fenkgui.h"
#include "prediction.h"
#include "predictoptiondialog.h"
#include "summarydialog.h"
#include "texttable.h"
#include "uiseam.h"

using fenk::DBL_VCTR_2D;
using fenk::LEVEL_SETS;


// Predicts new data from the runs listed in the summary dialog, using the options kept there. Each
// check depends on those before it: the numbers are parsed before the file's shape is compared
// with them, and the shape is confirmed before its column count is used. The levels and the design
// matrix are then loaded once and shared by all the listed runs. A return of false means that no
// run was tried; true means that the loop was gone through, even if every run failed in it.
bool FENKGUI::predictRuns() {
  SummaryDialog *d = summaryDialog;
  const QString code = d->predictCode;
  ui::information(this, tr(" PredictRuns - %1").arg(code));
  // The code becomes part of file names inside the run directories.
  if (!predictionCodeAcceptable(code)) {
    ui::warning(this, tr("The code for the output names cannot contain \"/\" or \"\\\". "
                         "Please change the prediction parameters."));
    return false;
  }
  const QString dataPath = d->predictDataPath;
  if (dataPath.isEmpty() || !QFileInfo(dataPath).isFile()) {
    ui::warning(this, tr("The specified data file does not exist. Please change the prediction parameters."));
    return false;
  }
  bool okN = false, okR = false, okC = false;
  // An empty or non-numeric field clears its flag and is refused like a bad number. Zero extra
  // rows or columns are valid, zero individuals are not.
  const int n = d->predictN.toInt(&okN), r = d->predictR.toInt(&okR), c = d->predictC.toInt(&okC);
  if (!okN || !okR || !okC || n < 1 || r < 0 || c < 0) {
    ui::warning(this, tr("The numbers of individuals, extra rows and extra columns of the new data are not "
                         "valid. Please change the prediction parameters."));
    return false;
  }
  // The file may have changed since the options were accepted: its shape is
  // counted again, and the columns come from this count.
  QList<int> counts;
  columnCountsPerRow(counts, dataPath, tr("Cannot verify data file %1!"), this);
  // The sum is taken in 64 bits because two large ints could overflow. With r = 1 and n = 3 the
  // file needs 4 rows; rows 2 and 3 must be as wide as row 1, while row 0, an extra row, may have
  // any width. A count list left empty fails here too, as n is at least 1.
  bool sameShape = qint64(counts.size()) == qint64(r) + n;
  for (int i = r + 1; sameShape && i < counts.size(); ++i) sameShape = counts.at(i) == counts.at(r);
  if (!sameShape) {
    ui::warning(this, tr("The new data file %1 no longer has %2 extra rows followed by %3 rows of individuals "
                         "with equal numbers of columns. Please change the prediction parameters.")
                          .arg(dataPath)
                          .arg(r)
                          .arg(n));
    return false;
  }
  // The index exists only because the shape check passed: there are r + n rows and n is at least
  // 1.
  const int columns = counts.at(r);
  d->predictDataColumns = QString::number(columns);
  // Coordinates take two columns. With 2 qualitative and 1 quantitative variables and coordinates
  // this gives 5, so a file with 1 extra column must have 6.
  const int projectColumns = project.nQualVar.toInt() + project.nQuantVar.toInt() +
                             (project.hasSpatialCoord ? 2 : 0);
  if (columns != c + projectColumns) {
    ui::warning(this, tr("Error: There are %1 columns in the new data file: \n%2 extra columns, \n%3 columns for "
                         "qualitative, quantitative and spatial variables.\n\nBut there are %4 variables in this "
                         "project. Please check your new data file and the prediction parameters.")
                          .arg(columns)
                          .arg(d->predictC)
                          .arg(columns - c)
                          .arg(projectColumns));
    return false;
  }
  if (d->predictListWidget->count() == 0) {
    ui::warning(this, tr("No run selected for prediction"));
    return false;
  }
  if (predictionCodes.count(code) > 0)
    ui::warning(this, tr("The code \"%1\" was used before: the chosen runs' outputs of this code are replaced; "
                         "the other runs keep theirs.")
                          .arg(code));

  // Released by hand before each message box below, so that none opens under the wait cursor.
  WaitCursor wait;  // the reading and the draws may take a while
  LEVEL_SETS levels;
  QString reason;
  if (!loadPredictionLevels(project, levels, reason)) {
    wait.release();
    infoWindow->append(reason);
    ui::information(this, tr("Error while loading info. Have you changed the main datafile since the project "
                             "creation ? If yes, the project parameters may be obsolete. Please try to create a "
                             "new project or use the same data as before."));
    return false;
  }
  DBL_VCTR_2D design;
  if (!loadPredictionDesign(project, levels, dataPath, n, r, c, design, reason)) {
    wait.release();
    infoWindow->append(reason);
    ui::information(this, tr("Problem while loading data. Please verify prediction parameters (name of file, "
                             "format)"));
    return false;
  }

  QStringList failed;
  int succeeded = 0;
  // A run that fails is noted and the loop goes on, so one bad run does not cost the others their
  // predictions.
  for (int i = 0; i < d->predictListWidget->count(); ++i) {
    const QString name = d->predictListWidget->item(i)->text();
    const Run *run = nullptr;
    for (const Run &candidate : project.runs)
      if (candidate.name == name) {
        run = &candidate;
        break;
      }
    // The null test must come first, since the covariate flag is read through the pointer. Both
    // cases count as failures and are named in the closing message.
    if (!run || !run->hasCovariates) {
      infoWindow->append(run ? tr("%1 does not use any covariate -> No Prediction").arg(name)
                             : tr("%1 is not a run of this project -> No Prediction").arg(name));
      failed << name;
      continue;
    }
    if (predictRun(project, *run, design, code, d->predictPlot, rng, reason)) {
      ++succeeded;
    } else {
      infoWindow->append(tr("%1: %2").arg(name, reason));
      failed << name;
    }
  }

  wait.release();
  // A code names outputs only once one run has some.
  if (succeeded > 0) {
    const QString source = tr("Predicted (%1)").arg(code);
    // Codes differing only in case get entries of their own, and a repeated code adds none. The
    // entry's data is the file name suffix that the CLUMPP export appends to the project's data
    // name: code "new" gives "PPM_new.txt".
    if (d->assignmentComboBox->findText(source, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
      d->assignmentComboBox->addItem(source, QStringLiteral("PPM_%1.txt").arg(code));
    // The insertion reports whether the code was new, so repeating a known code does not save the
    // project again.
    if (predictionCodes.insert(code).second) {
      projectModified = true;
      saveProject();
    }
  }
  populateCandidateRuns();
  populateProjectTreeWidget();

  // The list was checked not to be empty, so no failures means that at least one run was
  // predicted.
  if (failed.isEmpty())
    ui::information(this, tr(" Success! "));
  else
    ui::information(this, tr("Sorry, prediction failed for runs %1").arg(failed.join(QStringLiteral(", "))));
  return true;
}
