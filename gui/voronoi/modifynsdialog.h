// The neighbourhood editor: edits one individual's neighbour list at a time,
// keeps the system symmetric, and on OK redraws the neighbourhood picture and
// rewrites the Voronoi file.
#ifndef FENK_MODIFYNSDIALOG_H
#define FENK_MODIFYNSDIALOG_H

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "FortuneStructures.h"

class QComboBox;
class QListWidget;
class QPushButton;

class ModifyNSDialog : public QDialog {
  Q_OBJECT
  friend struct FenkGuiTestAccess;

public:
  explicit ModifyNSDialog(QWidget *parent = nullptr);
  ~ModifyNSDialog() override;

  int N = 0;    // number of individuals
  QString n;    // path of the neighbourhood picture
  QString c;    // path of the Voronoi file

  // Why the last show() refused or the last OK could not save; empty otherwise.
  QString lastError() const { return errorText; }

signals:
  void finished();
  void modified();
  // OK could not write the edits (already shown in a warning box); the editor
  // stays open with them.
  void saveFailed(const QString &cause);

public slots:
  // Loads the Voronoi file and shows the editor with the lists of the first
  // individual, the one its combo box shows. Refuses (false, stays hidden,
  // lastError() says why) when the file cannot be loaded or does not hold one
  // valid list per individual.
  bool show();
  void itemActivated(int nNew);
  void n2rClicked();
  void r2nClicked();
  void c2aClicked();
  void a2cClicked();
  // Writes the edits (picture and Voronoi file) and closes; when they cannot
  // be written, warns, emits saveFailed and stays open with the edits.
  void okClicked();
  void applyClicked();
  void cancelClicked();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void updateButtons();
  bool loadFile();
  bool saveEdits(std::string *error);
  QString label(int index) const;
  static void moveSelected(QListWidget *source, QListWidget *target);

  QString errorText;
  int numDigits = 1;
  int nOld = -1;
  QComboBox *caiComboBox;
  QListWidget *nListWidget;
  QListWidget *rListWidget;
  QListWidget *cListWidget;
  QListWidget *aListWidget;
  QPushButton *n2rPushButton;
  QPushButton *r2nPushButton;
  QPushButton *c2aPushButton;
  QPushButton *a2cPushButton;
  QPushButton *okPushButton;
  QPushButton *applyPushButton;
  QPushButton *cancelPushButton;
  std::vector<fenkvoronoi::SPoint> vptC;
  std::vector<bool> vbKeep;
  std::vector<double> vdDataMinMax;
  std::vector<double> vdDataScale;
  std::vector<fenkvoronoi::CEdge> veVoronoi;
  std::vector<std::vector<int>> vvnNS;
  std::vector<std::vector<int>> vvnNSOriginal;
};

#endif
