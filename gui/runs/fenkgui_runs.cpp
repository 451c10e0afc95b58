// Main window: run batches (the run dialog, the engine processes, the
// registration of finished runs).
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <climits>
#include <memory>

#include "enginecommand.h"
#include "fenkgui.h"
#include "runs/newrundialog.h"
#include "runs/runbatch.h"
#include "runchoice.h"
#include "runrecord.h"
#include "uiseam.h"

namespace {

// QTextEdit::append as plain text: append() guesses rich text from the first
// line, so engine output or a path holding "<b>" or "&lt;" would be shown as
// HTML, its line breaks and blanks collapsed.
void appendPlain(QTextEdit *edit, const QString &text) {
  QScrollBar *bar = edit->verticalScrollBar();
  const bool atBottom = bar->value() >= bar->maximum();
  const QTextCursor current = edit->textCursor();
  QTextCursor end(edit->document());
  end.beginEditBlock();
  end.movePosition(QTextCursor::End);
  if (!edit->document()->isEmpty())
    end.insertBlock(current.blockFormat(), current.charFormat());
  else
    end.setCharFormat(current.charFormat());
  end.insertText(text);
  end.endEditBlock();
  if (atBottom) bar->setValue(bar->maximum());
}

}  // namespace

bool FENKGUI::askRunChoice(RunChoice *choice, qint64 *count) {
  // Counts reach the engines as arguments: a hand-edited project file must
  // not pass text where a number belongs.
  const QString countsProblem = projectCountsProblem(project);
  if (!countsProblem.isEmpty()) {
    ui::warning(this, countsProblem);
    return false;
  }
  std::unique_ptr<NewRunDialog> dialog(new NewRunDialog(nullptr, defaultRun.scOpt, project.hasGeo, defaultRun.P,
                                                        defaultRun.updatePsiParameter, defaultRun.sigma,
                                                        defaultRun.updateParameters, defaultRun.D,
                                                        project.hasSpatialCoord));
  dialog->fill(defaultRun, project);
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return false;
  *choice = dialog->choice();
  // The dialog has checked its numbers; the batch must also fit the counter.
  *count = batchRunCount(*choice);
  if (*count < 1 || *count > qint64(INT_MAX) - project.i) {
    ui::warning(this, tr("A batch of %1 runs would take the run counter of this project (now %2) past %3.")
                          .arg(*count)
                          .arg(project.i)
                          .arg(INT_MAX));
    return false;
  }
  return true;
}

void FENKGUI::run() {
  RunChoice choice;
  qint64 size = 0;
  if (!askRunChoice(&choice, &size)) return;

  clearInfoWindow();
  if (!generateVNC()) {
    infoWindow->append(tr("Cannot run project!\n"));
    return;
  }

  // Fields the dialog does not set keep their values (the upper K of an
  // earlier batch with multiple Ks).
  const QString upperK = currentRun.toK;
  currentRun = batchRunRecord(project, choice);
  if (!currentRun.multipleK) currentRun.toK = upperK;
  batch->begin(size);
  performMRun();
}

void FENKGUI::rememberRunParameters(const Run &r) {
  Run &d = defaultRun;
  d.T = r.T;
  d.admMod = r.admMod;
  d.runsPerK = r.runsPerK;
  d.K = r.K;
  d.toK = r.toK;
  d.multipleK = r.multipleK;
  d.P = r.P;
  d.map = r.map;
  d.updateParameters = r.updateParameters;
  d.updatePsiParameter = r.updatePsiParameter;
  d.D = r.D;
  d.trendDegree = r.trendDegree;
  d.hasCovariates = r.hasCovariates;
  d.sigma = r.sigma;
  d.scOpt = r.scOpt;
  d.S = r.S;
  d.B = r.B;
  d.C = r.C;
  d.NJ = r.NJ;
  d.missingOut = r.missingOut;
  d.q = r.q;
  d.fromK = r.K;
}

void FENKGUI::performMRun() {
  Run &r = currentRun;
  const qint64 batchIndex = batch->index(), batchSize = batch->size();
  if (batchSize == 1) {
    infoWindow->append(tr("Run %1:\n").arg(r.T));
  } else {
    if (batchIndex > 0) infoWindow->append(QStringLiteral("\n\n"));
    infoWindow->append(tr("Run %1 of %2 Runs %3:\n").arg(batchIndex + 1).arg(batchSize).arg(r.T));
  }
  if (r.multipleK) r.K = QString::number(r.fromK.toLongLong() + batchIndex / r.runsPerK.toLongLong());

  QString name;
  if (!takeNextRunName(project, &name)) {
    infoWindow->append(tr("Error: the run counter of this project has reached %1.\n").arg(INT_MAX));
    batch->stop();  // nothing runs: the batch just ends
    return;
  }
  r.name = name;
  // Saved at once: a run that fails, is aborted or is cut short by the end of
  // the shell never lends its name to a later run, also after the project is
  // reopened.
  projectModified = true;
  saveProject();

  setResultPaths(r, project.data);

  rememberRunParameters(r);

  RunFiles files;
  files.runDirectory = project.path + "/" + r.name;
  QDir().mkdir(files.runDirectory);
  if (r.C) files.configuration = project.path + "/" + (r.q ? project.zadmCAR : project.znoAdm);
  files.voronoi = project.path + "/" + project.c;

  const QStringList results = registrationFiles(project, r);
  batch->expectResults({results[0], results[1], results[2], results[3], results[4], results[5]});

  EngineCommand command = r.q ? fenkAdmCommand(project, r, files) : fenkCommand(project, r, files);
  QStringList lookedIn;
  if (!r.q) {
    // Started from another folder, the shell still finds the fenk beside it.
    const EngineLocation where = locateFenk(QCoreApplication::applicationDirPath());
    if (where.program.isEmpty())
      lookedIn = where.folders;  // the start fails; cleError says where it looked
    else
      command.program = where.program;
  }
  if (r.q) appendPlain(infoWindow, command.echo());
  batch->start(command, lookedIn);
}

