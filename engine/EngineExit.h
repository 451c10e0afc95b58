// An engine failure: the exit status and the message that tells it. Library
// code never prints a failure nor ends the process; it throws EngineExit with
// the message, and only a command-line program prints it (PrintMessage, at
// the point where it catches) while the shell shows message() in its
// warnings. The message keeps each piece's stream and exact text (line ends
// included), so the command line prints what it always printed, in the same
// order across standard output and standard error.
#ifndef FENK_ENGINEEXIT_H
#define FENK_ENGINEEXIT_H

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fenk {

// One piece of a failure's message, written verbatim on its stream.
struct MessagePart {
  std::string text;  // with its line end, if it has one
  bool toStderr = false;
};

// A whole line on standard output / standard error.
inline MessagePart OutLine(std::string text) { return {std::move(text) + "\n", false}; }
inline MessagePart ErrLine(std::string text) { return {std::move(text) + "\n", true}; }

class EngineExit : public std::runtime_error {
 public:
  explicit EngineExit(int exitStatus, std::vector<MessagePart> message = {})
      : std::runtime_error(join(message)), status(exitStatus), parts_(std::move(message)) {}

  int status;  // process exit status (1 after an error)

  const std::vector<MessagePart> &parts() const { return parts_; }
  // The message as text, without the last line end; empty when none was carried.
  std::string message() const { return what(); }

 private:
  static std::string join(const std::vector<MessagePart> &parts) {
    std::string s;
    for (const MessagePart &p : parts) s += p.text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::vector<MessagePart> parts_;
};

// Throws EngineExit{1} carrying `line` as a whole line on standard output.
[[noreturn]] inline void Fail(const std::string &line) { throw EngineExit(1, {OutLine(line)}); }

// Writes the carried message as the engine printed it at the failure: each
// piece on its stream, flushed, so the merged order is kept.
inline void PrintMessage(const EngineExit &e, std::ostream &out, std::ostream &err) {
  for (const MessagePart &p : e.parts()) {
    std::ostream &s = p.toStderr ? err : out;
    s << p.text;
    s.flush();
  }
}

}  // namespace fenk

#endif
