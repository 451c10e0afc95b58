#include "texttable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <climits>

#include "dialoghelpers.h"
#include "regularopen.h"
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

namespace {

// Counts the fields of one line fed character by character, so that a line
// is never held whole. The count stops at INT_MAX instead of overflowing.
class LineCounter {
public:
  void feed(char32_t c) {
    if (QChar::isSpace(c)) {
      inField = false;
      return;
    }
    if (!inField && fields < INT_MAX) ++fields;
    inField = true;
    // As the expression "\\w" reads it with Unicode properties: letters, digits, '_'.
    word = word || QChar::isLetterOrNumber(c) || c == U'_';
  }
  // -1 when the line holds no word character, otherwise its fields; then
  // ready for the next line.
  int end() {
    const int result = word ? fields : -1;
    *this = LineCounter();
    return result;
  }

private:
  int fields = 0;
  bool word = false, inField = false;
};

}  // namespace

int tableLineFieldCount(QStringView line) {
  LineCounter counter;
  for (qsizetype i = 0; i < line.size(); ++i) {
    char32_t c = line[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(line[i].unicode(), line[i + 1].unicode());
      ++i;
    }
    counter.feed(c);
  }
  return counter.end();
}

const QList<int> &columnCountsPerRow(QList<int> &store, const QString &fileName,
                                     const QString &failureText, QWidget *parent) {
  store.clear();
  QFile file(fileName);
  // Only a regular file: a FIFO would block the shell, /dev/zero never end.
  if (!openRegularForReading(file)) {
    ui::warning(parent, failureText.arg(fileName));
    return store;
  }
  WaitCursor wait;
  // Decoded and counted in blocks, without holding a line: a file that never
  // ends a line costs no more memory than one that does, and a data file of
  // hundreds of megabytes is checked in seconds.
  QStringDecoder decoder(QStringDecoder::Utf8);
  LineCounter counter;
  char16_t high = 0;  // a high surrogate whose pair is in the next block
  QByteArray block(1 << 16, Qt::Uninitialized);
  qint64 got;
  while ((got = file.read(block.data(), block.size())) > 0) {
    const QString text = decoder.decode(QByteArrayView(block.constData(), got));
    for (const QChar ch : text) {
      const char16_t u = ch.unicode();
      if (high) {
        const char16_t first = high;
        high = 0;
        if (QChar::isLowSurrogate(u)) {
          counter.feed(QChar::surrogateToUcs4(first, u));
          continue;
        }
        counter.feed(first);
      }
      if (QChar::isHighSurrogate(u)) {
        high = u;
      } else if (u == u'\n') {
        const int fields = counter.end();
        if (fields >= 0) store.append(fields);
      } else {
        counter.feed(u);
      }
    }
  }
  if (high) counter.feed(high);
  // The last line may end without a line feed.
  const int fields = counter.end();
  if (fields >= 0) store.append(fields);
  if (got < 0) {  // a read error: no partial counts
    store.clear();
    wait.release();
    ui::warning(parent, failureText.arg(fileName));
  }
  return store;
}