void FENKGUI::abort() {
  const bool yes = ui::question(
      this, tr("Do you really want to abort the run(s)?\n\nPlease note that if you choose to abort runs,\n"
               "all results for the current run will be deleted\nand all the rest runs (if any) will be aborted."));
  if (!yes) return;
  // The run may have ended (and been registered) while the question was
  // open: then there is nothing left to kill or delete.
  batch->stop();
}

void FENKGUI::abortWithoutAsking() {
  ui::warning(this, tr("Runs aborted.\n All results for the current run will be deleted\n"
                       "and all the rest runs (if any) will be aborted."));
  batch->stop();
}

void FENKGUI::cleStarted() {
  infoWindow->append(tr("%1 (%2) started and is running. Please wait...\n").arg(tr("FENK"), currentRun.T));
}

void FENKGUI::cleReadStandardOutput() {
  QByteArray bytes = batch->process()->readAllStandardOutput();
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);
  appendPlain(infoWindow, QString::fromLatin1(bytes));
}

void FENKGUI::cleReadStandardError() {}

void FENKGUI::cleError(QProcess::ProcessError error) {
  const QString fenk = tr("FENK"), label = currentRun.T;
  const QStringList &fenkLookedIn = batch->fenkLookedIn();
  switch (error) {
    case QProcess::FailedToStart:
      infoWindow->append(tr("Error: Failed to start %1 (%2).\n").arg(fenk, label));
      if (fenkLookedIn.size() == 1)
        appendPlain(infoWindow, tr("The engine fenk cannot be found or is not executable in %1.\n"
                                   "Runs without admixture need it in the folder fenkgui is started from.\n")
                                    .arg(fenkLookedIn.at(0)));
      else if (fenkLookedIn.size() > 1)
        appendPlain(infoWindow, tr("The engine fenk cannot be found or is not executable in %1 or in %2.\n"
                                   "Runs without admixture need it in the folder fenkgui is started from "
                                   "or in the folder of fenkgui.\n")
                                    .arg(fenkLookedIn.at(0), fenkLookedIn.at(1)));
      // Nothing ran in it: the directory made for the run goes (only when empty).
      if (!currentRun.name.isEmpty()) QDir(project.path).rmdir(currentRun.name);
      break;
    case QProcess::Crashed:
      infoWindow->append(tr("Error: %1 (%2) aborted or crashed.\n").arg(fenk, label));
      break;
    case QProcess::Timedout:
      infoWindow->append(tr("Error: Waiting for %1 (%2) timed out.\n").arg(fenk, label));
      break;
    case QProcess::ReadError:
      infoWindow->append(tr("Error: An error occurred when attempting to read from %1 (%2).\n").arg(fenk, label));
      break;
    case QProcess::WriteError:
      infoWindow->append(tr("Error: An error occurred when attempting to write to %1 (%2).\n").arg(fenk, label));
      break;
    default:
      infoWindow->append(tr("Error: An unknown error occurred.\n"));
      break;
  }
}

void FENKGUI::cleStateChanged(QProcess::ProcessState newState) {
  batch->recordState(newState);
  updateMenus();
}

void FENKGUI::cleFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  const QString fenk = tr("FENK"), label = currentRun.T;
  infoWindow->append(tr("%1 (%2) Exit Code: %3, %4 (%5) Exit Status: %6.\n")
                         .arg(fenk, label)
                         .arg(exitCode)
                         .arg(fenk, label)
                         .arg(int(exitStatus)));
  batch->advance();
  if (batch->takeAborted()) {
    // The process has ended: its files can go now.
    removeRunDir(project.path + "/" + currentRun.name);
  } else if (exitStatus == QProcess::CrashExit) {
    infoWindow->append(tr("%1 was not registered: the engine was ended by a signal.\n").arg(currentRun.name));
  } else if (exitCode != 0) {
    infoWindow->append(
        tr("%1 was not registered: the engine ended with exit code %2.\n").arg(currentRun.name).arg(exitCode));
  } else {
    const QString missing = batch->missingResult();
    if (missing.isEmpty())
      addMRunToProject();
    else
      infoWindow->append(tr("%1 was not registered: %2 is missing.\n").arg(currentRun.name, missing));
  }
  if (batch->hasNext()) performMRun();
}

void FENKGUI::addMRunToProject() {
  readCriteria(project, currentRun);
  project.runs.append(currentRun);
  if (projectRunsItem) addRunToProjectTree(project.runs.last());
  projectModified = true;
  saveProject();
  addRunToSummaryTable();
  updateMenus();
}
