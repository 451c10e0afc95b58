// The shell's one way of writing a whole file: the bytes go to a temporary
// file beside the target, which replaces the target only once every byte is
// known to be on the disk.
//
// Contract: on success every target holds exactly its bytes; on failure every
// target is as it was (content, or absence) and the message names the file
// and the system's reason ("No space left on device").
// Notes: QSaveFile::commit() alone is not enough: it reports success although
// the flush of its buffer failed (a file under 16 KB on a full disk became an
// empty file). So the bytes go straight to the temporary's descriptor (a
// write cut short is followed by one that says the system's reason, which
// Qt's own write leaves out) and the sync is checked before the rename. Qt
// writes the temporary as an unnamed file where the file system allows it,
// so a killed shell leaves nothing behind there.
#ifndef FENK_SAVEFILE_H
#define FENK_SAVEFILE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writes `bytes` as the whole content of `path`. False with *error (when
// given) saying why; `path` is then unchanged.
bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *error);

// Several files written together: each is written and checked first, and only
// when all of them are complete do they replace their targets, in order. A
// failure before that leaves every target unchanged.
bool saveWholeFiles(const QList<QPair<QString, QByteArray>> &files, QString *error);

#endif
