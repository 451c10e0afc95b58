#include "texttable.h"

#include <QFile>
#include <climits>

#include "dialoghelpers.h"
#include "uiseam.h"

TableChar tableCharClass(char32_t c) {
  if (QChar::isSpace(c)) return TableChar::Space;
  // As the expression "\\w" reads it with Unicode properties: letters, digits, '_'.
  return QChar::isLetterOrNumber(c) || c == U'_' ? TableChar::Word : TableChar::Other;
}

qint64 skipByteOrderMark(QFile &file) {
  char bom[3];
  if (file.peek(bom, 3) == 3 && bom[0] == '\xEF' && bom[1] == '\xBB' && bom[2] == '\xBF' && file.skip(3) == 3)
    return 3;
  return 0;
}

namespace {
// Appends each counted line's fields (at most INT_MAX).
struct CountSink {
  static constexpr qint64 kFieldStep = 0;
  QList<int> &counts;
  void line(qint64, qint64 fields, bool counted) {
    if (counted) counts.append(int(qMin<qint64>(fields, INT_MAX)));
  }
};
}  // namespace

const QList<int> &columnCountsPerRow(QList<int> &store, const QString &fileName,
                                     const QString &failureText, QWidget *parent) {
  store.clear();
  QFile file(fileName);
  WaitCursor wait;
  // Counted without decoding or holding a line: a file that never ends a
  // line costs no more memory than one that does, and a data file of
  // gigabytes is checked at the speed of reading it.
  CountSink sink{store};
  if (!scanTableFile(file, sink)) {  // no partial counts
    store.clear();
    wait.release();
    ui::warning(parent, failureText.arg(fileName));
  }
  return store;
}
