// Main window: the genotype import from a VCF or BCF file, run as the child
// process fenkimport (importrun.h).
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextEdit>

#include "VcfImport.h"
#include "fenkgui.h"
#include "newprojectdialog.h"
#include "runs/clumppexport.h"
#include "tools/importdialog.h"
#include "tools/importrun.h"
#include "tools/tooltask.h"
#include "uiseam.h"

using fenk::DataLayout;

void FENKGUI::importGenotypes() {
  if (toolTask->running()) return;
  std::unique_ptr<ImportDialog> dialog(new ImportDialog(nullptr));
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return;

  const fenktools::ImportOptions options = dialog->options();
  const QString output = dialog->ofLineEdit->text();
  const QStringList outputs = importOutputs(output);
  // The open project's data or charts are not replaced under it.
  const clumpp::OwnedFiles owned = ownedFiles(project, projectFile, currentRun);
  for (const QString &target : outputs)
    if (!clumpp::ownedBy(owned, target).isEmpty()) {
      ui::warning(this, tr("Cannot write %1! It is a file of the open project.").arg(target));
      return;
    }
  QString problem;
  const QStringList arguments = importArguments(options, &problem);
  if (arguments.isEmpty()) {
    ui::warning(this, problem);
    return;
  }

  infoWindow->append(tr("Importing genotypes from %1 into %2...").arg(dialog->vfLineEdit->text(), output));
  const QString program = importProgram();
  // What a killed import leaves: its temporaries, and outputs renamed into
  // place before the kill.
  const std::vector<FileMark> before = markFiles(outputs);
  auto leftovers = [name = QFileInfo(program).fileName(), before](qint64 pid) {
    removeImportLeftovers(name, pid, before);
  };
  auto done = [this, options, output, program](const ToolTask::ProcessEnd &end) {
    const QString err = QString::fromLocal8Bit(end.err).trimmed();
    if (end.kind == ToolTask::ProcessEnd::FailedToStart) {
      ui::warning(this, tr("Cannot start the import program %1:\n%2").arg(program, end.error));
      return;
    }
    if (end.kind == ToolTask::ProcessEnd::Crashed) {
      if (end.cancelled) {
        infoWindow->append(tr("The import was cancelled; nothing was written.\n"));
        statusBar()->showMessage(tr("Import cancelled"), 5000);
        return;
      }
      ui::warning(this, tr("The import program %1 was stopped before it finished; nothing was written.\n"
                           "A file too large for the memory makes the system stop it: filter it first "
                           "(bcftools view).")
                                .arg(program) +
                            (err.isEmpty() ? QString() : "\n\n" + err));
      return;
    }
    if (end.exitCode != 0) {
      // fenkimport's own refusal.
      ui::warning(this, err.isEmpty() ? tr("The import program %1 ended with status %2.").arg(program).arg(end.exitCode)
                                      : err);
      return;
    }
    // Finished before a Cancel could stop it: the files are whole.
    const QString summary = QString::fromLocal8Bit(end.out);
    infoWindow->append(summary);
    // A window still showing an earlier file of the same name is stale.
    closeData(output);
    fenktools::ImportResult result;
    if (!readImportSummary(summary, result)) return;  // no counts to fill the form with
    const DataLayout layout = fenktools::ImportedLayout(options, result);
    // Asked once the task has ended: the tools are free again and the
    // status bar no longer speaks of the import.
    QMetaObject::invokeMethod(
        this, [this, output, layout] { offerProject(output, layout); }, Qt::QueuedConnection);
  };
  toolTask->startProcess(tr("Importing genotypes..."), program, arguments, std::move(done), std::move(leftovers));
}

void FENKGUI::offerProject(const QString &dataFile, const DataLayout &layout) {
  // While an engine runs no project can be created.
  if (!newProjectAct->isEnabled()) return;
  if (!ui::question(this, tr("Start a new project from %1?\n\n"
                             "The New Project form opens filled in from the import; "
                             "only the project's name is left to give.")
                              .arg(QFileInfo(dataFile).fileName())))
    return;
  auto *form = new NewProjectDialog;
  form->prefill(dataFile, layout);
  createProject(form);
}
