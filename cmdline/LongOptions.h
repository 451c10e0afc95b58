// Long options of the command-line programs (fenksim, fenkimport and the
// tests' helpers): --name=VALUE or --name VALUE, flags without a value, and
// --help.
//
// A value never starts with "--": "--out --vcf=a.vcf" is refused as "--out
// needs a value" rather than writing to a file named "--vcf=a.vcf" (a file so
// named is given as ./--vcf=a.vcf). Options that carry another program's
// options (fenkbatch's --sbatch-arg=--qos=long) are named by the program as
// carriers, and take any value.
//
// Contract: every refusal prints "PROGRAM: message" on standard error and
// ends the process with status 1; --help prints the help text on standard
// output and ends it with status 0. Options are read in the order given, so
// the first bad one is the one reported.
//
// Notes: this ends the process, so it serves command-line programs only,
// never a core library (those are built with fenk_no_print).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fenkcmd {

// Prints "program: message" on standard error and exits with status 1.
[[noreturn]] void Die(const std::string &program, const std::string &message);

// The pieces of a comma-separated list, empty ones included ("a,,b" gives
// three); an empty text gives one empty piece.
std::vector<std::string> SplitCommas(const std::string &text);

class LongOptions {
 public:
  // flags: the options that take no value; --help is always one and prints
  // help. argv is read, not kept beyond the object's life.
  LongOptions(std::string program, int argc, char **argv, std::vector<std::string> flags, std::string help);

  // Options whose value is another program's option: "--name=--x" and
  // "--name --x" give the value "--x". Name them before the first Next().
  void SetCarriers(std::vector<std::string> names) { carriers_ = std::move(names); }

  // Moves to the next option: false after the last. Refuses an argument that
  // is not "--name...", a flag given a value, an option missing its value and
  // a value that starts with "--" (except a carrier's); answers --help itself.
  bool Next();

  const std::string &Name() const { return name_; }
  // The option's text; empty for a flag.
  const std::string &Value() const { return value_; }

  // The value as an integer in [lo, hi], or the refusal naming the range.
  long long Int(long long lo, long long hi) const;
  // The value as a comma-separated list of integers, each in [lo, hi].
  std::vector<long long> Ints(long long lo, long long hi) const;
  // The value as a finite real number.
  double Real() const;

  // Refusals in the program's name.
  [[noreturn]] void Fail(const std::string &message) const;
  // "unknown option --NAME (see --help)".
  [[noreturn]] void Unknown() const;

 private:
  long long parseInt(const std::string &text, long long lo, long long hi) const;

  std::string program_;
  int argc_;
  char **argv_;
  std::vector<std::string> flags_;
  std::vector<std::string> carriers_;
  std::string help_;
  int next_ = 1;
  std::string name_, value_;
};

}  // namespace fenkcmd
