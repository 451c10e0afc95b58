// The text forms that cluster batches write: one quoting function per target
// language.
//
// Fields of batch.txt, runs.tsv and fenkbatch's --tsv keep tabs, line breaks
// and backslashes as escapes, so that one line holds one record whatever a
// path holds; words of batch.sh are single-quoted, so that bash expands
// nothing in them.
#ifndef FENK_BATCHTEXT_H
#define FENK_BATCHTEXT_H

#include <QString>

namespace fenkcluster {

// A tab-separated field: "\\", "\t", "\n" and "\r" written as escapes.
QString fieldEscaped(const QString &text);
QString fieldUnescaped(const QString &text);

// A word for bash, in single quotes: nothing in it is expanded, a line
// break included.
QString shellQuoted(const QString &word);

// Whether the text holds a line break or a NUL, which no line of a script or
// of batch.txt may hold.
bool hasLineBreak(const QString &text);

}  // namespace fenkcluster

#endif
