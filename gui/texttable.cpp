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

int tableLineFieldCount(QStringView line) {
  int fields = 0;
  bool word = false, inField = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    char32_t c = line[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(line[i].unicode(), line[i + 1].unicode());
      ++i;
    }
    if (QChar::isSpace(c)) {
      inField = false;
      continue;
    }
    if (!inField) ++fields;
    inField = true;
    // As the expression "\\w" reads it with Unicode properties: letters, digits, '_'.
    word = word || QChar::isLetterOrNumber(c) || c == U'_';
  }
  return word ? fields : -1;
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
  // Counted without regular expressions or field lists: a data file of
  // hundreds of megabytes is checked in seconds, not minutes.
  QString line;
  while (in.readLineInto(&line)) {
    const int fields = tableLineFieldCount(line);
    if (fields >= 0) store.append(fields);
  }
  QApplication::restoreOverrideCursor();
  file.close();
  return store;
}
