// The form that describes a new project; OK closes it only when every field
// is valid and the data file agrees with the description.
#ifndef FENK_NEWPROJECTDIALOG_H
#define FENK_NEWPROJECTDIALOG_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace fenk {
struct DataLayout;
}

class NewProjectDialog : public QDialog {
  Q_OBJECT
public:
  explicit NewProjectDialog(QWidget *parent = nullptr);
  ~NewProjectDialog() override;

  bool validate();
  const QList<int> &dataFormat(const QString &fileName);
  // Fills everything but the name: the data file's folder is the project's
  // path (a project's data lies in its folder), the rest from the layout
  // the tool that wrote it gives.
  void prefill(const QString &dataFile, const fenk::DataLayout &layout);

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
