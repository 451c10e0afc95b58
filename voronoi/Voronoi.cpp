#include "Voronoi.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <set>

#include "Chart.h"
#include "HalfEdgeList.h"
#include "PriorityQueue.h"
#include "RegularFile.h"
#include "VoronoiGeometry.h"

namespace fenkvoronoi {

int CVoronoi::m_nIndex = 0;
namespace {

// A failure: its line goes to the caller, who shows it where its user looks.
bool Refuse(std::string *psMessage, const std::string &sLine) {
  if (psMessage != nullptr) *psMessage = sLine;
  return false;
}

// A picture the chart layer could not write: the file and the layer's reason
// (the system's, for a failed write).
bool PictureNotWritten(std::string *psMessage, const std::string &File, const std::string &sWhy,
                       const char *strOperation) {
  return Refuse(psMessage, "Cannot write file " + File + ": " + sWhy + " - CVoronoi::" + strOperation);
}

// Sites closer than this fraction of the data range (in x and in y) to an
// earlier site are near-duplicates: their cells would be slivers whose vertices
// the sweep cannot place reliably.
const double DUPLICATE_TOLERANCE = 1e-7;

// The sort order of the sweep, with the index as a last key so that among sites
// at the same position the one with the lowest index comes first (and is kept).
bool SiteLess(const SPoint &a, const SPoint &b) {
  if (CVoronoi::PointLess(a, b)) return true;
  if (CVoronoi::PointLess(b, a)) return false;
  return a.m_nIndex < b.m_nIndex;
}

// Keep mark per sorted position: 0 for a site that lies within the tolerance
// (|dx| < dXE and |dy| < dYE) of any earlier site, or exactly on an earlier site.
// Equivalent to comparing every pair: since the sites are sorted by y, only the
// sites less than dYE below a site (a window of consecutive positions) can be
// close to it. A small window is scanned; a crowded one (many sites sharing
// nearly one y) is searched through an ordered set of its x values, so that no
// input makes the scan quadratic.
std::vector<char> MarkNearDuplicates(const std::vector<SPoint> &vpt, double dXE, double dYE) {
  const std::size_t n = vpt.size();
  std::vector<char> vcKeep(n, 1);
  // Equal positions are adjacent in the sort order.
  for (std::size_t k = 1; k < n; ++k)
    if (vpt[k].m_psXY == vpt[k - 1].m_psXY) vcKeep[k] = 0;
  if (!(dXE > 0.0 && dYE > 0.0)) return vcKeep;  // a strict "< 0" never holds

  // Windows up to this many sites are scanned directly: cheaper than a tree.
  const std::size_t SMALL_WINDOW = 32;
  std::multiset<double> msWindow;  // x of the sites lo ... k-1 while bIndexed
  bool bIndexed = false;
  std::size_t lo = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double xk = vpt[k].m_psXY.m_dX;
    const double yk = vpt[k].m_psXY.m_dY;
    while (lo < k && !(std::fabs(vpt[lo].m_psXY.m_dY - yk) < dYE)) {
      if (bIndexed) msWindow.erase(msWindow.find(vpt[lo].m_psXY.m_dX));
      ++lo;
    }
    if (k - lo > SMALL_WINDOW && !bIndexed) {
      for (std::size_t i = lo; i < k; ++i) msWindow.insert(vpt[i].m_psXY.m_dX);
      bIndexed = true;
    } else if (k - lo <= SMALL_WINDOW && bIndexed) {
      msWindow.clear();
      bIndexed = false;
    }
    if (vcKeep[k]) {
      if (!bIndexed) {
        for (std::size_t i = lo; i < k; ++i)
          if (std::fabs(vpt[i].m_psXY.m_dX - xk) < dXE) {
            vcKeep[k] = 0;
            break;
          }
      } else {
        // A margin wider than the tolerance (rounding included); the exact test decides.
        const double dMargin = 2.0 * dXE + 4.0 * 2.220446049250313e-16 * std::fabs(xk);
        for (auto it = msWindow.lower_bound(xk - dMargin); it != msWindow.end() && *it <= xk + dMargin; ++it)
          if (std::fabs(*it - xk) < dXE) {
            vcKeep[k] = 0;
            break;
          }
      }
    }
    if (bIndexed) msWindow.insert(xk);
  }
  return vcKeep;
}

// Kept sites must differ by at least this much in x or in y. The sweep squares
// coordinate differences and multiplies coordinates by them; from this
// separation up (2^-485, about 1e-146) those squares stay 1/DBL_EPSILON above
// the smallest normal double (DBL_MIN / DBL_EPSILON = 2^-970), so whatever a
// product loses to underflow is below the rounding of the terms it is added to.
// Closer sites (a set scaled to about 1e-146 or less) would have their squared
// differences flushed to zero or to a few subnormal bits, and the diagram would
// come out wrong without any sign of it.
const double MIN_SEPARATION = 0x1p-485;

bool Finite(double d) { return std::isfinite(d); }

bool FinitePosition(const SPosition &ps) { return Finite(ps.m_dX) && Finite(ps.m_dY); }

void ClearOutputs(std::vector<bool> &vbKeep, std::vector<double> &vdDataMinMax, std::vector<double> &vdDataScale,
                  std::vector<CEdge> &veResult) {
  vbKeep.clear();
  vdDataMinMax.clear();
  vdDataScale.clear();
  veResult.clear();
}

void AppendEdge(const SEdge *pe, std::vector<CEdge> &veResult) {
  CEdge e;
  CVoronoi::CopyEdge(pe, &e);
  veResult.push_back(e);
}

}  // namespace

bool CVoronoi::PointLess(const SPoint &ptA, const SPoint &ptB) {
  return ptA.m_psXY.m_dY < ptB.m_psXY.m_dY ||
         (ptA.m_psXY.m_dY == ptB.m_psXY.m_dY && ptA.m_psXY.m_dX < ptB.m_psXY.m_dX);
}

SPoint *CVoronoi::NextSite(std::vector<SPoint> &vptX) {
  if (m_nIndex < 0 || static_cast<std::size_t>(m_nIndex) >= vptX.size()) return nullptr;
  return &vptX[static_cast<std::size_t>(m_nIndex++)];
}

