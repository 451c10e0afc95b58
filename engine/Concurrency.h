// Cores the engine may use beside its own thread. Extra threads only ever do
// work whose results are the same as on one thread.
#ifndef FENK_CONCURRENCY_H
#define FENK_CONCURRENCY_H

// The machine's cores, or fewer when the process is bound to some of them,
// less the calling thread's own.
int SpareCores();

// Whether the process runs under an address-space limit (ulimit -v).
bool AddressSpaceLimited();

#endif
