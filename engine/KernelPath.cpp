#include "KernelPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace fenk {

namespace {

bool HasAvx512() {
  __builtin_cpu_init();
  // The AVX-512 kernels use byte permutes (VBMI) and 64-bit multiplies (DQ).
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vbmi");
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Unasked, AVX-512 or the scalar kernel: the AVX2 forms, whose four lanes
// pay for their permutes or gathers, were slower than the scalar kernel on
// the one processor measured (AMD Zen 4), so they run only when asked for.
KernelPath FromEnvironment() {
  const char *v = std::getenv("FENK_KERNELS");
  KernelPath want = HasAvx512() ? KernelPath::kAvx512 : KernelPath::kScalar;
  if (v && std::strcmp(v, "scalar") == 0) want = KernelPath::kScalar;
  else if (v && std::strcmp(v, "avx2") == 0) want = KernelPath::kAvx2;
  else if (v && std::strcmp(v, "avx512") == 0) want = KernelPath::kAvx512;
  while (!KernelPathSupported(want)) want = static_cast<KernelPath>(static_cast<int>(want) - 1);
  return want;
}

// -1 until first asked; read once, so a run never changes path midway.
std::atomic<int> chosen{-1};

}  // namespace

KernelPath ActiveKernelPath() {
  int c = chosen.load(std::memory_order_relaxed);
  if (c < 0) {
    c = static_cast<int>(FromEnvironment());
    int expected = -1;
    if (!chosen.compare_exchange_strong(expected, c)) c = expected;
  }
  return static_cast<KernelPath>(c);
}

bool KernelPathSupported(KernelPath path) {
  switch (path) {
    case KernelPath::kAvx512: return HasAvx512();
    case KernelPath::kAvx2: return HasAvx2();
    default: return true;
  }
}

const char *KernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::kAvx512: return "avx512";
    case KernelPath::kAvx2: return "avx2";
    default: return "scalar";
  }
}

bool SetKernelPathForTest(KernelPath path) {
  if (!KernelPathSupported(path)) return false;
  chosen.store(static_cast<int>(path));
  return true;
}

}  // namespace fenk
