// The summary dialog of the project's runs: the range and filter lists, the
// averages, the table of runs, the CLUMPP export group and the prediction
// group. The main window fills it (table, lists) and keeps it in step with
// the project's runs; the dialog itself only moves runs between its lists,
// keeps the last accepted prediction options and browses for the popfile.
//
// The main window creates one instance and keeps it hidden between uses;
// the connections from its lists to the main window are made when a project
// is loaded and removed again by clear() when it is closed.
#ifndef FENK_SUMMARYDIALOG_H
#define FENK_SUMMARYDIALOG_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SummaryTable;

class SummaryDialog : public QDialog {
  Q_OBJECT
public:
  // The six prediction values start the dialog's memory of the prediction
  // options (the main window passes empty texts and plotting on).
  SummaryDialog(QWidget *parent, QString predictDataPath, QString predictN, QString predictR,
                QString predictC, QString predictCode, bool predictPlot);
  ~SummaryDialog() override;

  // Undoes what the main window set up for a project: removes the
  // connections from the lists and the table and empties the lists. The
  // filter items, the table rows, the averages, the popfile and the
  // prediction options stay.
  void clear();

  SummaryTable *summaryTable;
  QComboBox *fromRunComboBox;  // item i stands for run i of the project
  QComboBox *toRunComboBox;
  QPushButton *plotDICPushButton;
  QPushButton *plotCORPushButton;
  QPushButton *exportTextPushButton;
  QPushButton *browsePushButton;
  QPushButton *exportClumppPushButton;
  QCheckBox *paramfileCheckBox;
  QComboBox *filterComboBox;  // index i keeps the lowest (i + 1) * 10 % of DICs
  QLabel *avgDICLabel;
  QLabel *avgCORLabel;
  QGroupBox *clumppGroupBox;
  QLineEdit *popfileLineEdit;
  QString popfilePath;  // where the popfile and table export dialogs start
  QComboBox *clumppKmaxComboBox;
  QComboBox *assignmentComboBox;  // each item's data is a result file suffix
  QListWidget *candidateListWidget;
  QListWidget *exportListWidget;
  QPushButton *c2ePushButton;
  QPushButton *e2cPushButton;
  QGroupBox *predictGroupBox;
  QPushButton *predictOptPushButton;
  QComboBox *predictKmaxComboBox;  // the Ks of the runs, then "all"
  QPushButton *runPredictionPushButton;
  QListWidget *predictCandidateListWidget;
  QListWidget *predictListWidget;
  QPushButton *predictc2ePushButton;
  QPushButton *predicte2cPushButton;

  // The last accepted prediction options.
  QString predictDataPath;
  QString predictN;  // individuals in the new data file
  QString predictR;  // extra rows
  QString predictC;  // extra columns
  QString predictCode;  // names the output files
  bool predictPlot;  // also draw the predicted memberships
  QString predictDataColumns;  // columns the options dialog counted; empty at first

signals:
  // Emitted at every close (distinct from QDialog::finished(int)).
  void finished();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

public slots:
  void browsePopfile();
  void closeClicked();
  void c2eClicked();
  void e2cClicked();
  void updateButtons();
  void predictc2eClicked();
  void predicte2cClicked();
  void predictUpdateButtons();
  void predictOpt();
};

#endif
