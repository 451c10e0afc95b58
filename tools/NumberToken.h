// Numbers of the tools' input tables, one token each.
//
// What: a token read as a number only when the whole token is the number,
// without the locale (std::from_chars). An optional leading '+' is taken, as
// the engine's readers take it, but not before another sign ("+-3" is no
// number).
#ifndef FENK_TOOLS_NUMBERTOKEN_H
#define FENK_TOOLS_NUMBERTOKEN_H

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace fenktools {

// An integer or a real (T: an integer type or double); false when the token
// is anything else or out of T's range.
template <class T>
bool ParseNumberToken(std::string_view s, T &value) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  const char *end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// A finite real.
inline bool ParseFiniteToken(std::string_view s, double &value) {
  return ParseNumberToken(s, value) && std::isfinite(value);
}

}  // namespace fenktools

#endif
