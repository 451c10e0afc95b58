// A folder of the test program's own under the test temporary folder,
// made at the first call and removed when the program exits.
#ifndef FENK_TESTS_TEMP_DIR_SUPPORT_H
#define FENK_TESTS_TEMP_DIR_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// prefix: the folder's name before a unique suffix ("fenk_io_writer_").
// Every call of one program returns the folder of its first call.
inline std::string SuiteTempDir(const char *prefix) {
  // Never destroyed, so that the exit handler can still read it.
  static const std::string *dir = nullptr;
  if (!dir) {
    std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
    char *made = mkdtemp(pattern.data());
    if (!made) std::abort();
    dir = new std::string(made);
    std::atexit([] { std::filesystem::remove_all(*dir); });
  }
  return *dir;
}

#endif
