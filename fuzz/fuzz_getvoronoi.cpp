// GetVoronoi and both GetNeighborhoodSystem variants on fuzzed sites: grid
// points (duplicates, collinear rows), fine fractions, raw doubles (NaN,
// infinities, huge and tiny values) and scaled integers. Results must be
// consistent, and a diagram that SaveVoronoi writes must load back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Voronoi.h"

using namespace fenkvoronoi;

namespace {

// A cursor over the fuzz input that never fails: once the bytes run out, u8 gives 0, so a site cut
// off in the middle is still completed with zeros.
struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t u8() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  double raw() {
    // The first byte read becomes the highest: 3F F0 and six zero bytes give 1.0. An input that
    // ends early leaves the low bytes zero.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | u8();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  Bytes b{data, size};
  const int dummies = b.u8() % 4;
  const bool weighted = b.u8() & 1;
  std::vector<SPoint> sites;
  // Each round takes at least the mode byte, so the loop ends; the cap bounds the work of one
  // input.
  while (b.n > 0 && sites.size() < 400) {
    const uint8_t mode = b.u8();
    SPoint pt;
    switch (mode % 4) {
      case 0:
        // The remainder keeps its sign, so coordinates are whole numbers from -7 to 7 and repeated
        // sites are common.
        pt.m_psXY.m_dX = static_cast<int8_t>(b.u8()) % 8;
        pt.m_psXY.m_dY = static_cast<int8_t>(b.u8()) % 8;
        break;
      case 1:
        // Hundredths from -327.68 to 327.67.
        pt.m_psXY.m_dX = static_cast<int16_t>(b.u8() << 8 | b.u8()) / 100.0;
        pt.m_psXY.m_dY = static_cast<int16_t>(b.u8() << 8 | b.u8()) / 100.0;
        break;
      case 2:
        pt.m_psXY.m_dX = b.raw();
        pt.m_psXY.m_dY = b.raw();
        break;
      default: {
        // Both coordinates share the exponent. At the ends the power becomes 0 or infinity, and 0
        // times infinity is NaN, so this mode can also give sites that are not finite.
        const int e = static_cast<int8_t>(b.u8()) * 3;  // -384 .. 381
        pt.m_psXY.m_dX = static_cast<int8_t>(b.u8()) * std::pow(10.0, e);
        pt.m_psXY.m_dY = static_cast<int8_t>(b.u8()) * std::pow(10.0, e);
        break;
      }
    }
    // The index equals the position in `sites`, which the checks on `keep` below rely on.
    pt.m_nIndex = static_cast<int>(sites.size());
    sites.push_back(pt);
  }
  if (sites.empty()) return 0;
  const int n = static_cast<int>(sites.size());
  bool finite = true;
  for (const SPoint &pt : sites) finite = finite && std::isfinite(pt.m_psXY.m_dX) && std::isfinite(pt.m_psXY.m_dY);

  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  std::string message;
  const bool ok = CVoronoi::GetVoronoi(sites, keep, minMax, scale, edges, &message);
  // Sites that are not finite have to be refused. Finite ones may be refused too, but then without
  // edges and with a message.
  if (!finite && ok) std::abort();
  if (!ok) {
    if (!edges.empty() || message.empty()) std::abort();
    return 0;
  }
  // A single site may succeed without any edge, so the checks below start at two.
  if (n == 1) return 0;
  if (keep.size() != sites.size() || minMax.size() != 4 || scale.size() != 4 || edges.empty()) std::abort();
  for (double d : minMax)
    if (!std::isfinite(d)) std::abort();
  for (const CEdge &e : edges) {
    if (!std::isfinite(e.m_dA) || !std::isfinite(e.m_dB) || !std::isfinite(e.m_dC)) std::abort();
    // The range test comes first because the index then selects the entry of `keep`.
    for (const SPoint &r : e.m_ptReg)
      if (r.m_nIndex < 0 || r.m_nIndex >= n || !keep[static_cast<size_t>(r.m_nIndex)]) std::abort();
  }

  // The last `dummies` sites do not count as individuals, but one individual remains: 5 sites with
  // 2 dummies give 3, and 2 sites with 3 dummies give 1.
  const int individuals = n - dummies > 0 ? n - dummies : 1;
  std::vector<std::vector<int>> ns;
  if (!CVoronoi::GetNeighborhoodSystem(individuals, edges, ns)) std::abort();
  if (ns.size() != static_cast<size_t>(individuals)) std::abort();
  for (size_t i = 0; i < ns.size(); ++i)
    for (int j : ns[i]) {
      // Neighbourhood must be mutual: when j is in the list of i, i must be in the list of j. The
      // range is tested before j is used as an index.
      if (j < 0 || j >= individuals) std::abort();
      bool back = false;
      for (int k : ns[static_cast<size_t>(j)]) back = back || k == static_cast<int>(i);
      if (!back) std::abort();
    }
  std::vector<std::vector<CNeighbor>> wns;
  if (!CVoronoi::GetNeighborhoodSystem(sites, minMax, individuals, edges, wns, weighted)) std::abort();
  // The weight test is written as a negated range so that NaN fails it as well.
  for (const std::vector<CNeighbor> &list : wns)
    for (const CNeighbor &nb : list)
      if (nb.m_nIndex < 0 || nb.m_nIndex >= individuals || !(nb.m_dWeight > 0 && nb.m_dWeight <= 1)) std::abort();

  static const std::string path = fuzz::TempPath("voronoi.txt");
  // A refused save is accepted, but a saved diagram must load. Sites and edges are compared by
  // number only, the neighbour lists and `keep` by content.
  if (CVoronoi::SaveVoronoi(sites, keep, minMax, scale, edges, ns, path)) {
    std::vector<SPoint> sites2;
    std::vector<bool> keep2;
    std::vector<double> minMax2, scale2;
    std::vector<CEdge> edges2;
    std::vector<std::vector<int>> ns2;
    if (!CVoronoi::LoadVoronoi(sites2, keep2, minMax2, scale2, edges2, ns2, path)) std::abort();
    if (sites2.size() != sites.size() || edges2.size() != edges.size() || ns2 != ns || keep2 != keep) std::abort();
  }
  return 0;
}
