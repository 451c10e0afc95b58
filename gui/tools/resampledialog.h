// The form of the locus resampler: the data file and its layout, the result
// file, the number of loci to keep and how to choose them. OK closes it only
// when the data file's rows and columns agree with the layout.
#ifndef FENK_RESAMPLEDIALOG_H
#define FENK_RESAMPLEDIALOG_H

#include <QDialog>
#include <QList>
#include <vector>

#include "locuslist.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ResampleDialog : public QDialog {
  Q_OBJECT
public:
  explicit ResampleDialog(QWidget *parent = nullptr);
  ~ResampleDialog() override;

  bool validate();
  const QList<int> &infoFormat(const QString &infoFile);
  // The locus numbers (from 1) of the selected list items, ascending; made
  // from the selection's ranges, without a flag per locus.
  std::vector<long long> selectedLoci() const;

  QLineEdit *dfLineEdit;
  QLineEdit *nLineEdit;
  QLineEdit *dLineEdit;
  QLineEdit *aLineEdit;
  QLineEdit *lLineEdit;
  QLineEdit *rLineEdit;
  QLineEdit *cLineEdit;
  QCheckBox *containSI;
  QLineEdit *rfLineEdit;
  QLabel *sLabel;
  QLineEdit *sLineEdit;
  QRadioButton *rRadioButton;
  QRadioButton *fRadioButton;
  QRadioButton *mRadioButton;
  QRadioButton *lRadioButton;
  QRadioButton *sRadioButton;
  LocusListView *sListWidget;
  QGroupBox *sGroupBox;
  QCheckBox *showResult;
  QString commonPath;
  QPushButton *viewDFilePushButton;
  LocusListModel *locusModel;

public slots:
  void accept() override;

private slots:
  void dFileChanged();
  void viewDFile();
  void browseDFile();
  void browseRFile();
  void rToggled(bool checked);
  void fToggled(bool checked);
  void mToggled(bool checked);
  void lToggled(bool checked);
  void sToggled(bool checked);
  void lTextEdited(const QString &text);
  void lEditingFinished();

private:
  void enableS(bool enable);
  QList<int> counts;
};

#endif
