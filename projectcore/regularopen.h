// The shell's readers open their files here: only a regular file is opened,
// so a FIFO, a device such as /dev/zero or a folder given as an input is
// refused at once instead of blocking the shell or feeding it without end.
#ifndef FENK_REGULAROPEN_H
#define FENK_REGULAROPEN_H

#include <QFile>
#include <QString>

// Opens `file` (by its fileName()) for reading when it names a regular file;
// `mode` may add QIODevice::Text. False with *why (when given) saying what
// stood in the way; `file` is then closed.
bool openRegularForReading(QFile &file, QString *why = nullptr,
                           QIODevice::OpenMode mode = QIODevice::ReadOnly);

#endif
