#include "regularopen.h"

#include <unistd.h>

#include "RegularFile.h"

bool openRegularForReading(QFile &file, QString *why, QIODevice::OpenMode mode) {
  std::string reason;
  const int fd = fenkio::OpenRegularFd(QFile::encodeName(file.fileName()).toStdString(), &reason);
  if (fd < 0) {
    if (why) *why = QString::fromLocal8Bit(reason.c_str());
    return false;
  }
  // The descriptor is the very file that was checked; QFile closes it.
  if (file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  if (why) *why = file.errorString();
  ::close(fd);
  return false;
}
