#include "savefile.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QString failure(const char *what, const QString &path, const QString &reason) {
  return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, reason);
}

// Writes and checks one temporary file; false with the message. The file is
// left open and uncommitted.
bool writeChecked(QSaveFile &f, const QByteArray &bytes, QString *error) {
  const QString path = f.fileName();
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = failure("Cannot open", path, f.errorString());
    return false;
  }
  const int fd = f.handle();
  if (fd >= 0) {
    // Straight to the descriptor, not through QFileDevice's buffer: a short
    // write (the disk filled up during it) is followed by another, which
    // fails with the system's reason; Qt reports a short write without it.
    const char *next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, next, size_t(std::min<qint64>(left, qint64(1) << 30)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const QString why = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("nothing written");
        if (error) *error = failure("Cannot write", path, why);
        return false;
      }
      next += n;
      left -= n;
    }
  } else if (f.write(bytes) != bytes.size() || !f.flush() || f.error() != QFileDevice::NoError) {
    // QFileDevice buffers up to 16 KB: the write may only fill the buffer,
    // and commit() would not report a failed flush of it.
    if (error) *error = failure("Cannot write", path, f.errorString());
    return false;
  }
  // Space reserved late (delayed allocation) shows only when the data go to
  // the disk; EINVAL means the file system has nothing to sync.
  if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL) {
    if (error) *error = failure("Cannot write", path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

}  // namespace

bool saveWholeFiles(const QList<QPair<QString, QByteArray>> &files, QString *error) {
  std::vector<std::unique_ptr<QSaveFile>> open;
  open.reserve(size_t(files.size()));
  for (const auto &[path, bytes] : files) {
    open.push_back(std::make_unique<QSaveFile>(path));
    if (!writeChecked(*open.back(), bytes, error)) {
      // Destroying an uncommitted QSaveFile discards its temporary.
      for (auto &f : open) f->cancelWriting();
      return false;
    }
  }
  for (auto &f : open) {
    if (!f->commit()) {
      if (error) *error = failure("Cannot write", f->fileName(), f->errorString());
      for (auto &rest : open)
        if (rest->isOpen()) rest->cancelWriting();
      return false;
    }
  }
  return true;
}

bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *error) {
  return saveWholeFiles({{path, bytes}}, error);
}
