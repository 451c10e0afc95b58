// Shared by the tools' core tests: a temporary folder per test and whole-file
// reading and writing.
#ifndef FENK_TESTS_TOOLS_SUPPORT_H
#define FENK_TESTS_TOOLS_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tools_test {

// A fresh folder named after the process and the running test, removed after.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("fenk_tools_" + std::to_string(::getpid()) + "_" + (test ? test->name() : "none"));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string &name) const { return (path / name).string(); }
};

inline void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tools_test

#endif
