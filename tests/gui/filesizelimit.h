// A full disk for the length of a scope, without privileges: the process's
// file-size limit (RLIMIT_FSIZE) makes every write past `bytes` fail with
// EFBIG, as a full disk fails with ENOSPC, through the same buffered writes
// and flushes. Nothing may be printed to a file while it holds.
#ifndef FENK_TESTS_GUI_FILESIZELIMIT_H
#define FENK_TESTS_GUI_FILESIZELIMIT_H

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the test
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    if (!ok_) return;
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (ok_) setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool active() const { return ok_; }

private:
  rlimit old_{};
  bool ok_ = false;
  void (*oldHandler_)(int) = nullptr;
};

#endif
