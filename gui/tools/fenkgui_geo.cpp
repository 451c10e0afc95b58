// Main window: the geographic distance tool.
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QRadioButton>
#include <QTextEdit>
#include <memory>
#include <new>

#include "GeoDistances.h"
#include "OutOfMemory.h"
#include "RegularFile.h"
#include "ToolPaths.h"
#include "dialoghelpers.h"
#include "fenkgui.h"
#include "tools/geodialog.h"
#include "tools/tooltask.h"
#include "uiseam.h"

using fenk::ThreadBudget;

// Works in three stages: the form and the checks that need no reading come first, then work reads
// the coordinates and writes the distances on the worker, and done reports the outcome and opens
// the result. Only done touches windows after the task has started; work must stay clear of them.
void FENKGUI::computeGeo() {
  if (toolTask->running()) return;  // one tool at a time
  std::unique_ptr<GeoDialog> dialog(new GeoDialog(nullptr));
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return;

  const QString input = dialog->sfLineEdit->text();
  const QString output = dialog->rfLineEdit->text();
  // The tools core takes byte strings in the local encoding; the QString forms are kept for the
  // messages and for the data window.
  const std::string inputPath = input.toLocal8Bit().toStdString();
  const std::string outputPath = output.toLocal8Bit().toStdString();
  // Refused before anything is opened: writing would destroy the input.
  if (fenktools::SameFile(inputPath, outputPath)) {
    ui::warning(this, tr("The result file %1 is the spatial information file itself.\n"
                         "Please choose another result file.")
                          .arg(output));
    return;
  }
  // A plain open of a FIFO would wait for a writer forever.
  if (!fenkio::IsRegularFile(inputPath)) {
    ui::warning(this, tr("Cannot open the spatial information file %1!").arg(input));
    return;
  }

  fenktools::GeoLayout layout;
  layout.individuals = fieldNumber(dialog->nLineEdit);
  layout.ploidy = fieldNumber(dialog->aLineEdit);
  layout.extraRows = fieldNumber(dialog->rLineEdit);
  layout.extraColumns = fieldNumber(dialog->cLineEdit);
  layout.oneLine = dialog->specialCheckBox->isChecked();
  // The kind goes to the reader as well as to the writer, because the order and the form of the
  // coordinates depend on it: great circle input is longitude, then latitude, in degrees.minutes.
  const fenktools::DistanceKind kind = dialog->gcRadioButton->isChecked() ? fenktools::DistanceKind::GreatCircle
                                                                          : fenktools::DistanceKind::Euclidean;

  infoWindow->append(tr("Computing pairwise geographic distances from data... "));
  // Read now, because the dialog is destroyed when this method returns; the lambdas hold copies of
  // its values, never a pointer to it.
  const bool show = dialog->showResult->isChecked();
  // Read and written on the worker: 20,000 individuals are 4 x 10^8 distances.
  auto result = std::make_shared<fenktools::GeoResult>();
  // work fills result and done reads it; the shared pointer keeps it alive after this method has
  // returned. The points belong to work alone and are freed when it ends.
  auto work = [result, inputPath, outputPath, layout, kind](const std::atomic<bool> &cancelled) {
    std::vector<fenktools::GeoPoint> points;
    // Running out of memory in either step becomes a Write status, so done needs no path of its
    // own for it. The user then sees the message about the result file, with the memory text below
    // it, even when it was the reading that ran out.
    try {
      *result = fenktools::ReadGeoCoordinates(inputPath, layout, kind, points);
      // Writing starts only if the reading succeeded; otherwise the reader's status and message
      // stay in result for done to report.
      if (*result)
        *result = fenktools::WriteDistanceFile(points, kind, outputPath, inputPath, ThreadBudget::FromAffinity(),
                                               &cancelled);
    } catch (const std::bad_alloc &) {
      *result = {fenktools::GeoStatus::Write, fenktools::kOutOfMemory};
    }
  };
  auto done = [this, result, input, output, show] {
    const QString detail = QString::fromLocal8Bit(result->message.c_str());
    // Only Ok goes on past this switch. Each other status returns, so a window that shows an
    // earlier result stays open when the task fails or is cancelled.
    switch (result->status) {
      case fenktools::GeoStatus::Ok:
        break;
      case fenktools::GeoStatus::Cancelled:
        infoWindow->append(tr("cancelled; nothing was written.\n"));
        return;
      case fenktools::GeoStatus::InputOpen:
        ui::warning(this, tr("Cannot open the spatial information file %1!").arg(input));
        return;
      case fenktools::GeoStatus::Format:
        ui::warning(this, tr("Input file %1 format incorrect. Columns should be separated by spaces or tabs")
                                  .arg(input) +
                              "\n\n" + detail);
        return;
      case fenktools::GeoStatus::Latitude:
        ui::warning(this, tr("Input file %1 holds a latitude beyond 90 degrees. Great circle distances read\n"
                             "the longitude first, then the latitude, both as degrees.minutes.")
                                  .arg(input) +
                              "\n\n" + detail);
        return;
      case fenktools::GeoStatus::SameFile:
        ui::warning(this, tr("Cannot open the result file %1!").arg(output));
        return;
      case fenktools::GeoStatus::OutputOpen:  // the file and the system's reason
        ui::warning(this, tr("Cannot open the result file %1!").arg(output) + "\n\n" + detail);
        return;
      case fenktools::GeoStatus::Write:
        ui::warning(this, tr("Cannot write the result file %1!").arg(output) + "\n\n" + detail);
        return;
    }
    infoWindow->append(tr("done !\n"));

    // A window still showing an earlier result of the same name is stale.
    closeData(output);
    if (show) {
      loadData(output, 0, 0, false, false, 0, 0, false);
      workspace->tileSubWindows();
    }
  };
  toolTask->start(tr("Computing pairwise geographic distances..."), std::move(work), std::move(done));
}