bool CVoronoi::CopyEdge(const SEdge *peSrc, CEdge *peDst) {
  if (peSrc == nullptr || peDst == nullptr) return false;
  SPoint ptMissing;
  ptMissing.m_psXY.m_dX = MISSING_POINT;
  ptMissing.m_psXY.m_dY = MISSING_POINT;
  ptMissing.m_nIndex = 0;
  peDst->m_dA = peSrc->m_dA;
  peDst->m_dB = peSrc->m_dB;
  peDst->m_dC = peSrc->m_dC;
  for (int i = 0; i < 2; ++i) {
    peDst->m_ptEnd[i] = peSrc->m_pptEnd[i] ? *peSrc->m_pptEnd[i] : ptMissing;
    peDst->m_ptReg[i] = peSrc->m_pptReg[i] ? *peSrc->m_pptReg[i] : ptMissing;
  }
  peDst->m_nIndex = peSrc->m_nIndex;
  return true;
}

bool CVoronoi::CopyEdge(CEdge *peSrc, SEdge *peDst) {
  if (peSrc == nullptr || peDst == nullptr) return false;
  peDst->m_dA = peSrc->m_dA;
  peDst->m_dB = peSrc->m_dB;
  peDst->m_dC = peSrc->m_dC;
  for (int i = 0; i < 2; ++i) {
    peDst->m_pptEnd[i] = IsMissingPoint(peSrc->m_ptEnd[i]) ? nullptr : &peSrc->m_ptEnd[i];
    peDst->m_pptReg[i] = IsMissingPoint(peSrc->m_ptReg[i]) ? nullptr : &peSrc->m_ptReg[i];
  }
  peDst->m_nIndex = peSrc->m_nIndex;
  return true;
}

bool CVoronoi::GetVoronoi(std::vector<SPoint> vptX, std::vector<bool> &vbKeep, std::vector<double> &vdDataMinMax,
                          std::vector<double> &vdDataScale, std::vector<CEdge> &veResult, std::string *psMessage) {
  if (vptX.empty()) {
    return Refuse(psMessage, "No Voronoi Points - CVoronoi::GetVoronoi");
  }
  const std::size_t n = vptX.size();
  for (const SPoint &pt : vptX) {
    if (!FinitePosition(pt.m_psXY)) {
      ClearOutputs(vbKeep, vdDataMinMax, vdDataScale, veResult);
      return Refuse(psMessage, "Non-finite Voronoi Point - CVoronoi::GetVoronoi");
    }
    // The keep flags are addressed by index.
    if (pt.m_nIndex < 0 || static_cast<std::size_t>(pt.m_nIndex) >= n) {
      ClearOutputs(vbKeep, vdDataMinMax, vdDataScale, veResult);
      return Refuse(psMessage, "Wrong Voronoi Point Index - CVoronoi::GetVoronoi");
    }
  }
  if (n == 1) return true;

  ClearOutputs(vbKeep, vdDataMinMax, vdDataScale, veResult);
  std::sort(vptX.begin(), vptX.end(), SiteLess);

  double dXMin = vptX[0].m_psXY.m_dX, dXMax = dXMin;
  for (const SPoint &pt : vptX) {
    dXMin = std::min(dXMin, pt.m_psXY.m_dX);
    dXMax = std::max(dXMax, pt.m_psXY.m_dX);
  }
  const double dYMin = vptX.front().m_psXY.m_dY;
  const double dYMax = vptX.back().m_psXY.m_dY;

  CVoronoiGeometry vgGeometry(dXMin, dXMax, dYMin, dYMax);
  const double dXE = (dXMax - dXMin) * DUPLICATE_TOLERANCE;
  const double dYE = (dYMax - dYMin) * DUPLICATE_TOLERANCE;
  if (!Finite(dXE) || !Finite(dYE) || !Finite(vgGeometry.GetXMinLmt()) || !Finite(vgGeometry.GetXMaxLmt()) ||
      !Finite(vgGeometry.GetYMinLmt()) || !Finite(vgGeometry.GetYMaxLmt())) {
    return Refuse(psMessage, "Voronoi Points Out of Range - CVoronoi::GetVoronoi");
  }

  vbKeep.assign(n, true);
  const std::vector<char> vcKeep = MarkNearDuplicates(vptX, dXE, dYE);
  std::size_t m = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (vcKeep[k])
      vptX[m++] = vptX[k];
    else
      vbKeep[static_cast<std::size_t>(vptX[k].m_nIndex)] = false;
  }
  vptX.resize(m);

  // The kept sites differ by at least the tolerances in x or in y; only when a
  // tolerance is below the separation can two of them be too close.
  if (!(dXE >= MIN_SEPARATION && dYE >= MIN_SEPARATION)) {
    const std::vector<char> vcApart = MarkNearDuplicates(vptX, MIN_SEPARATION, MIN_SEPARATION);
    if (std::find(vcApart.begin(), vcApart.end(), 0) != vcApart.end()) {
      ClearOutputs(vbKeep, vdDataMinMax, vdDataScale, veResult);
      return Refuse(psMessage, "Voronoi Points Too Close - CVoronoi::GetVoronoi");
    }
  }

  // About 2 sqrt(m) beach-line buckets and 4 sqrt(m) queue buckets keep the walks
  // of both structures short on scattered data.
  const int s = static_cast<int>(std::sqrt(static_cast<double>(m) + 4.0));
  CHalfEdgeList hlBeach(dXMin, dXMax, 2 * s);
  CPriorityQueue pqEvents(dYMin, dYMax, 4 * s);
  vdDataScale = {vgGeometry.GetXMinLmt(), vgGeometry.GetXMaxLmt(), vgGeometry.GetYMinLmt(),
                 vgGeometry.GetYMaxLmt()};
  vdDataMinMax = {dXMin, dXMax, dYMin, dYMax};
  veResult.reserve(3 * m);

  bool bOverflow = false;  // a bisector, vertex or event key that is not finite
  auto edgeOk = [](const SEdge *pe) { return Finite(pe->m_dA) && Finite(pe->m_dB) && Finite(pe->m_dC); };
  // Queues phe for vertex p, a circle through pptSite, unless p or its key
  // overflowed. The key comes from the site rather than as p's y + radius:
  // for nearly collinear sites that sum cancels and misorders circle events
  // against site events.
  auto queue = [&](SHalfEdge *phe, SPoint *p, const SPoint *pptSite) {
    const double dKey = vgGeometry.CircleTop(p, pptSite);
    if (!FinitePosition(p->m_psXY) || !Finite(dKey)) {
      bOverflow = true;
      return;
    }
    pqEvents.InsertKey(phe, p, dKey);
  };

  m_nIndex = 0;
  SPoint *pptBottom = NextSite(vptX);
  SPoint *pptNew = NextSite(vptX);
  SPosition psStar;
  while (!bOverflow) {
    if (!pqEvents.Empty()) psStar = pqEvents.GetMinPosition();
    if (pptNew != nullptr &&
        (pqEvents.Empty() || pptNew->m_psXY.m_dY < psStar.m_dY ||
         (pptNew->m_psXY.m_dY == psStar.m_dY && pptNew->m_psXY.m_dX < psStar.m_dX))) {
      // Site event: the new site splits the arc above it.
      SHalfEdge *pheLbnd = hlBeach.GetLftBnd(&pptNew->m_psXY);
      SHalfEdge *pheRbnd = hlBeach.GetRht(pheLbnd);
      SPoint *pptBot = hlBeach.GetRhtRegPnt(pheLbnd, pptBottom);
      SEdge *pe = vgGeometry.Bisect(pptBot, pptNew);
      if (!edgeOk(pe)) {
        bOverflow = true;
        break;
      }
      SHalfEdge *pheBisector = hlBeach.Create(pe, 0);
      hlBeach.Insert(pheLbnd, pheBisector);
      SPoint *p = vgGeometry.Intersect(pheLbnd, pheBisector);
      if (p != nullptr) {
        pqEvents.Delete(pheLbnd);
        queue(pheLbnd, p, pptNew);
      }
      pheLbnd = pheBisector;
      pheBisector = hlBeach.Create(pe, 1);
      hlBeach.Insert(pheLbnd, pheBisector);
      p = vgGeometry.Intersect(pheBisector, pheRbnd);
      if (p != nullptr) queue(pheBisector, p, pptNew);
      pptNew = NextSite(vptX);
    } else if (!pqEvents.Empty()) {
      // Circle event: an arc vanishes at vertex v.
      SHalfEdge *pheLbnd = pqEvents.ExtractMinHalfEdge();
      SHalfEdge *pheLLbnd = hlBeach.GetLft(pheLbnd);
      SHalfEdge *pheRbnd = hlBeach.GetRht(pheLbnd);
      SHalfEdge *pheRRbnd = hlBeach.GetRht(pheRbnd);
      SPoint *pptBot = hlBeach.GetLftRegPnt(pheLbnd, pptBottom);
      SPoint *pptTop = hlBeach.GetRhtRegPnt(pheRbnd, pptBottom);
      SPoint *v = pheLbnd->m_pptVertex;
      vgGeometry.MakeVertex(v);
      if (vgGeometry.EndPoint(pheLbnd->m_peEdge, pheLbnd->m_nSide, v)) AppendEdge(pheLbnd->m_peEdge, veResult);
      if (vgGeometry.EndPoint(pheRbnd->m_peEdge, pheRbnd->m_nSide, v)) AppendEdge(pheRbnd->m_peEdge, veResult);
      hlBeach.Delete(pheLbnd);
      pqEvents.Delete(pheRbnd);
      hlBeach.Delete(pheRbnd);
      int nSide = 0;
      if (pptBot->m_psXY.m_dY > pptTop->m_psXY.m_dY) {
        std::swap(pptBot, pptTop);
        nSide = 1;
      }
      SEdge *pe = vgGeometry.Bisect(pptBot, pptTop);
      if (!edgeOk(pe)) {
        bOverflow = true;
        break;
      }
      SHalfEdge *pheBisector = hlBeach.Create(pe, nSide);
      hlBeach.Insert(pheLLbnd, pheBisector);
      if (vgGeometry.EndPoint(pe, 1 - nSide, v)) AppendEdge(pe, veResult);
      SPoint *p = vgGeometry.Intersect(pheLLbnd, pheBisector);
      if (p != nullptr) {
        pqEvents.Delete(pheLLbnd);
        queue(pheLLbnd, p, pptBot);
      }
      p = vgGeometry.Intersect(pheBisector, pheRRbnd);
      if (p != nullptr) queue(pheBisector, p, pptBot);
    } else {
      break;
    }
  }

  if (bOverflow) {
    ClearOutputs(vbKeep, vdDataMinMax, vdDataScale, veResult);
    return Refuse(psMessage, "Voronoi Points Out of Range - CVoronoi::GetVoronoi");
  }

  for (SHalfEdge *phe = hlBeach.GetRht(hlBeach.GetLftEnd()); phe != hlBeach.GetRhtEnd(); phe = hlBeach.GetRht(phe))
    AppendEdge(phe->m_peEdge, veResult);

  if (veResult.empty()) {
    return Refuse(psMessage, "Failed to find any Voronoi edge - CVoronoi::GetVoronoi");
  }
  return true;
}

