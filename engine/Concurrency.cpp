/*
 * Reads the soft address-space limit; a failed query counts as unlimited.
 */
#include "Concurrency.h"

#include <sys/resource.h>

namespace fenk {

bool AddressSpaceLimited() {
  rlimit r;
  return getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY;
}

}  // namespace fenk
