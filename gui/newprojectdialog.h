// The form that describes a new project; OK closes it only when every field
// is valid and the data file agrees with the description.
#ifndef FENK_NEWPROJECTDIALOG_H
#define FENK_NEWPROJECTDIALOG_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;

class NewProjectDialog : public QDialog {
  Q_OBJECT
public:
  explicit NewProjectDialog(QWidget *parent = nullptr);
  ~NewProjectDialog() override;

  bool validate();
  const QList<int> &dataFormat(const QString &fileName);

  // Absolute, clean forms of the path fields, as the project records them.
  QString cleanProjectPath() const;
  QString cleanDataPath() const;
  QString cleanGeoDataPath() const;

  QLineEdit *nameLineEdit;
  QLineEdit *pathLineEdit;
  QLineEdit *dataLineEdit;
  QLineEdit *geoDataLineEdit;
  QLineEdit *nLineEdit;
  QLineEdit *dLineEdit;
  QLineEdit *aLineEdit;
  QLineEdit *lLineEdit;
  QLineEdit *quantLineEdit;
  QLineEdit *qualLineEdit;
  QLineEdit *mLineEdit;
  QCheckBox *coordCheckBox;
  QCheckBox *specialCheckBox;
  QCheckBox *recessiveCheckBox;
  QCheckBox *referenceColCheckBox;
  QLineEdit *rLineEdit;
  QLineEdit *cLineEdit;
  QPushButton *viewDataPushButton;
  QPushButton *viewGeoDataPushButton;
  QString projectPath;

public slots:
  void accept() override;

private slots:
  void browsePath();
  void browseData();
  void browseGeoData();
  void dataChanged();
  void geoDataChanged();
  void viewData();
  void viewGeoData();
  void formatData();

private:
  QList<int> counts;
};

#endif