bool CVoronoi::GetNeighborhoodSystem(int nNoP, const std::vector<CEdge> &veVoronoi,
                                     std::vector<std::vector<int>> &vvnNS, std::string *psMessage) {
  if (veVoronoi.empty()) {
    return Refuse(psMessage, "No Voronoi Edges - CVoronoi::GetNeighborhoodSystem");
  }
  vvnNS.assign(nNoP > 0 ? static_cast<std::size_t>(nNoP) : 0, std::vector<int>());
  // One pass over the edges gives each list the order of a pass per individual:
  // edge by edge, site 0 before site 1. A counting pass first sizes every list
  // exactly, so each list is allocated once.
  std::vector<int> vnCount(vvnNS.size(), 0);
  for (const CEdge &e : veVoronoi) {
    const int n0 = e.m_ptReg[0].m_nIndex;
    const int n1 = e.m_ptReg[1].m_nIndex;
    if (n0 >= 0 && n0 < nNoP && n1 < nNoP) ++vnCount[static_cast<std::size_t>(n0)];
    if (n1 >= 0 && n1 < nNoP && n0 < nNoP) ++vnCount[static_cast<std::size_t>(n1)];
  }
  for (std::size_t i = 0; i < vvnNS.size(); ++i) vvnNS[i].reserve(static_cast<std::size_t>(vnCount[i]));
  for (const CEdge &e : veVoronoi) {
    const int n0 = e.m_ptReg[0].m_nIndex;
    const int n1 = e.m_ptReg[1].m_nIndex;
    if (n0 >= 0 && n0 < nNoP && n1 < nNoP) vvnNS[static_cast<std::size_t>(n0)].push_back(n1);
    if (n1 >= 0 && n1 < nNoP && n0 < nNoP) vvnNS[static_cast<std::size_t>(n1)].push_back(n0);
  }
  return true;
}

