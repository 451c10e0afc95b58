#include "summarydialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

SummaryDialog::SummaryDialog(QWidget *parent, QString newDataPath, QString nIndividuals,
                             QString extraRows, QString extraCols, QString outputCode,
                             bool drawChart)
    : QDialog(parent),
      predictDataPath(newDataPath),
      predictN(nIndividuals),
      predictR(extraRows),
      predictC(extraCols),
      predictCode(outputCode),
      predictPlot(drawChart) {
  setWindowTitle(tr("Summary"));
  exportClumppPushButton = new QPushButton(tr("Export to CLUMPP"));
  plotDICPushButton = new QPushButton(tr("Plot DIC"));
  plotCORPushButton = new QPushButton(tr("Plot Correlation"));
  exportTextPushButton = new QPushButton(tr("Export Table to Text File"));
  runPredictionPushButton = new QPushButton(tr("Run Prediction"));
  auto *closeButton = new QPushButton(tr("Close"));
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {plotDICPushButton, plotCORPushButton, exportTextPushButton,
                         exportClumppPushButton, runPredictionPushButton, closeButton})
    buttons->addWidget(b);
  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addLayout(buttons);
}

SummaryDialog::~SummaryDialog() = default;

void SummaryDialog::clear() {}

void SummaryDialog::closeEvent(QCloseEvent *event) {
  event->accept();
  emit finished();
}

void SummaryDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape)
    close();
  else
    QDialog::keyPressEvent(event);
}
