// Calls that must end the run: what they throw, and that they print nothing
// themselves (only the command line prints a failure's message).
#ifndef FENK_TESTS_ENGINE_EXIT_SUPPORT_H
#define FENK_TESTS_ENGINE_EXIT_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineExit.h"

struct Ending {
  int status = 0;             // 0: nothing was thrown
  std::string printed;        // what the call itself wrote on both streams
  std::string out, err;       // the carried message, by the stream it belongs on
};

inline Ending EndingOf(const std::function<void()> &f) {
  Ending e;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const fenk::EngineExit &x) {
    e.status = x.status;
    for (const fenk::MessagePart &p : x.parts()) (p.toStderr ? e.err : e.out) += p.text;
  }
  e.printed = testing::internal::GetCapturedStdout();
  e.printed += testing::internal::GetCapturedStderr();
  return e;
}

#endif
