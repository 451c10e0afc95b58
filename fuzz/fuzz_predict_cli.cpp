// predictionFromCommandLine in-process on fuzzed arguments and files. Input:
// the arguments, one per line, then up to three files separated by lines
// "%%": beta.txt, new.txt and data.txt, written in a private working folder.
// Slashes in arguments become '_' so that every path stays in that folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PredictCommand.h"

using namespace fenk;

// The chart's first text loads fontconfig's caches, which it keeps for the
// process: not a leak of ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  const std::string dir = fuzz::TempPath("predict");
  mkdir(dir.c_str(), 0700);
  if (chdir(dir.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> sections;
  size_t start = 0;
  for (;;) {
    const size_t sep = input.find("\n%%\n", start);
    if (sep == std::string::npos || sections.size() == 3) {
      sections.push_back(input.substr(start));
      break;
    }
    sections.push_back(input.substr(start, sep - start));
    start = sep + 4;
  }
  static const char *const files[] = {"beta.txt", "new.txt", "data.txt"};
  for (size_t f = 0; f < 3; ++f) {
    const std::string &text = f + 1 < sections.size() ? sections[f + 1] : std::string();
    fuzz::WriteFile(files[f], reinterpret_cast<const uint8_t *>(text.data()), text.size());
  }

  std::vector<std::string> args{"fenk"};
  std::string cur;
  for (char c : sections[0]) {
    if (args.size() >= 48) break;
    if (c == '\n') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += (c == '/' || c == '\0') ? '_' : c;
    }
  }
  if (!cur.empty() && args.size() < 48) args.push_back(cur);
  // With no value to read per new individual (no covariate, coordinate or
  // extra column) the file cannot bound -newN: such a request legitimately
  // needs memory in proportion to it, so huge ones are not run.
  long long newN = 0, perRow = 0;
  auto count = [](const char *text) {
    const long long v = std::strtoll(text, nullptr, 10);
    return v > 1000000000LL || v < -1000000000LL ? 1000000000LL : (v < 0 ? -v : v);
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const char *a = args[i].c_str();
    if (a[0] == '\0') continue;
    if (std::strncmp(a + 1, "newN", 4) == 0) newN = std::strtoll(a + 5, nullptr, 10);
    else if (std::strncmp(a + 1, "newC", 4) == 0) perRow += count(a + 5);
    else if (std::strncmp(a + 1, "XL", 2) == 0) perRow += count(a + 3);
    else if (a[1] == 'X') perRow += count(a + 2);
    else if (a[1] == 'T' && std::strtoll(a + 2, nullptr, 10) != -1) perRow += 2;
  }
  if (perRow == 0 && newN > 100000) return 0;

  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const int status = predictionFromCommandLine(static_cast<int>(args.size()), argv.data());
  if (status != 0 && status != 1) std::abort();
  return 0;
}
