#include "voronoicall.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OwnedTemp.h"

namespace {
std::string fsPath(const QString &path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

QString FileSet::add(const QString &target) {
  // Hidden, named after this process, ending like the target; a killed
  // shell's leftovers are removed by the next one writing there.
  const QString part = QFile::decodeName(QByteArray::fromStdString(fenkio::OwnedTempName(fsPath(target))));
  targets << target;
  parts << part;
  return part;
}

bool FileSet::commit(std::string *message) {
  bool ok = true;
  for (qsizetype k = 0; k < parts.size(); ++k) {
    // std::rename replaces the target in one step: the old file stays until then.
    if (ok && std::rename(fsPath(parts[k]).c_str(), fsPath(targets[k]).c_str()) != 0) {
      if (message)
        *message = "Cannot replace file " + fsPath(targets[k]) + ": " + std::strerror(errno);
      ok = false;
    }
  }
  if (ok) parts.clear();
  return ok;
}

std::string FileSet::named(std::string line) const {
  for (qsizetype k = 0; k < parts.size(); ++k) {
    const std::string part = fsPath(parts[k]), target = fsPath(targets[k]);
    for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + target.size()))
      line.replace(at, part.size(), target);
  }
  return line;
}

FileSet::~FileSet() {
  for (const QString &part : parts) QFile::remove(part);
}
