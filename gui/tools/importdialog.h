// The form of the genotype import: the VCF or BCF file, the sample table and
// the roles of its columns, the missing-call code and the data file to write.
// OK closes it only when both inputs exist, the roles are consistent and the
// data file can be written without touching an input.
#ifndef FENK_IMPORTDIALOG_H
#define FENK_IMPORTDIALOG_H

#include <QDialog>
#include <QStringList>

#include "VcfImport.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class ImportDialog : public QDialog {
  Q_OBJECT
public:
  explicit ImportDialog(QWidget *parent = nullptr);
  ~ImportDialog() override;

  bool validate();

  // The columns offered for the roles: the table's header after its first
  // column (the sample names); empty while the table cannot be read.
  QStringList offeredColumns() const { return columns; }
  // Checks the named columns for the covariates, in the order given, and
  // picks the coordinates (both empty for none); false when a name is not
  // offered. The form's own seam for callers that fill it without a user.
  bool selectColumns(const QStringList &qual, const QStringList &quant, const QString &x, const QString &y);
  QStringList qualColumns() const;
  QStringList quantColumns() const;
  QString xColumn() const;
  QString yColumn() const;
  // What the form asks for, as the import takes it (threads left at one).
  fenktools::ImportOptions options() const;

  QLineEdit *vfLineEdit;
  QLineEdit *tfLineEdit;
  QListWidget *qualList;
  QListWidget *quantList;
  QComboBox *xComboBox;
  QComboBox *yComboBox;
  QLineEdit *mLineEdit;
  QLineEdit *ofLineEdit;
  QString commonPath;

public slots:
  void accept() override;

private slots:
  void browseVFile();
  void browseTFile();
  void browseOFile();
  void tFileChanged();

private:
  bool readColumns(QStringList &names, QString &error) const;
  QStringList columns;
};

#endif
