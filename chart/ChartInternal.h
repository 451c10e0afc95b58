// Internal knobs of the chart layer, for its own tests only.
#ifndef FENK_CHARTINTERNAL_H
#define FENK_CHARTINTERNAL_H

#include <cstddef>

namespace fenkchart {
namespace internal {

// Largest tile width (pixels, at most 32767) and band size (bytes) used by
// makeChart. 0 restores the defaults (16384 and 16 MB).
void setTileLimits(int tileWidth, std::size_t bandBytes);

}  // namespace internal
}  // namespace fenkchart

#endif
