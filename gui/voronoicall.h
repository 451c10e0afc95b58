// Calls into the Voronoi core from the shell. The core reports a failure as
// one line on standard error; the shell needs that line for its warning and
// its information window, so a call is made with standard error collected and
// the text is passed on to standard error afterwards, where it always went.
// Also: the shell's side files of a set written together (a ".part" name
// beside each target, renamed over it only when every file was written).
#ifndef FENK_VORONOICALL_H
#define FENK_VORONOICALL_H

#include <QString>
#include <QStringList>
#include <iostream>
#include <sstream>
#include <string>

// Runs f() (returning bool) with std::cerr collected. On false, *message holds
// what f printed without its final line break, or `fallback` when it printed
// nothing. Standard error is restored also when f throws.
template <class F>
bool voronoiCall(F &&f, std::string *message, const char *fallback) {
  struct Capture {
    std::ostringstream text;
    std::streambuf *saved;
    Capture() : saved(std::cerr.rdbuf(text.rdbuf())) {}
    ~Capture() {
      std::cerr.rdbuf(saved);
      std::cerr << text.str() << std::flush;
    }
  } capture;
  const bool ok = f();
  if (!ok && message) {
    std::string s = capture.text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    *message = s.empty() ? std::string(fallback) : s;
  }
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
