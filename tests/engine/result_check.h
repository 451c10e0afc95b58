// Whether a result file is there whole, for the tests that look for one: a
// file that merely exists (a zero-byte file left by a failed write, a
// truncated picture) must not pass for a result.
#ifndef FENK_TESTS_RESULT_CHECK_H
#define FENK_TESTS_RESULT_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace result_check {

// A PNG is complete when its chunks, walked from the signature, end with IEND
// exactly at the end of the file; any other file when it is not empty.
inline ::testing::AssertionResult IsComplete(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << path << " does not exist";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return ::testing::AssertionFailure() << path << " is empty";
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  if (!png) return ::testing::AssertionSuccess();
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.compare(0, 8, kSignature, 8) != 0) return ::testing::AssertionFailure() << path << " is not a PNG";
  size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t length = byte(pos) << 24 | byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3);
    const std::string type = bytes.substr(pos + 4, 4);
    const size_t next = pos + 12 + static_cast<size_t>(length);
    if (next > bytes.size()) break;
    if (type == "IEND") {
      if (next == bytes.size()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << path << " holds bytes after IEND";
    }
    pos = next;
  }
  return ::testing::AssertionFailure() << path << " is a truncated PNG";
}

}  // namespace result_check

#endif
