// Calls into the Voronoi core from the shell, and the shell's side files of
// a set written together (a temporary name beside each target, renamed over
// it only when every file was written).
#ifndef FENK_VORONOICALL_H
#define FENK_VORONOICALL_H

#include <QString>
#include <QStringList>
#include <string>

#include "Voronoi.h"

// Runs f() (returning bool), a call of the Voronoi core. On false, *message
// holds the core's line for the failure (it also went to standard error), or
// `fallback` when the core gave none.
template <class F>
bool voronoiCall(F &&f, std::string *message, const char *fallback) {
  CVoronoi::ClearLastError();
  const bool ok = f();
  if (!ok && message) *message = CVoronoi::LastError().empty() ? std::string(fallback) : CVoronoi::LastError();
  return ok;
}

// Files of one set written beside their targets and moved over them together.
class FileSet {
public:
  // The name to write instead of `target`; ends like the target (".png" stays).
  QString add(const QString &target);
  // Renames every written file over its target. False with *message naming
  // the first file that could not be moved; the ones not moved are removed.
  bool commit(std::string *message);
  // Removes what was written and not committed.
  ~FileSet();

private:
  QStringList targets, parts;
};

#endif