bool CVoronoi::GetNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataMinMax, int N,
                                     const std::vector<CEdge> &veVoronoi, std::vector<std::vector<CNeighbor>> &vvnNS,
                                     bool bUseWeight, std::string *psMessage) {
  if (vptX.empty()) {
    return Refuse(psMessage, "No Voronoi Points - CVoronoi::GetNeighborhoodSystem");
  }
  if (static_cast<long long>(vptX.size()) < N) {
    return Refuse(psMessage, "Wrong Number of Data Points - CVoronoi::GetNeighborhoodSystem");
  }
  if (veVoronoi.empty()) {
    return Refuse(psMessage, "No Voronoi Edges - CVoronoi::GetNeighborhoodSystem");
  }
  if (bUseWeight && vdDataMinMax.size() != 4) {
    return Refuse(psMessage, "Wrong Data Min Max - CVoronoi::GetNeighborhoodSystem");
  }
  // Weights fall with distance between 5 % and 50 % of the larger data range.
  const double dRange =
      bUseWeight ? std::max(vdDataMinMax[1] - vdDataMinMax[0], vdDataMinMax[3] - vdDataMinMax[2]) : 0.0;
  auto weight = [&](int a, int b) {
    if (!bUseWeight) return 1.0;
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= vptX.size() || static_cast<std::size_t>(b) >= vptX.size())
      return 1.0;
    const double dx = vptX[static_cast<std::size_t>(a)].m_psXY.m_dX - vptX[static_cast<std::size_t>(b)].m_psXY.m_dX;
    const double dy = vptX[static_cast<std::size_t>(a)].m_psXY.m_dY - vptX[static_cast<std::size_t>(b)].m_psXY.m_dY;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.05 * dRange) return 1.0;
    if (d > 0.5 * dRange) return 0.1;
    return 0.05 * dRange / d;
  };
  vvnNS.assign(N > 0 ? static_cast<std::size_t>(N) : 0, std::vector<CNeighbor>());
  for (const CEdge &e : veVoronoi) {
    const int n0 = e.m_ptReg[0].m_nIndex;
    const int n1 = e.m_ptReg[1].m_nIndex;
    if (n0 >= 0 && n0 < N && n1 < N) vvnNS[static_cast<std::size_t>(n0)].emplace_back(n1, weight(n0, n1));
    if (n1 >= 0 && n1 < N && n0 < N) vvnNS[static_cast<std::size_t>(n1)].emplace_back(n0, weight(n1, n0));
  }
  return true;
}

// ---------------------------------------------------------------------------
// The Voronoi file. One line of tokens, each followed by one blank, no line
// break: "Voronoi-1.0", n, n sites (x y index), n keep flags (1/0), data min/max
// (4), data scale (4), m, m edges (16 tokens each), L, L lists (k, k indices).
// Doubles in the stream's default format (6 significant digits).

