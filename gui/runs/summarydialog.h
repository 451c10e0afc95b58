// The summary dialog of the project's runs. For now a shell that holds the
// buttons and signals the main window connects; the runs subsystem fills it.
#ifndef FENK_SUMMARYDIALOG_H
#define FENK_SUMMARYDIALOG_H

#include <QDialog>
#include <QString>

class QPushButton;

class SummaryDialog : public QDialog {
  Q_OBJECT
public:
  SummaryDialog(QWidget *parent, QString newDataPath, QString nIndividuals, QString extraRows,
                QString extraCols, QString outputCode, bool drawChart);
  ~SummaryDialog() override;

  void clear();

  QPushButton *exportClumppPushButton;
  QPushButton *plotDICPushButton;
  QPushButton *plotCORPushButton;
  QPushButton *exportTextPushButton;
  QPushButton *runPredictionPushButton;
  QString popfilePath;  // where the CLUMPP popfile dialog starts

signals:
  void finished();

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QString predictDataPath, predictN, predictR, predictC, predictCode;
  bool predictPlot;
};

#endif
