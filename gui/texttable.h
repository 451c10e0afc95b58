// The one rule by which the shell reads whitespace-separated text tables: a
// line counts only when it holds a word character, and its fields are what is
// left by splitting it on runs of blanks or tabs.
#ifndef FENK_TEXTTABLE_H
#define FENK_TEXTTABLE_H

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// False when the line holds no word character; otherwise its fields.
bool tableLineFields(const QString &line, QStringList &fields);

// The same rule without making the fields: -1 when the line holds no word
// character, otherwise its number of fields. A word character is a letter, a
// digit, a mark or a connector such as '_'; fields are separated by white space.
int tableLineFieldCount(QStringView line);

// For each counted line of the file, its number of fields (at most INT_MAX).
// A file that cannot be opened or read, or that is not a regular file, gives
// a warning (failureText, %1 the file name) and an empty list. The file is
// read in blocks: a line is never held whole.
// The list is kept in `store`, cleared at every call, and returned.
const QList<int> &columnCountsPerRow(QList<int> &store, const QString &fileName,
                                     const QString &failureText, QWidget *parent);

#endif
