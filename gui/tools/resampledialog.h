// The form of the locus resampler: the data file and its layout, the result
// file, the number of loci to keep and how to choose them. OK closes it only
// when the data file's rows and columns agree with the layout.
#ifndef FENK_RESAMPLEDIALOG_H
#define FENK_RESAMPLEDIALOG_H

#include <QAbstractListModel>
#include <QDialog>
#include <QList>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;

// The locus numbers 1..n, zero-padded to the width of n ("01".."10"). Items
// are made on demand, so a list of any length costs nothing until shown.
class LocusListModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setCount(int n);
  int count() const { return n_; }
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QString text(int row) const;

private:
  int n_ = 0;
  int digits_ = 1;
};

class ResampleDialog : public QDialog {
  Q_OBJECT
public:
  explicit ResampleDialog(QWidget *parent = nullptr);
  ~ResampleDialog() override;

  bool validate();
  const QList<int> &infoFormat(const QString &infoFile);
  // The locus numbers (from 1) of the selected list items, ascending.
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
  QListView *sListWidget;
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
