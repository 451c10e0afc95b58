// Which instruction set the sweeps' inner sums run on.
// What it does: picks, once per process, the path that the environment
// variable FENK_KERNELS asks for ("scalar", "avx2" or "avx512") or, unset
// or unknown, AVX-512 where the processor has it and the scalar kernel
// elsewhere (the AVX2 forms run only when asked for: on the processor
// measured they were slower than the scalar kernel). A path the processor
// lacks gives the widest it has below it. Every path gives the same bits;
// the scalar one is the reference.
// Contract: ActiveKernelPath() is safe from any thread; tests may switch the
// path with SetKernelPathForTest, between runs only.
#ifndef FENK_KERNELPATH_H
#define FENK_KERNELPATH_H

namespace fenk {

enum class KernelPath { kScalar = 0, kAvx2 = 1, kAvx512 = 2 };

// The path the sums take.
KernelPath ActiveKernelPath();
// Whether this processor runs the path.
bool KernelPathSupported(KernelPath path);
// "scalar", "avx2" or "avx512".
const char *KernelPathName(KernelPath path);
// Tests: the path from now on (a path the processor lacks is refused: false).
bool SetKernelPathForTest(KernelPath path);

}  // namespace fenk

#endif
