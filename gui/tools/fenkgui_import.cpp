// Main window: the genotype import from a VCF or BCF file.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <memory>

#include "ThreadBudget.h"
#include "VcfImport.h"
#include "fenkgui.h"
#include "newprojectdialog.h"
#include "runs/clumppexport.h"
#include "tools/importdialog.h"
#include "tools/tooltask.h"
#include "uiseam.h"

using fenk::DataLayout;
using fenk::ThreadBudget;

void FENKGUI::importGenotypes() {
  if (toolTask->running()) return;
  std::unique_ptr<ImportDialog> dialog(new ImportDialog(nullptr));
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return;

  fenktools::ImportOptions options = dialog->options();
  // htslib's decompression threads: the cores the process may run on.
  options.threads = ThreadBudget::FromAffinity().Extra() + 1;
  const QString output = dialog->ofLineEdit->text();
  // The open project's data or charts are not replaced under it.
  const clumpp::OwnedFiles owned = ownedFiles(project, projectFile, currentRun);
  for (const QString &target : {output, QFile::decodeName(fenktools::LociPath(options.outPath).c_str())})
    if (!clumpp::ownedBy(owned, target).isEmpty()) {
      ui::warning(this, tr("Cannot write %1! It is a file of the open project.").arg(target));
      return;
    }

  infoWindow->append(tr("Importing genotypes from %1 into %2...").arg(dialog->vfLineEdit->text(), output));
  auto result = std::make_shared<fenktools::ImportResult>();
  toolTask->start(tr("Importing genotypes..."), [options, result] { *result = fenktools::ImportVcf(options); },
                  [this, options, result, output] {
                    if (!result->ok) {
                      // The command line's own message.
                      ui::warning(this, QString::fromLocal8Bit(result->message.c_str()));
                      return;
                    }
                    infoWindow->append(
                        QString::fromLocal8Bit(fenktools::ImportSummary(options, *result).c_str()));
                    // A window still showing an earlier file of the same name is stale.
                    closeData(output);
                    const DataLayout layout = fenktools::ImportedLayout(options, *result);
                    // Asked once the task has ended: the tools are free again and the
                    // status bar no longer speaks of the import.
                    QMetaObject::invokeMethod(
                        this, [this, output, layout] { offerProject(output, layout); }, Qt::QueuedConnection);
                  });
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
