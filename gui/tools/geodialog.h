// The form of the geographic distance tool: the input file and its layout,
// the kind of distance and the result file. OK closes it only when the input
// file's row count agrees with the layout and the result file can be written.
#ifndef FENK_GEODIALOG_H
#define FENK_GEODIALOG_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class GeoDialog : public QDialog {
  Q_OBJECT
public:
  explicit GeoDialog(QWidget *parent = nullptr);
  ~GeoDialog() override;

  bool validate();
  const QList<int> &infoFormat(const QString &infoFile);

  QLineEdit *sfLineEdit;
  QLineEdit *rfLineEdit;
  QLineEdit *rLineEdit;
  QLineEdit *cLineEdit;
  QLineEdit *nLineEdit;
  QLineEdit *aLineEdit;
  QCheckBox *showResult;
  QRadioButton *gcRadioButton;
  QRadioButton *euclRadioButton;
  QString commonPath;
  QCheckBox *specialCheckBox;
  QPushButton *viewSFilePushButton;

public slots:
  void accept() override;

private slots:
  void sFileChanged();
  void viewSFile();
  void browseSFile();
  void browseRFile();

private:
  QList<int> counts;
};

#endif