namespace {

const char VORONOI_MAGIC[] = "Voronoi-1.0";

// What a valid file holds, checked before writing and while reading, so that
// every file written can be read back and a file read can be used safely: sites
// and edge sites have indices 0 ... n-1, vertex numbers are not negative, every
// double is finite, neighbour lists exist only for sites (L <= n) and hold only
// indices of listed individuals (0 ... L-1).
bool ValidSite(const SPoint &pt, std::size_t n) {
  return FinitePosition(pt.m_psXY) && pt.m_nIndex >= 0 && static_cast<std::size_t>(pt.m_nIndex) < n;
}

bool ValidEnd(const SPoint &pt) {
  if (IsMissingPoint(pt)) return true;
  return FinitePosition(pt.m_psXY) && pt.m_nIndex >= 0;
}

bool ValidEdge(const CEdge &e, std::size_t n) {
  return Finite(e.m_dA) && Finite(e.m_dB) && Finite(e.m_dC) && ValidEnd(e.m_ptEnd[0]) && ValidEnd(e.m_ptEnd[1]) &&
         ValidSite(e.m_ptReg[0], n) && ValidSite(e.m_ptReg[1], n) && e.m_nIndex >= 0;
}

bool ValidList(const std::vector<int> &vn, std::size_t nLists) {
  for (int j : vn)
    if (j < 0 || static_cast<std::size_t>(j) >= nLists) return false;
  return true;
}

bool FiniteValues(const std::vector<double> &vd) {
  for (double d : vd)
    if (!Finite(d)) return false;
  return true;
}

// Removes what a failed save left, but only an ordinary file: never a device or
// anything else the path might name.
void RemovePartialFile(const std::string &File) {
  struct stat st;
  if (::stat(File.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(File.c_str());
}

// Whitespace-separated tokens of a stream, each parsed as a whole.
class CTokenReader {
 public:
  explicit CTokenReader(std::istream &is) : m_is(is) {}
  bool Word(std::string &str) { return static_cast<bool>(m_is >> str); }
  bool Int(int &n) {
    if (!(m_is >> m_strTok)) return false;
    const char *b = m_strTok.data(), *e = b + m_strTok.size();
    auto r = std::from_chars(b, e, n);
    return r.ec == std::errc() && r.ptr == e;
  }
  bool Double(double &d) {
    if (!(m_is >> m_strTok)) return false;
    const char *b = m_strTok.data(), *e = b + m_strTok.size();
    if (b != e && *b == '+') ++b;  // from_chars takes no plus sign
    auto r = std::from_chars(b, e, d, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == e && Finite(d);
  }
  bool Point(SPoint &pt) { return Double(pt.m_psXY.m_dX) && Double(pt.m_psXY.m_dY) && Int(pt.m_nIndex); }
  bool Edge(CEdge &e) {
    return Double(e.m_dA) && Double(e.m_dB) && Double(e.m_dC) && Point(e.m_ptEnd[0]) && Point(e.m_ptEnd[1]) &&
           Point(e.m_ptReg[0]) && Point(e.m_ptReg[1]) && Int(e.m_nIndex);
  }
  bool AtEnd() { return !(m_is >> m_strTok); }

 private:
  std::istream &m_is;
  std::string m_strTok;
};

}  // namespace

bool CVoronoi::SaveVoronoi(const std::vector<SPoint> &vptX, const std::vector<bool> &vbKeep,
                           const std::vector<double> &vdDataMinMax, const std::vector<double> &vdDataScale,
                           const std::vector<CEdge> &veVoronoi, const std::vector<std::vector<int>> &vvnNS,
                           const std::string &File, std::string *psMessage) {
  const char *problem = nullptr;
  if (vptX.empty())
    problem = "No Voronoi Points";
  else if (vbKeep.empty())
    problem = "No Keep Flags";
  else if (vdDataMinMax.size() != 4)
    problem = "Wrong Data Min Max";
  else if (vdDataScale.size() != 4)
    problem = "Wrong Data Scale";
  else if (veVoronoi.empty())
    problem = "No Voronoi Edges";
  else if (vvnNS.empty())
    problem = "No Voronoi Neighborhood System";
  else if (vbKeep.size() != vptX.size())
    problem = "Wrong Keep Flags";
  else if (!FiniteValues(vdDataMinMax))
    problem = "Wrong Data Min Max";
  else if (!FiniteValues(vdDataScale))
    problem = "Wrong Data Scale";
  else if (vvnNS.size() > vptX.size())
    problem = "Wrong Voronoi Neighborhood System";
  if (problem == nullptr) {
    for (const SPoint &pt : vptX)
      if (!ValidSite(pt, vptX.size())) problem = "Wrong Voronoi Point";
    for (const CEdge &e : veVoronoi)
      if (problem == nullptr && !ValidEdge(e, vptX.size())) problem = "Wrong Voronoi Edge";
    for (const std::vector<int> &vn : vvnNS)
      if (problem == nullptr && !ValidList(vn, vvnNS.size())) problem = "Wrong Voronoi Neighborhood System";
  }
  if (problem != nullptr) {
    return Refuse(psMessage, std::string(problem) + " - CVoronoi::SaveVoronoi");
  }

  errno = 0;  // so that a failure below reports its own cause
  std::ofstream os(File.c_str(), std::ios::out | std::ios::trunc);
  if (!os.is_open()) {
    return Refuse(psMessage, std::string("Cannot open file ") + File + " - CVoronoi::SaveVoronoi");
  }
  os.imbue(std::locale::classic());  // a '.' decimal point whatever the program's locale

  bool bOk = static_cast<bool>(os << VORONOI_MAGIC << ' ' << vptX.size() << ' ');
  for (std::size_t i = 0; bOk && i < vptX.size(); ++i) bOk = static_cast<bool>(os << vptX[i] << ' ');
  for (std::size_t i = 0; bOk && i < vbKeep.size(); ++i) bOk = static_cast<bool>(os << (vbKeep[i] ? 1 : 0) << ' ');
  for (std::size_t i = 0; bOk && i < 4; ++i) bOk = static_cast<bool>(os << vdDataMinMax[i] << ' ');
  for (std::size_t i = 0; bOk && i < 4; ++i) bOk = static_cast<bool>(os << vdDataScale[i] << ' ');
  if (bOk) bOk = static_cast<bool>(os << veVoronoi.size() << ' ');
  for (std::size_t i = 0; bOk && i < veVoronoi.size(); ++i) bOk = static_cast<bool>(os << veVoronoi[i] << ' ');
  if (bOk) bOk = static_cast<bool>(os << vvnNS.size() << ' ');
  for (std::size_t i = 0; bOk && i < vvnNS.size(); ++i) {
    bOk = static_cast<bool>(os << vvnNS[i].size() << ' ');
    for (std::size_t j = 0; bOk && j < vvnNS[i].size(); ++j) bOk = static_cast<bool>(os << vvnNS[i][j] << ' ');
  }
  if (bOk) bOk = static_cast<bool>(os.flush());
  os.close();
  if (bOk) bOk = !os.fail();
  if (!bOk) {
    // The stream keeps no cause: errno of the write or close that failed.
    const int nCause = errno;
    Refuse(psMessage, std::string("Cannot write file ") + File +
                          (nCause != 0 ? std::string(": ") + std::strerror(nCause) : std::string()) +
                          " - CVoronoi::SaveVoronoi");
    RemovePartialFile(File);
    return false;
  }
  return true;
}

bool CVoronoi::LoadVoronoi(std::vector<SPoint> &vptX, std::vector<bool> &vbKeep, std::vector<double> &vdDataMinMax,
                           std::vector<double> &vdDataScale, std::vector<CEdge> &veVoronoi,
                           std::vector<std::vector<int>> &vvnNS, const std::string &File,
                           std::string *psMessage) {
  // A refused file leaves every output empty.
  auto clearAll = [&] {
    vptX.clear();
    vbKeep.clear();
    vdDataMinMax.clear();
    vdDataScale.clear();
    veVoronoi.clear();
    vvnNS.clear();
  };
  clearAll();

  std::ifstream is;
  if (!fenkio::OpenRegular(is, File)) {
    return Refuse(psMessage, std::string("Cannot open file ") + File + " - CVoronoi::LoadVoronoi");
  }
  is.imbue(std::locale::classic());
  CTokenReader tr(is);

  // Reads in file order and stops at the first failure; no count that failed to
  // read (or is out of range) drives the reading of what follows it.
  const char *problem = nullptr;
  std::string strMagic;
  int n = 0, m = 0, nLists = 0;
  if (!tr.Word(strMagic) || strMagic != VORONOI_MAGIC) {
    problem = "Unknown or Old Version Voronoi File";
  } else if (!tr.Int(n) || n < 1) {
    problem = "Wrong Number of Voronoi Points";
  } else {
    for (int i = 0; problem == nullptr && i < n; ++i) {
      SPoint pt;
      if (!tr.Point(pt) || !ValidSite(pt, static_cast<std::size_t>(n)))
        problem = "Wrong Voronoi Point";
      else
        vptX.push_back(pt);
    }
    for (int i = 0; problem == nullptr && i < n; ++i) {
      int nFlag = 0;
      if (!tr.Int(nFlag) || (nFlag != 0 && nFlag != 1))
        problem = "Wrong Keep Flags";
      else
        vbKeep.push_back(nFlag == 1);
    }
    for (int i = 0; problem == nullptr && i < 4; ++i) {
      double d = 0.0;
      if (!tr.Double(d))
        problem = "Wrong Data Min Max";
      else
        vdDataMinMax.push_back(d);
    }
    for (int i = 0; problem == nullptr && i < 4; ++i) {
      double d = 0.0;
      if (!tr.Double(d))
        problem = "Wrong Data Scale";
      else
        vdDataScale.push_back(d);
    }
    if (problem == nullptr && (!tr.Int(m) || m < 1)) problem = "Wrong Number of Voronoi Edges";
    for (int i = 0; problem == nullptr && i < m; ++i) {
      CEdge e;
      if (!tr.Edge(e) || !ValidEdge(e, static_cast<std::size_t>(n)))
        problem = "Wrong Voronoi Edge";
      else
        veVoronoi.push_back(e);
    }
    if (problem == nullptr && (!tr.Int(nLists) || nLists < 1 || nLists > n))
      problem = "Wrong Number of Neighbor Lists";
    for (int i = 0; problem == nullptr && i < nLists; ++i) {
      int k = 0;
      std::vector<int> vn;
      if (!tr.Int(k) || k < 0) problem = "Wrong Neighbor List";
      for (int j = 0; problem == nullptr && j < k; ++j) {
        int nNeighbor = 0;
        if (!tr.Int(nNeighbor) || nNeighbor < 0 || nNeighbor >= nLists)
          problem = "Wrong Neighbor List";
        else
          vn.push_back(nNeighbor);
      }
      if (problem == nullptr) vvnNS.push_back(std::move(vn));
    }
    if (problem == nullptr && !tr.AtEnd()) problem = "Trailing Data in Voronoi File";
  }

  if (problem != nullptr) {
    Refuse(psMessage, std::string(problem) + " - CVoronoi::LoadVoronoi");
    clearAll();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Pictures, drawn with the chart layer.

namespace {

namespace fc = fenkchart;

// The shorter side of a picture's plot area, pixels; the longer side follows
// the data's aspect ratio up to LONG_SIDE_CAP, beyond which the picture would be
// too large to be of use (and an extreme ratio would overflow int).
const int SHORT_SIDE = 500;
const int SINGLE_POINT_SHORT_SIDE = 200;
const int LONG_SIDE_CAP = 5000;
// Room around the plot area, pixels: the plot area sits at (MARGIN, MARGIN) and
// the chart is 2 * MARGIN wider and higher than it.
const int MARGIN = 50;

const fc::Color BACKGROUND = 0xffffcc;    // pale yellow
const fc::Color TITLE_BAR = 0x804020;     // brown
const fc::Color POINT_COLOR = 0xff0000;   // individuals
const fc::Color DUMMY_COLOR = 0xffffff;   // dummy points
const fc::Color LINE_COLOR = 0xc0c0c0;    // edges and neighbour lines
const fc::Color BLACK = 0x000000;
const int CIRCLE = 7;

}  // namespace

// Shared with the other pictures of points (see Voronoi.h).
namespace PictureSizing {

// Gives a range without extent one for drawing: the extent of the other
// direction, or 1 when that has none either; wider still when the centre is so
// large that half of that would not change it.
void Spread(double &dLo, double &dHi, double dOther) {
  if (dHi > dLo) return;
  const double dC = dLo;
  double dHalf = dOther > 0.0 ? dOther / 2.0 : 0.5;
  if (!(dC - dHalf < dC + dHalf)) dHalf = std::fabs(dC) * 1e-6;
  dLo = dC - dHalf;
  dHi = dC + dHalf;
}

// Plot area size for a rectangle of width dW and height dH (both > 0): the
// shorter side nShort pixels, the longer in proportion, capped.
void PlotSize(double dW, double dH, int nShort, int &nPlotW, int &nPlotH) {
  // long * short / other, in that order: the rounding of the pixel count must
  // not depend on how the ratio is formed.
  auto longSide = [&](double dLong, double dOther) {
    const double d = dLong * nShort / dOther + 0.5;
    return !(d < LONG_SIDE_CAP) ? LONG_SIDE_CAP : static_cast<int>(d);  // compare before converting (NaN too)
  };
  if (dW > dH) {
    nPlotH = nShort;
    nPlotW = longSide(dW, dH);
  } else {
    nPlotW = nShort;
    nPlotH = longSide(dH, dW);
  }
}

}  // namespace PictureSizing

namespace {

using PictureSizing::PlotSize;
using PictureSizing::Spread;

// The frame shared by every picture: background, title bar, plot area and two
// fixed axes without ticks or labels.
std::unique_ptr<fc::XYChart> MakeFrame(const char *strTitle, int nPlotW, int nPlotH, double dXLo, double dXHi,
                                       double dYLo, double dYHi, int nTickDensity) {
  std::unique_ptr<fc::XYChart> c(new fc::XYChart(nPlotW + 2 * MARGIN, nPlotH + 2 * MARGIN, BACKGROUND, BLACK, 1));
  fc::TextBox *title = c->addTitle(strTitle, "timesbi.ttf", 14, 0xffffff, fc::kTransparent, fc::kTransparent);
  title->setBackground(TITLE_BAR, fc::kDefault, 0);
  c->setPlotArea(MARGIN, MARGIN, nPlotW, nPlotH, 0xffffff, fc::kDefault, fc::kDefault, fc::kTransparent,
                 fc::kTransparent);
  c->setClipping(0);
  struct {
    fc::Axis *axis;
    double lo, hi;
  } axes[2] = {{c->xAxis(), dXLo, dXHi}, {c->yAxis(), dYLo, dYHi}};
  for (auto &a : axes) {
    a.axis->setLinearScale(a.lo, a.hi);
    a.axis->setAutoScale(0, 0, 0);
    a.axis->setTickDensity(nTickDensity, -1);
    a.axis->setColors(fc::kLineColor, fc::kTransparent, fc::kTransparent, fc::kTransparent);
  }
  return c;
}

// A scatter layer of circles, labelled with the given values when asked for.
void AddPoints(fc::XYChart &c, const std::vector<double> &vdX, const std::vector<double> &vdY,
               const std::vector<double> &vdLabel, const char *strName, int nSize, fc::Color nFill, bool bDrawLabel) {
  fc::Layer *layer = c.addScatterLayer(vdX, vdY, strName, CIRCLE, nSize, nFill, BLACK);
  if (!bDrawLabel) return;
  layer->addExtraField(vdLabel);
  layer->setDataLabelFormat("{field0}");
  fc::TextBox *box = layer->setDataLabelStyle("", 8, fc::kTextColor, 0);
  box->setBackground(fc::kTransparent, fc::kDefault, 0);
  box->setAlignment(4);
  box->setPos(1, 0);
}

// All segments in one line layer, separated by missing values: the same picture
// as one layer per segment, at a fraction of the memory for large diagrams.
class CSegments {
 public:
  void Add(double x1, double y1, double x2, double y2) {
    m_vdX.insert(m_vdX.end(), {x1, x2, fc::kNoValue});
    m_vdY.insert(m_vdY.end(), {y1, y2, fc::kNoValue});
  }
  // Drawn under the points, as the points must stay visible where lines end.
  void AddTo(fc::XYChart &c) const {
    if (m_vdX.empty()) return;
    fc::Layer *layer = c.addLineLayer(m_vdY, LINE_COLOR, "", 0);
    layer->setXData(m_vdX);
  }

 private:
  std::vector<double> m_vdX, m_vdY;
};

template <class List>
int NeighborIndex(const List &n);
template <>
int NeighborIndex<int>(const int &n) {
  return n;
}
template <>
int NeighborIndex<CNeighbor>(const CNeighbor &n) {
  return n.m_nIndex;
}

bool FiniteRect(const std::vector<double> &vd) { return vd.size() == 4 && FiniteValues(vd) && vd[0] <= vd[1] && vd[2] <= vd[3]; }

template <class T>
bool DrawSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataScale,
                const std::vector<std::vector<T>> &vvnNS, bool bDrawLabel, const std::string &strFigName,
                std::string *psMessage) {
  const char *problem = nullptr;
  if (vptX.empty())
    problem = "No Voronoi Points";
  else if (!FiniteRect(vdDataScale))
    problem = "Wrong Data Scale";
  else if (vptX.size() < vvnNS.size())
    problem = "Wrong Neighborhood System";
  else {
    for (const std::vector<T> &vn : vvnNS)
      for (const T &n : vn)
        if (NeighborIndex<T>(n) < 0 || static_cast<std::size_t>(NeighborIndex<T>(n)) >= vptX.size())
          problem = "Wrong Neighborhood System";
    for (std::size_t i = 0; problem == nullptr && i < vvnNS.size(); ++i)
      if (!FinitePosition(vptX[i].m_psXY)) problem = "Wrong Voronoi Point";
  }
  if (problem != nullptr) {
    return Refuse(psMessage, std::string(problem) + " - CVoronoi::DrawNeighborhoodSystem");
  }
  double dXLo = vdDataScale[0], dXHi = vdDataScale[1], dYLo = vdDataScale[2], dYHi = vdDataScale[3];
  Spread(dXLo, dXHi, dYHi - dYLo);
  Spread(dYLo, dYHi, dXHi - dXLo);
  int nPlotW, nPlotH;
  PlotSize(dXHi - dXLo, dYHi - dYLo, SHORT_SIDE, nPlotW, nPlotH);
  std::unique_ptr<fc::XYChart> c = MakeFrame("Neighborhood Diagram", nPlotW, nPlotH, dXLo, dXHi, dYLo, dYHi, 50);

  CSegments segments;
  for (std::size_t k = 0; k < vvnNS.size(); ++k)
    for (const T &n : vvnNS[k]) {
      const SPosition &a = vptX[k].m_psXY, &b = vptX[static_cast<std::size_t>(NeighborIndex<T>(n))].m_psXY;
      segments.Add(a.m_dX, a.m_dY, b.m_dX, b.m_dY);
    }
  segments.AddTo(*c);
  std::vector<double> vdX, vdY, vdLabel;
  for (std::size_t i = 0; i < vvnNS.size(); ++i) {
    vdX.push_back(vptX[i].m_psXY.m_dX);
    vdY.push_back(vptX[i].m_psXY.m_dY);
    vdLabel.push_back(vptX[i].m_nIndex + 1);
  }
  AddPoints(*c, vdX, vdY, vdLabel, "Data Points", 5, POINT_COLOR, bDrawLabel);
  if (!c->makeChart(strFigName))
    return PictureNotWritten(psMessage, strFigName, c->lastError(), "DrawNeighborhoodSystem");
  return true;
}

template <class T>
bool DrawSinglePoint(int nPtIndex, const std::vector<SPoint> &vptX, const std::vector<std::vector<T>> &vvnNS,
                     bool bDrawLabel, const std::string &strFigName, std::string *psMessage) {
  const char *problem = nullptr;
  if (vptX.empty())
    problem = "No Voronoi Points";
  else if (vptX.size() < vvnNS.size())
    problem = "Wrong Neighborhood System";
  else if (nPtIndex < 0 || static_cast<std::size_t>(nPtIndex) >= vvnNS.size())
    problem = "Invalid Point Index";
  else {
    for (const T &n : vvnNS[static_cast<std::size_t>(nPtIndex)])
      if (NeighborIndex<T>(n) < 0 || static_cast<std::size_t>(NeighborIndex<T>(n)) >= vptX.size() ||
          !FinitePosition(vptX[static_cast<std::size_t>(NeighborIndex<T>(n))].m_psXY))
        problem = "Wrong Neighborhood System";
    if (!FinitePosition(vptX[static_cast<std::size_t>(nPtIndex)].m_psXY)) problem = "Wrong Voronoi Point";
  }
  if (problem != nullptr) {
    return Refuse(psMessage, std::string(problem) + " - CVoronoi::DrawNeighborhoodSystem");
  }
  const SPoint &pt = vptX[static_cast<std::size_t>(nPtIndex)];
  double dXMin = pt.m_psXY.m_dX, dXMax = dXMin, dYMin = pt.m_psXY.m_dY, dYMax = dYMin;
  std::vector<double> vdNX, vdNY, vdNLabel;
  CSegments segments;
  for (const T &n : vvnNS[static_cast<std::size_t>(nPtIndex)]) {
    const SPoint &nb = vptX[static_cast<std::size_t>(NeighborIndex<T>(n))];
    dXMin = std::min(dXMin, nb.m_psXY.m_dX);
    dXMax = std::max(dXMax, nb.m_psXY.m_dX);
    dYMin = std::min(dYMin, nb.m_psXY.m_dY);
    dYMax = std::max(dYMax, nb.m_psXY.m_dY);
    vdNX.push_back(nb.m_psXY.m_dX);
    vdNY.push_back(nb.m_psXY.m_dY);
    vdNLabel.push_back(nb.m_nIndex + 1);
    segments.Add(pt.m_psXY.m_dX, pt.m_psXY.m_dY, nb.m_psXY.m_dX, nb.m_psXY.m_dY);
  }
  Spread(dXMin, dXMax, dYMax - dYMin);
  Spread(dYMin, dYMax, dXMax - dXMin);
  const double dW = dXMax - dXMin, dH = dYMax - dYMin;
  int nPlotW, nPlotH;
  PlotSize(dW * 1.2, dH * 1.2, SINGLE_POINT_SHORT_SIDE, nPlotW, nPlotH);
  std::unique_ptr<fc::XYChart> c = MakeFrame("Neighborhood Diagram of Single Point", nPlotW, nPlotH,
                                             dXMin - 0.1 * dW, dXMax + 0.1 * dW, dYMin - 0.1 * dH,
                                             dYMax + 0.1 * dH, 20);
  segments.AddTo(*c);
  AddPoints(*c, vdNX, vdNY, vdNLabel, "Neighbors", 5, POINT_COLOR, bDrawLabel);
  AddPoints(*c, {pt.m_psXY.m_dX}, {pt.m_psXY.m_dY}, {static_cast<double>(pt.m_nIndex + 1)}, "The Point", 7,
            POINT_COLOR, bDrawLabel);
  if (!c->makeChart(strFigName))
    return PictureNotWritten(psMessage, strFigName, c->lastError(), "DrawNeighborhoodSystem");
  return true;
}

}  // namespace

bool CVoronoi::DrawVoronoi(const std::vector<SPoint> &vptX, int N, const std::vector<bool> &vbKeep,
                           const std::vector<double> &vdDataMinMax, const std::vector<CEdge> &veResult,
                           bool bDrawLabel, const std::string &strFigName, std::string *psMessage) {
  const char *problem = nullptr;
  if (vptX.empty())
    problem = "No Voronoi Points";
  else if (N < 0 || static_cast<std::size_t>(N) > vptX.size())
    problem = "Wrong Number of Voronoi Points";
  else if (vbKeep.size() != vptX.size())
    problem = "Wrong Keep Flags";
  else if (!FiniteRect(vdDataMinMax))
    problem = "Wrong Data Min Max";
  else if (veResult.empty())
    problem = "No Voronoi Edges";
  if (problem != nullptr) {
    return Refuse(psMessage, std::string(problem) + " - CVoronoi::DrawVoronoi");
  }

  double dXMin = vdDataMinMax[0], dXMax = vdDataMinMax[1], dYMin = vdDataMinMax[2], dYMax = vdDataMinMax[3];
  Spread(dXMin, dXMax, dYMax - dYMin);
  Spread(dYMin, dYMax, dXMax - dXMin);
  const CVoronoiGeometry vgGeometry(dXMin, dXMax, dYMin, dYMax);
  const double dXLo = vgGeometry.GetXMinLmt(), dXHi = vgGeometry.GetXMaxLmt();
  const double dYLo = vgGeometry.GetYMinLmt(), dYHi = vgGeometry.GetYMaxLmt();
  int nPlotW, nPlotH;
  PlotSize(dXHi - dXLo, dYHi - dYLo, SHORT_SIDE, nPlotW, nPlotH);
  std::unique_ptr<fc::XYChart> c = MakeFrame("Voronoi Diagram", nPlotW, nPlotH, dXLo, dXHi, dYLo, dYHi, 50);

  CSegments segments;
  for (const CEdge &e : veResult) {
    CEdge eCopy = e;
    SEdge se;
    CopyEdge(&eCopy, &se);
    SPosition psOne, psTwo;
    psOne.m_dX = psOne.m_dY = psTwo.m_dX = psTwo.m_dY = MISSING_POINT;
    vgGeometry.ClipEdge(&se, psOne, psTwo);
    if (psOne.m_dX == MISSING_POINT || psOne.m_dY == MISSING_POINT || psTwo.m_dX == MISSING_POINT ||
        psTwo.m_dY == MISSING_POINT)
      continue;  // wholly outside the limits
    segments.Add(psOne.m_dX, psOne.m_dY, psTwo.m_dX, psTwo.m_dY);
  }
  segments.AddTo(*c);

  // Dummy points under the individuals, so that an individual stays visible.
  for (int nPass = 1; nPass >= 0; --nPass) {
    const bool bDummy = nPass == 1;
    const std::size_t nFrom = bDummy ? static_cast<std::size_t>(N) : 0;
    const std::size_t nTo = bDummy ? vptX.size() : static_cast<std::size_t>(N);
    if (bDummy && nFrom == nTo) continue;  // no dummy points: no layer
    std::vector<double> vdX, vdY, vdLabel;
    for (std::size_t i = nFrom; i < nTo; ++i) {
      if (!vbKeep[i] || !FinitePosition(vptX[i].m_psXY)) continue;
      vdX.push_back(vptX[i].m_psXY.m_dX);
      vdY.push_back(vptX[i].m_psXY.m_dY);
      vdLabel.push_back(vptX[i].m_nIndex + 1);
    }
    AddPoints(*c, vdX, vdY, vdLabel, bDummy ? "Dummy Points" : "Data Points", 5, bDummy ? DUMMY_COLOR : POINT_COLOR,
              bDrawLabel);
  }
  if (!c->makeChart(strFigName))
    return PictureNotWritten(psMessage, strFigName, c->lastError(), "DrawVoronoi");
  return true;
}

bool CVoronoi::DrawNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataScale,
                                      const std::vector<std::vector<int>> &vvnNS, bool bDrawLabel,
                                      const std::string &strFigName, std::string *psMessage) {
  return DrawSystem(vptX, vdDataScale, vvnNS, bDrawLabel, strFigName, psMessage);
}

bool CVoronoi::DrawNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataScale,
                                      const std::vector<std::vector<CNeighbor>> &vvnNS, bool bDrawLabel,
                                      const std::string &strFigName, std::string *psMessage) {
  return DrawSystem(vptX, vdDataScale, vvnNS, bDrawLabel, strFigName, psMessage);
}

bool CVoronoi::DrawNeighborhoodSystem(int nPtIndex, const std::vector<SPoint> &vptX,
                                      const std::vector<std::vector<int>> &vvnNS, bool bDrawLabel,
                                      const std::string &strFigName, std::string *psMessage) {
  return DrawSinglePoint(nPtIndex, vptX, vvnNS, bDrawLabel, strFigName, psMessage);
}

bool CVoronoi::DrawNeighborhoodSystem(int nPtIndex, const std::vector<SPoint> &vptX,
                                      const std::vector<std::vector<CNeighbor>> &vvnNS, bool bDrawLabel,
                                      const std::string &strFigName, std::string *psMessage) {
  return DrawSinglePoint(nPtIndex, vptX, vvnNS, bDrawLabel, strFigName, psMessage);
}

}  // namespace fenkvoronoi
