// Shared helpers of the fuzz harnesses: the input is a file's content followed
// by a few option bytes, written to a private temporary file for the reader.
#ifndef FENK_FUZZSUPPORT_H
#define FENK_FUZZSUPPORT_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

namespace fuzz {

// The readers print their messages; thousands of runs a second would bury the
// sanitizer reports (which go straight to file descriptor 2). FENK_FUZZ_VERBOSE=1
// keeps the messages, for reproducing one input.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

inline bool Verbose() {
  const char *verbose = std::getenv("FENK_FUZZ_VERBOSE");
  return verbose != nullptr && verbose[0] == '1';
}

inline void Silence() {
  static NullBuffer null;
  if (Verbose()) return;
  std::cout.rdbuf(&null);
  std::cerr.rdbuf(&null);
}

// A refusal's message, shown only in verbose mode.
inline void Report(const std::string &message) {
  if (Verbose()) std::fprintf(stderr, "refused: %s\n", message.c_str());
}

// A path of this process in the temporary folder (one fuzzer may run several
// jobs at once).
inline std::string TempPath(const std::string &tag) {
  const char *dir = std::getenv("TMPDIR");
  std::string base = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  return base + "/fenkfuzz-" + std::to_string(static_cast<long>(getpid())) + "-" + tag;
}

inline bool WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Input = content, then kCount option bytes (missing ones read as 0).
template <size_t kCount>
struct Input {
  const uint8_t *content;
  size_t contentSize;
  uint8_t opt[kCount] = {};

  Input(const uint8_t *data, size_t size) : content(data), contentSize(size >= kCount ? size - kCount : 0) {
    for (size_t i = 0; i < kCount && contentSize + i < size; ++i) opt[i] = data[contentSize + i];
  }
  // Option i as a value in lo..hi.
  int pick(size_t i, int lo, int hi) const { return lo + static_cast<int>(opt[i] % static_cast<unsigned>(hi - lo + 1)); }
  bool flag(size_t i) const { return (opt[i] & 1) != 0; }
};

}  // namespace fuzz

#endif
