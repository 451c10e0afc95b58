// The About box: what the shell is, whom to contact, where to download it.
#ifndef FENK_ABOUTDIALOG_H
#define FENK_ABOUTDIALOG_H

#include <QDialog>

class AboutDialog : public QDialog {
  Q_OBJECT
public:
  AboutDialog(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~AboutDialog() override;
};

#endif
