// The form that describes a new project; OK closes it only when every field
// is valid and the data file agrees with the description.
#ifndef FENK_NEWPROJECTDIALOG_H
#define FENK_NEWPROJECTDIALOG_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;

// A data file of the default layout (one row per allele copy) as the tool
// that wrote it describes it; the form is filled from it.
struct DataFileDescription {
  QString dataFile;
  qint64 individuals = 0;
  int ploidy = 2;
  qint64 loci = 0;
  int extraColumns = 0;
  int extraRows = 0;
  int qualitative = 0;
  int quantitative = 0;
  bool coordinates = false;
  qint64 missingValue = -9;
};

class NewProjectDialog : public QDialog {
  Q_OBJECT
public:
  explicit NewProjectDialog(QWidget *parent = nullptr);
  ~NewProjectDialog() override;

  bool validate();
  const QList<int> &dataFormat(const QString &fileName);
  // Fills everything but the name: the data file's folder is the project's
  // path (a project's data lies in its folder), the layout from `data`.
  void prefill(const DataFileDescription &data);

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
