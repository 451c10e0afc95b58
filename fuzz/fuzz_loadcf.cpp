// LoadCF (the sampler state file) on fuzzed files, for fuzzed K, L, allele
// counts and N. A refused file leaves z and p as they were.
#include <cstdlib>

#include "FuzzSupport.h"
#include "IOUtilities.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<8> in(data, size);
  const int K = in.pick(0, 1, 3), L = in.pick(1, 1, 3), N = in.pick(2, 1, 4);
  static const std::string path = fuzz::TempPath("cf.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;

  DBL_VCTR_3D p(K, DBL_VCTR_2D(L));
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l) p[k][l].assign(static_cast<size_t>(in.pick(3 + l, 1, 3)), 0.5);
  INT_VCTR_1D z(N, 0);
  const DBL_VCTR_3D p0 = p;
  const INT_VCTR_1D z0 = z;
  std::string message;
  if (!LoadCF(z, p, path, &message)) {
    if (p != p0 || z != z0) std::abort();
    return 0;
  }
  if (z.size() != z0.size() || p.size() != p0.size()) std::abort();
  for (int c : z)
    if (c < 0 || c >= K) std::abort();  // memberships index the clusters
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l)
      if (p[k][l].size() != p0[k][l].size()) std::abort();
  return 0;
}
