// Main window: the coordinates generator. The computing is in the tools core
// (CoordinatesGenerator); this slot runs the form, reads the regions and draws
// the coordinates, hands the writing to the tools' worker, then reports and
// shows.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QTextEdit>
#include <memory>

#include "CoordinatesGenerator.h"
#include "dialoghelpers.h"
#include "fenkgui.h"
#include "generatedialog.h"
#include "tooltask.h"
#include "uiseam.h"

namespace {
std::string localPath(const QString &path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void FENKGUI::generate() {
  if (toolTask->running()) return;  // one tool at a time
  std::unique_ptr<GenerateDialog> dialog(new GenerateDialog);
  if (UiSeam::current().exec(dialog.get()) != QDialog::Accepted) return;

  WaitCursor wait;
  auto refuse = [this](const QString &text) { ui::warning(this, text); };

  const QString sf = dialog->sfLineEdit->text(), gf = dialog->gfLineEdit->text(),
                rf = dialog->rfLineEdit->text(), chart = dialog->chartPath();
  // Checked again here: the files may have been moved or linked since OK.
  const QString overwrite = dialog->overwriteProblem();
  if (!overwrite.isEmpty()) return refuse(overwrite);

  const qint64 N = fieldNumber(dialog->nLineEdit), D = fieldNumber(dialog->dLineEdit);
  std::vector<fenktools::SpatialRegion> regions;
  switch (fenktools::ReadSpatialInfo(localPath(sf), N + D, regions)) {
    case fenktools::SpatialInfoStatus::Ok:
      break;
    case fenktools::SpatialInfoStatus::CannotOpen:
      return refuse(tr("Cannot open the spatial information file %1!").arg(sf));
    case fenktools::SpatialInfoStatus::BadRecord:
      return refuse(tr("Error in the spatial information file %1!").arg(sf));
    case fenktools::SpatialInfoStatus::CountsDiffer:
      return refuse(tr("Total number of individuals specified in the spatial information file\n"
                       "DOES NOT match that specified in the genetic information file!"));
  }

  std::vector<double> x, y;
  fenktools::DrawCoordinates(regions, rng, x, y);

  fenktools::GeneticLayout layout;
  layout.ploidy = fieldNumber(dialog->aLineEdit);
  layout.loci = fieldNumber(dialog->lLineEdit);
  layout.headerRows = fieldNumber(dialog->rLineEdit);
  layout.extraColumns = fieldNumber(dialog->cLineEdit);
  const bool showData = dialog->showResult->isChecked(), showChart = dialog->showCoords->isChecked();
  wait.release();

  // The result file and its chart as one set: a chart that cannot be
  // written keeps the earlier result file too, so the two always match.
  // Written on the worker: the genetic file may hold millions of values.
  auto written = std::make_shared<fenktools::CoordinatesFiles>();
  const std::string geneticFile = localPath(gf), resultFile = localPath(rf), chartFile = localPath(chart);
  auto work = [written, geneticFile, resultFile, chartFile, layout, x = std::move(x),
               y = std::move(y)](const std::atomic<bool> &cancelled) {
    *written = fenktools::WriteCoordinatesFiles(geneticFile, resultFile, chartFile, layout, x, y, &cancelled);
  };
  auto done = [this, written, gf, rf, chart, showData, showChart] {
    auto refuse = [this](const QString &text) { ui::warning(this, text); };
    const QString detail = QString::fromLocal8Bit(written->data.message.c_str());
    switch (written->data.status) {
      case fenktools::CopyStatus::Ok:
        break;
      case fenktools::CopyStatus::Cancelled:
        infoWindow->append(tr("The spatial coordinates were cancelled; nothing was written.\n"));
        return;
      case fenktools::CopyStatus::InputOpen:
        return refuse(tr("Cannot open the genetic information file %1!").arg(gf));
      case fenktools::CopyStatus::OutputOpen:
        return refuse(tr("Cannot open the result file %1!").arg(rf) + "\n" + detail);
      default:
        return refuse(tr("The result file %1 was not written:\n%2").arg(rf, detail));
    }
    if (!written->chartDrawn) {
      const QString why = QString::fromLocal8Bit(written->chartMessage.c_str());
      infoWindow->append(tr("The coordinates chart was not drawn: %1").arg(why));
      if (written->dataWritten) {  // the earlier result could not be put back
        closeData(rf);
        return refuse(tr("Cannot draw the coordinates chart %1!\n%2").arg(chart, why));
      }
      return refuse(tr("Cannot draw the coordinates chart %1!\n%2").arg(chart, why) + "\n" +
                    tr("The result file %1 was not written either.").arg(rf));
    }

    // Windows of an earlier run show the old files: replace them.
    closeData(rf);
    closeGraph(chart);

    if (showData) loadData(rf, 0, 0, false, false, 0, 0, false);
    if (showChart) loadGraph(chart);
    if (showData || showChart) workspace->tileSubWindows();
  };
  toolTask->start(tr("Writing the spatial coordinates and their chart..."), std::move(work), std::move(done));
}
