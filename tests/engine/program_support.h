// Runs the built programs from the engine tests: a shell command line with its
// standard output and standard error merged, and quoting for its words.
#ifndef FENK_TESTS_PROGRAM_SUPPORT_H
#define FENK_TESTS_PROGRAM_SUPPORT_H

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace program_test {

struct Result {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;  // standard output and standard error merged
};

inline std::string shellQuote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// A file's bytes ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Result runCommand(const std::string &command) {
  Result r;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The program with its arguments quoted, run in `dir` after an optional
// environment prefix ("NAME=value ...").
inline std::string commandLine(const std::string &dir, const std::string &program,
                               const std::vector<std::string> &args, const std::string &env = "") {
  std::string cmd = "cd " + shellQuote(dir) + " && " + env + " " + shellQuote(program);
  for (const auto &a : args) cmd += " " + shellQuote(a);
  return cmd;
}

}  // namespace program_test

#endif
