/*
 * Reads a command line one option at a time: Next splits an argument into name and value, and the
 * number readers work on that current value until the next call replaces it. The caller compares
 * the names and calls Unknown for one it does not know. Errors go through Fail to Die, which
 * prints one line and ends the program with status 1, so callers have no failure to handle.
 */
#include "LongOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fenkcmd {

namespace {
bool startsOption(const std::string &text) { return text.rfind("--", 0) == 0; }
}  // namespace

// std::exit does not run the destructors of local objects, so a caller that holds a lock file must
// return instead of calling this.
void Die(const std::string &program, const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  std::exit(1);
}

// Empty pieces are kept: "4,,6" gives three pieces and an empty text gives one, so that Ints
// refuses them instead of skipping them.
std::vector<std::string> SplitCommas(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

LongOptions::LongOptions(std::string program, int argc, char **argv, std::vector<std::string> flags,
                         std::string help)
    : program_(std::move(program)), argc_(argc), argv_(argv), flags_(std::move(flags)), help_(std::move(help)) {
  flags_.push_back("help");
}

bool LongOptions::Next() {
  if (next_ >= argc_) return false;
  const std::string arg = argv_[next_++];
  if (arg.rfind("--", 0) != 0) Fail("unknown argument \"" + arg + "\" (see --help)");
  name_ = arg.substr(2);
  value_.clear();
  // Only the first "=" divides: "--sbatch-arg=--qos=long" gives the name "sbatch-arg" and the
  // value "--qos=long".
  const size_t eq = name_.find('=');
  const bool hasValue = eq != std::string::npos;
  if (hasValue) {
    value_ = name_.substr(eq + 1);
    name_ = name_.substr(0, eq);
  }
  if (std::find(flags_.begin(), flags_.end(), name_) != flags_.end()) {
    if (hasValue) Fail("--" + name_ + " takes no value");
    if (name_ == "help") {
      std::fputs(help_.c_str(), stdout);
      std::exit(0);
    }
    return true;
  }
  const bool carrier = std::find(carriers_.begin(), carriers_.end(), name_) != carriers_.end();
  if (!hasValue) {
    // "--out --vcf=a.vcf" forgot the output's name; it must not become "--vcf=a.vcf".
    if (next_ >= argc_ || (!carrier && startsOption(argv_[next_])))
      Fail("--" + name_ + " needs a value" +
           (next_ < argc_ ? std::string(" (\"") + argv_[next_] + "\" is an option, not a value)" : std::string()));
    // Takes the following argument as the value, so "--K 3" reads like "--K=3".
    value_ = argv_[next_++];
  } else if (!carrier && startsOption(value_)) {
    Fail("--" + name_ + " needs a value, not \"" + value_ + "\": a value never starts with \"--\" (write ./" +
         value_ + " for a file so named)");
  }
  return true;
}

long long LongOptions::parseInt(const std::string &text, long long lo, long long hi) const {
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // For "12x" the conversion stops at the x, so end is not at the closing null. An empty text
  // leaves nothing over and needs its own test.
  if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
    Fail("--" + name_ + " needs an integer in [" + std::to_string(lo) + ", " + std::to_string(hi) + "], not \"" +
         text + "\"");
  return v;
}

long long LongOptions::Int(long long lo, long long hi) const { return parseInt(value_, lo, hi); }

std::vector<long long> LongOptions::Ints(long long lo, long long hi) const {
  std::vector<long long> out;
  for (const std::string &piece : SplitCommas(value_)) out.push_back(parseInt(piece, lo, hi));
  return out;
}

double LongOptions::Real() const {
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(value_.c_str(), &end);
  // strtod also reads "inf" and "nan", which isfinite turns away.
  if (value_.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    Fail("--" + name_ + " needs a number, not \"" + value_ + "\"");
  return v;
}

void LongOptions::Fail(const std::string &message) const { Die(program_, message); }

void LongOptions::Unknown() const { Fail("unknown option --" + name_ + " (see --help)"); }

}  // namespace fenkcmd
