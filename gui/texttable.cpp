#include "texttable.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include "uiseam.h"

bool tableLineFields(const QString &line, QStringList &fields) {
  static const QRegularExpression word(QStringLiteral("\\w"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression blanks(QStringLiteral("\\s+|\\t+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  if (!line.contains(word)) return false;
  fields = line.split(blanks, Qt::SkipEmptyParts);
  return true;
}

const QList<int> &columnCountsPerRow(QList<int> &store, const QString &fileName,
                                     const QString &failureText, QWidget *parent) {
  store.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ui::warning(parent, failureText.arg(fileName));
    return store;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QTextStream in(&file);
  QString line;
  QStringList fields;
  while (in.readLineInto(&line)) {
    if (tableLineFields(line, fields)) store.append(int(fields.size()));
  }
  QApplication::restoreOverrideCursor();
  file.close();
  return store;
}
