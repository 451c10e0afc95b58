// Main window: the locus resampling tool.
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QRadioButton>
#include <QTextEdit>
#include <memory>
#include <new>

#include "EngineExit.h"
#include "LocusResampling.h"
#include "OutOfMemory.h"
#include "RNGUtilities.h"
#include "ToolPaths.h"
#include "dialoghelpers.h"
#include "fenkgui.h"
#include "tools/resampledialog.h"
#include "tools/tooltask.h"
#include "uiseam.h"

using fenk::AllocRNG;
using fenk::EngineExit;
using fenk::FreeRNG;

// Chooses the loci to keep here, then has the worker copy the data file with just those loci. The
// choice is made first so that a bad one is refused before the output is touched. The lambdas take
// values and shared pointers, since the dialog and the locals are gone once this method returns.
void FENKGUI::resample() {
  if (toolTask->running()) return;  // one tool at a time
  std::unique_ptr<ResampleDialog> dialog(new ResampleDialog(nullptr));
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return;

  const QString input = dialog->dfLineEdit->text();
  const QString output = dialog->rfLineEdit->text();
  const std::string inputPath = input.toLocal8Bit().toStdString();
  const std::string outputPath = output.toLocal8Bit().toStdString();
  // Refused before anything is opened: writing would destroy the input.
  if (fenktools::SameFile(inputPath, outputPath)) {
    ui::warning(this, tr("The output resampled file %1 is the input data file itself.\n"
                         "Please choose another output file.")
                          .arg(output));
    return;
  }

  const qint64 N = fieldNumber(dialog->nLineEdit), D = fieldNumber(dialog->dLineEdit),
               A = fieldNumber(dialog->aLineEdit), L = fieldNumber(dialog->lLineEdit),
               R = fieldNumber(dialog->rLineEdit), C = fieldNumber(dialog->cLineEdit);
  // Random stands unless one of the four other buttons is checked, so it needs no test of its own.
  fenktools::LocusMethod method = fenktools::LocusMethod::Random;
  if (dialog->fRadioButton->isChecked()) method = fenktools::LocusMethod::First;
  else if (dialog->mRadioButton->isChecked()) method = fenktools::LocusMethod::Middle;
  else if (dialog->lRadioButton->isChecked()) method = fenktools::LocusMethod::Last;
  else if (dialog->sRadioButton->isChecked()) method = fenktools::LocusMethod::Chosen;
  // With Chosen the loci come from the dialog's list, so the count field is not read and 0 is
  // passed on.
  const qint64 S = method == fenktools::LocusMethod::Chosen ? 0 : fieldNumber(dialog->sLineEdit);
  std::vector<long long> items;  // the chosen loci, filled below where a lack of memory is caught

  fenktools::ResampleLayout layout;
  layout.headerRows = R;
  // One row for each allele copy, dummies included, computed in 64 bits: 100 individuals and 5
  // dummies of ploidy 2 make 210 data rows. The extra rows at the top are counted apart, in
  // headerRows.
  layout.dataRows = (N + D) * A;
  layout.extraColumns = C;
  layout.coordinates = dialog->containSI->isChecked();
  layout.loci = L;

  // The loci are chosen here (the dialog's list, the generator's seed); the
  // copy, one pass over the whole data file, is made on the worker.
  QString failure;
  // Filled here and only read by the worker afterwards, so the two never use it at the same time.
  auto kept = std::make_shared<std::vector<long long>>();
  {
    // The block limits the wait cursor to the choice itself; it is gone again before the warning
    // below can open.
    WaitCursor wait;
    try {
      if (method == fenktools::LocusMethod::Chosen) items = dialog->selectedLoci();
      std::string error;
      bool chosen;
      if (method == fenktools::LocusMethod::Random) {
        // A generator of its own for each use; the main window's is not drawn on.
        gsl_rng *local = nullptr;
        // A failed allocation arrives as EngineExit and is caught below, so it ends in a warning
        // like the other failures. The generator is freed as soon as the choice is made, as the
        // copy draws no random numbers.
        AllocRNG(local, gsl_rng_ranlxs2);
        chosen = fenktools::ChooseLoci(method, L, S, items, local, *kept, error);
        FreeRNG(local);
      } else {
        // First, Middle, Last and Chosen involve no chance, so they get a null generator.
        chosen = fenktools::ChooseLoci(method, L, S, items, nullptr, *kept, error);
      }
      // A refused choice, a failed generator and a lack of memory all end up in this one string,
      // and a single warning after the block reports them.
      if (!chosen) failure = QString::fromLocal8Bit(error.c_str());
    } catch (const EngineExit &) {
      failure = tr("Cannot allocate the random number generator.");
    } catch (const std::bad_alloc &) {
      failure = QString::fromUtf8(fenktools::kOutOfMemory);
    }
  }
  if (!failure.isEmpty()) {
    ui::warning(this, tr("Cannot choose the loci to keep:\n%1").arg(failure));
    return;
  }

  const bool show = dialog->showResult->isChecked();
  auto copied = std::make_shared<fenktools::CopyResult>();
  // Kept apart from copied: if the copy throws, copied is never assigned and its status says
  // nothing about the run. That is why done tests this flag before it looks at the status.
  auto noMemory = std::make_shared<bool>(false);
  auto work = [copied, noMemory, inputPath, outputPath, layout, kept](const std::atomic<bool> &cancelled) {
    try {
      *copied = fenktools::ResampleLoci(inputPath, outputPath, layout, *kept, &cancelled);
    } catch (const std::bad_alloc &) {
      *noMemory = true;
    }
  };
  auto done = [this, copied, noMemory, input, output, show] {
    if (*noMemory) {  // as when the choice itself ran out of memory
      ui::warning(this, tr("Cannot choose the loci to keep:\n%1").arg(QString::fromUtf8(fenktools::kOutOfMemory)));
      return;
    }
    const QString detail = QString::fromLocal8Bit(copied->message.c_str());
    // Only Ok leads on to the windows below; each other status returns first, so a window on an
    // earlier result is not closed for a run that gave no new one.
    switch (copied->status) {
      case fenktools::CopyStatus::Ok:
        break;
      case fenktools::CopyStatus::Cancelled:
        infoWindow->append(tr("Resampling the loci was cancelled; nothing was written.\n"));
        return;
      case fenktools::CopyStatus::InputOpen:
        ui::warning(this, tr("Cannot open the data file %1!").arg(input));
        return;
      case fenktools::CopyStatus::SameFile:
        ui::warning(this, tr("Cannot open the result file %1!").arg(output));
        return;
      case fenktools::CopyStatus::OutputOpen:  // the file and the system's reason
        ui::warning(this, tr("Cannot open the result file %1!").arg(output) + "\n\n" + detail);
        return;
      case fenktools::CopyStatus::Format:
        ui::warning(this, tr("The data file %1 does not match the layout given; nothing was written.\n\n%2")
                              .arg(input, detail));
        return;
      case fenktools::CopyStatus::Write:
        ui::warning(this, tr("Cannot write the result file %1!").arg(output) + "\n\n" + detail);
        return;
    }

    // A window still showing an earlier result of the same name is stale.
    closeData(output);
    // The zeros and false values describe no layout to loadData; the file is opened for viewing
    // and the open project is not involved here.
    if (show) {
      loadData(output, 0, 0, false, false, 0, 0, false);
      workspace->tileSubWindows();
    }
  };
  toolTask->start(tr("Resampling loci..."), std::move(work), std::move(done));
}
