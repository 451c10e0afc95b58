// The form of the coordinates generator: the spatial and genetic information
// files with the genotype layout, and the combined result file. OK closes it
// only when both inputs have the shape the layout describes and no output
// would replace an input.
#ifndef FENK_GENERATEDIALOG_H
#define FENK_GENERATEDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class GenerateDialog : public QDialog {
  Q_OBJECT
public:
  explicit GenerateDialog(QWidget *parent = nullptr);

  bool validate();
  const QList<int> &infoFormat(const QString &file);
  // The coordinates chart beside the result: resultPath/resultBase.png (set by validate).
  QString chartPath() const;
  // Empty when neither output names an input nor the chart the result;
  // otherwise the refusal to show.
  QString overwriteProblem() const;

  QLineEdit *sfLineEdit;
  QLineEdit *gfLineEdit;
  QLineEdit *rfLineEdit;
  QLineEdit *nLineEdit;
  QLineEdit *dLineEdit;
  QLineEdit *aLineEdit;
  QLineEdit *lLineEdit;
  QCheckBox *aCheckBox;  // association mapping: never shown, always off
  QLineEdit *rLineEdit;
  QLineEdit *cLineEdit;
  QCheckBox *showResult;
  QCheckBox *showCoords;
  QString commonPath;
  QString resultPath;
  QString resultBase;
  int sfNumRow = 0;
  QPushButton *viewSFilePushButton;
  QPushButton *viewGFilePushButton;

public slots:
  void accept() override;

private slots:
  void browseSFile();
  void browseGFile();
  void browseRFile();
  void sFileChanged();
  void gFileChanged();
  void viewSFile();
  void viewGFile();

private:
  QList<int> counts;
};

#endif
