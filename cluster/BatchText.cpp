/*
 * Escapes and restores record fields one character at a time, quotes words for bash, and tests for
 * characters that a single line cannot hold.
 */
#include "BatchText.h"

namespace fenkcluster {

QString fieldEscaped(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == '\\') out += QLatin1String("\\\\");
    else if (c == '\t') out += QLatin1String("\\t");
    else if (c == '\n') out += QLatin1String("\\n");
    else if (c == '\r') out += QLatin1String("\\r");
    else out += c;
  }
  return out;
}

QString fieldUnescaped(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A backslash at the very end has no partner and is kept. Further down, an unknown escape
    // yields its second character, which is also how a doubled backslash becomes one.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar n = text.at(++i);
    out += n == 't' ? QChar('\t') : n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n;
  }
  return out;
}

QString shellQuoted(const QString &word) {
  QString q = word;
  // Single quotes cannot hold a single quote, so the word is closed, an escaped quote added and
  // the word reopened: it's becomes 'it'\''s'.
  q.replace('\'', QLatin1String("'\\''"));
  return '\'' + q + '\'';
}

bool hasLineBreak(const QString &text) {
  for (const QChar c : text)
    if (c == '\n' || c == '\r' || c == QChar(0)) return true;
  return false;
}

}  // namespace fenkcluster
