// The form that describes a new data file for prediction: its path and shape,
// the code that names the outputs and whether charts are drawn. OK closes it
// only when the file has the stated rows and equal individual rows.
#ifndef FENK_PREDICTOPTIONDIALOG_H
#define FENK_PREDICTOPTIONDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class PredictOptionDialog : public QDialog {
  Q_OBJECT
public:
  explicit PredictOptionDialog(QWidget *parent = nullptr);
  ~PredictOptionDialog() override;

  // Fills the fields: data path, individuals, extra rows, extra columns, code.
  void setState(const QString &dataPath, const QString &n, const QString &r, const QString &c,
                const QString &code, bool plot);
  // Field counts of the file's counted lines (lines with a word character).
  const QList<int> &dataFormat(const QString &fileName);
  bool validate();

  QGroupBox *inputGroupBox;
  QGroupBox *outputGroupBox;
  QLineEdit *dataLineEdit;
  QLineEdit *nLineEdit;
  QLineEdit *rLineEdit;
  QLineEdit *cLineEdit;
  QLineEdit *outfileCodeLineEdit;
  QCheckBox *plotCheckBox;
  // Made by a successful validate(): the individuals' field count (extra
  // columns included). Never shown.
  QLineEdit *dataColLineEdit = nullptr;
  QPushButton *viewDataPushButton;
  QString projectPath;

public slots:
  void accept() override;

private slots:
  void dataChanged();
  void browseData();
  void viewData();
  void codeChanged();

private:
  static QList<int> counts;
};

// A prediction code names files inside run directories: it may not hold a
// path separator.
bool predictionCodeAcceptable(const QString &code);

#endif
