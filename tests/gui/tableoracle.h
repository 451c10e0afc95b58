// The shell's table rule (texttable.h) one line at a time, as the tests'
// oracles: tableLineFields with regular expressions, independent of the
// scanner the shell reads files with; tableLineFieldCount through that
// scanner, to hold it to the expressions line by line.
#ifndef FENK_TESTS_GUI_TABLEORACLE_H
#define FENK_TESTS_GUI_TABLEORACLE_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <climits>

#include "texttable.h"

// False when the line holds no word character; otherwise its fields.
inline bool tableLineFields(const QString &line, QStringList &fields) {
  static const QRegularExpression word(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression blanks(QStringLiteral("\\s+|\\t+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  if (!line.contains(word)) return false;
  fields = line.split(blanks, Qt::SkipEmptyParts);
  return true;
}

namespace tableoracle {
// The last line's fields, or -1 when it does not count.
struct LineSink {
  static constexpr qint64 kFieldStep = 0;
  int fields = -1;
  void line(qint64, qint64 count, bool counted) { fields = counted ? int(qMin<qint64>(count, INT_MAX)) : -1; }
};
}  // namespace tableoracle

// Through TableScanner: -1 when the line (without its line feed) holds no
// word character, otherwise its number of fields.
inline int tableLineFieldCount(QStringView line) {
  tableoracle::LineSink sink;
  const QByteArray bytes = line.toUtf8();
  TableScanner<tableoracle::LineSink> scanner(sink);
  scanner.feed(bytes.constData(), bytes.size());
  scanner.finish();
  return sink.fields;
}

#endif
