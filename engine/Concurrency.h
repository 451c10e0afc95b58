// What the process's limits say about running work side by side.
#ifndef FENK_CONCURRENCY_H
#define FENK_CONCURRENCY_H

namespace fenk {

// Whether the process runs under an address-space limit (ulimit -v).
bool AddressSpaceLimited();

}  // namespace fenk

#endif
