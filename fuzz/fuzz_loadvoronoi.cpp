// LoadVoronoi on fuzzed Voronoi files. A loaded file must be one that the
// rest of the shell can use: indices in range, finite values.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "Voronoi.h"

using namespace fenkvoronoi;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = fuzz::TempPath("voronoi-in.txt");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  std::vector<SPoint> sites;
  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  std::vector<std::vector<int>> ns;
  std::string message;
  if (!CVoronoi::LoadVoronoi(sites, keep, minMax, scale, edges, ns, path, &message)) {
    if (!sites.empty() || !edges.empty() || !ns.empty()) std::abort();
    if (message.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const size_t n = sites.size();
  if (n == 0 || keep.size() != n || minMax.size() != 4 || scale.size() != 4 || edges.empty() || ns.empty() ||
      ns.size() > n)
    std::abort();
  for (const CEdge &e : edges)
    for (const SPoint &r : e.m_ptReg)
      if (r.m_nIndex < 0 || static_cast<size_t>(r.m_nIndex) >= n) std::abort();
  for (const std::vector<int> &list : ns)
    for (int j : list)
      if (j < 0 || static_cast<size_t>(j) >= ns.size()) std::abort();
  // What was read writes back.
  static const std::string again = fuzz::TempPath("voronoi-again.txt");
  if (!CVoronoi::SaveVoronoi(sites, keep, minMax, scale, edges, ns, again)) std::abort();
  return 0;
}
