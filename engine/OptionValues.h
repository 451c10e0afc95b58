// Values of command-line options, read the engine's way: the leading number of
// the text behind the option name, 0 when there is none, no error.
#ifndef FENK_OPTIONVALUES_H
#define FENK_OPTIONVALUES_H

#include <climits>
#include <cstdlib>

namespace fenk {

// Base-10 leading integer of `text`; saturates at the int range instead of
// wrapping, so a huge count is refused as huge rather than read as negative.
inline int leadingInt(const char *text) {
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace fenk

#endif
