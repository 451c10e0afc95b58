// A read-only view of a plain text file.
#ifndef FENK_TEXTWINDOW_H
#define FENK_TEXTWINDOW_H

#include <QTextEdit>

class TextWindow : public QTextEdit {
  Q_OBJECT
public:
  explicit TextWindow(QWidget *parent = nullptr);
  ~TextWindow() override;

  bool loadFile(const QString &fileName);
  QString currentFile() const { return file; }
  void setCurrentFile(const QString &fileName);
  // The whole text without wrapping; the workspace bounds it.
  QSize sizeHint() const override;

private:
  QString file;
};

#endif
