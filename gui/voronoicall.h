// Calls into the Voronoi core from the shell, and the shell's side files of
// a set written together (a temporary name beside each target, renamed over
// it only when every file was written).
#ifndef FENK_VORONOICALL_H
#define FENK_VORONOICALL_H

#include <QString>
#include <QStringList>
#include <string>

#include "Voronoi.h"

// Runs f(&line) (returning bool), a call of the Voronoi core that puts its
// failure's line in `line`. On false, *message holds that line, or `fallback`
// when the core gave none.
template <class F>
bool voronoiCall(F &&f, std::string *message, const char *fallback) {
  std::string line;
  const bool ok = f(&line);
  if (!ok && message) *message = line.empty() ? std::string(fallback) : line;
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
  // `line` with every temporary name of the set replaced by its target's: a
  // failure names the file the user knows.
  std::string named(std::string line) const;
  // Removes what was written and not committed.
  ~FileSet();

private:
  QStringList targets, parts;
};

#endif
