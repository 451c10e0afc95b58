// Shared helpers of the Voronoi tests: one invariant checker called after every
// construction, the Qhull Delaunay oracle, a reference near-duplicate scan and
// seeded site generators, and a child process on a full disk.
#ifndef FENK_VORONOI_TEST_SUPPORT_H
#define FENK_VORONOI_TEST_SUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "FortuneStructures.h"
#include "Voronoi.h"

namespace vt {

using namespace fenkvoronoi;

// Runs `body` (returning an exit status) in a child process whose writes past
// `bytes` fail with EFBIG, as a full disk fails with ENOSPC, so that the limit
// touches nothing else; its standard error goes to /dev/null. The child's
// exit status, or -1 when it did not exit.
template <class Body>
int InChildWithFileSizeLimit(rlim_t bytes, Body body) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &rl);
    const int fd = ::open("/dev/null", O_WRONLY);
    if (fd >= 0) ::dup2(fd, 2);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using Pair = std::pair<int, int>;
using NS = std::vector<std::vector<int>>;

// A refused call of the core, f(&message): its line, the call having answered
// false and printed nothing (the caller shows the line to its user).
template <class F>
std::string Refused(F &&f) {
  std::string message;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(f(&message));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return message;
}

inline Pair MakePair(int a, int b) { return a < b ? Pair(a, b) : Pair(b, a); }

inline SPoint Site(double x, double y, int index) {
  SPoint pt;
  pt.m_psXY.m_dX = x;
  pt.m_psXY.m_dY = y;
  pt.m_nIndex = index;
  return pt;
}

inline std::vector<SPoint> Sites(const std::vector<std::pair<double, double>> &xy) {
  std::vector<SPoint> v;
  for (std::size_t i = 0; i < xy.size(); ++i) v.push_back(Site(xy[i].first, xy[i].second, static_cast<int>(i)));
  return v;
}

inline double Dist(const SPosition &a, const SPosition &b) { return std::hypot(a.m_dX - b.m_dX, a.m_dY - b.m_dY); }

// ---------------------------------------------------------------------------
// Seeded generators. Every random test prints its seed so a failure replays.

inline std::mt19937_64 Rng(std::uint64_t seed) {
  std::printf("[ seed     ] %llu\n", static_cast<unsigned long long>(seed));
  return std::mt19937_64(seed);
}

inline std::vector<SPoint> RandomSites(std::mt19937_64 &rng, int n, double offsetX, double offsetY, double scale) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SPoint> v;
  for (int i = 0; i < n; ++i) v.push_back(Site(offsetX + scale * u(rng), offsetY + scale * u(rng), i));
  return v;
}

// ---------------------------------------------------------------------------
// One construction with all its outputs.

struct Diagram {
  std::vector<SPoint> sites;
  bool ok = false;
  std::vector<bool> keep;
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  NS ns;
};

// Kept sites: the box and the largest coordinate magnitude set the tolerances.
struct Frame {
  double range = 0.0;      // larger side of the box of the kept sites
  double magnitude = 0.0;  // largest |coordinate| of a kept site
};

inline Frame FrameOf(const Diagram &d) {
  Frame f;
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (const SPoint &s : d.sites) {
    if (!d.keep[static_cast<std::size_t>(s.m_nIndex)]) continue;
    x0 = std::min(x0, s.m_psXY.m_dX);
    x1 = std::max(x1, s.m_psXY.m_dX);
    y0 = std::min(y0, s.m_psXY.m_dY);
    y1 = std::max(y1, s.m_psXY.m_dY);
    f.magnitude = std::max({f.magnitude, std::fabs(s.m_psXY.m_dX), std::fabs(s.m_psXY.m_dY)});
  }
  f.range = std::max(x1 - x0, y1 - y0);
  return f;
}

// Nearest kept site by a uniform grid (brute force would make large tests slow).
class NearestSite {
 public:
  explicit NearestSite(const Diagram &d) {
    for (const SPoint &s : d.sites)
      if (d.keep[static_cast<std::size_t>(s.m_nIndex)]) pts_.push_back(s.m_psXY);
    x0_ = y0_ = 1e300;
    double x1 = -1e300, y1 = -1e300;
    for (const SPosition &p : pts_) {
      x0_ = std::min(x0_, p.m_dX);
      y0_ = std::min(y0_, p.m_dY);
      x1 = std::max(x1, p.m_dX);
      y1 = std::max(y1, p.m_dY);
    }
    g_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(pts_.size()) / 2.0)));
    cell_ = std::max(x1 - x0_, y1 - y0_) / g_;
    if (!(cell_ > 0)) cell_ = 1.0;
    cells_.assign(static_cast<std::size_t>(g_ * g_), {});
    for (std::size_t i = 0; i < pts_.size(); ++i) cells_[Cell(pts_[i])].push_back(static_cast<int>(i));
  }
  double Distance(const SPosition &q) const {
    const int cx = Clamp((q.m_dX - x0_) / cell_), cy = Clamp((q.m_dY - y0_) / cell_);
    double best = 1e300;
    for (int r = 0; r <= g_; ++r) {
      for (int ix = cx - r; ix <= cx + r; ++ix)
        for (int iy = cy - r; iy <= cy + r; ++iy) {
          if (ix < 0 || iy < 0 || ix >= g_ || iy >= g_) continue;
          if (std::max(std::abs(ix - cx), std::abs(iy - cy)) != r) continue;
          for (int i : cells_[static_cast<std::size_t>(ix * g_ + iy)]) best = std::min(best, Dist(q, pts_[static_cast<std::size_t>(i)]));
        }
      if (best <= r * cell_) break;
    }
    return best;
  }

 private:
  int Clamp(double c) const { return c < 0 ? 0 : (c >= g_ - 1 ? g_ - 1 : static_cast<int>(c)); }
  std::size_t Cell(const SPosition &p) const {
    return static_cast<std::size_t>(Clamp((p.m_dX - x0_) / cell_) * g_ + Clamp((p.m_dY - y0_) / cell_));
  }
  std::vector<SPosition> pts_;
  std::vector<std::vector<int>> cells_;
  double x0_, y0_, cell_;
  int g_;
};

// The invariants every successful construction must meet:
// - every edge separates two kept sites and lies on a*x + b*y = c with a or b exactly 1;
// - each vertex is equidistant from the two sites of its edge and no kept site is closer;
// - edge numbers are 0 ... E-1 and vertex numbers 0 ... V-1, each number one
//   edge (one position); only an edge without any vertex is listed twice;
// - the neighbour lists are symmetric, dropped sites have none.
inline ::testing::AssertionResult CheckInvariants(const Diagram &d) {
  if (!d.ok) return ::testing::AssertionFailure() << "construction failed";
  const std::size_t n = d.sites.size();
  if (d.keep.size() != n) return ::testing::AssertionFailure() << "keep flags: " << d.keep.size() << " for " << n;
  if (d.minMax.size() != 4 || d.scale.size() != 4) return ::testing::AssertionFailure() << "min/max or scale size";
  const Frame f = FrameOf(d);
  const double tolVertex = 1e-8 * (f.magnitude + f.range);
  NearestSite nearest(d);

  std::map<int, std::vector<const CEdge *>> byNumber;
  std::map<int, SPosition> vertexAt;
  for (const CEdge &e : d.edges) {
    byNumber[e.m_nIndex].push_back(&e);
    const int s0 = e.m_ptReg[0].m_nIndex, s1 = e.m_ptReg[1].m_nIndex;
    if (s0 < 0 || s1 < 0 || static_cast<std::size_t>(s0) >= n || static_cast<std::size_t>(s1) >= n || s0 == s1)
      return ::testing::AssertionFailure() << "edge " << e.m_nIndex << " has sites " << s0 << ", " << s1;
    if (!d.keep[static_cast<std::size_t>(s0)] || !d.keep[static_cast<std::size_t>(s1)])
      return ::testing::AssertionFailure() << "edge " << e.m_nIndex << " touches a dropped site";
    if (e.m_ptReg[0].m_psXY != d.sites[static_cast<std::size_t>(s0)].m_psXY ||
        e.m_ptReg[1].m_psXY != d.sites[static_cast<std::size_t>(s1)].m_psXY)
      return ::testing::AssertionFailure() << "edge " << e.m_nIndex << " holds a moved site";
    if (!(e.m_dA == 1.0 || e.m_dB == 1.0) || !std::isfinite(e.m_dC))
      return ::testing::AssertionFailure() << "edge " << e.m_nIndex << " line " << e.m_dA << " " << e.m_dB << " " << e.m_dC;
    for (int k = 0; k < 2; ++k) {
      const SPoint &v = e.m_ptEnd[k];
      if (IsMissingPoint(v)) {
        if (v.m_nIndex != 0) return ::testing::AssertionFailure() << "missing end with index " << v.m_nIndex;
        continue;
      }
      const double r0 = Dist(v.m_psXY, e.m_ptReg[0].m_psXY), r1 = Dist(v.m_psXY, e.m_ptReg[1].m_psXY);
      const double tol = tolVertex + 1e-8 * r0;
      if (std::fabs(r0 - r1) > tol)
        return ::testing::AssertionFailure() << "vertex " << v.m_nIndex << " of edge " << e.m_nIndex
                                             << " not equidistant: " << r0 << " vs " << r1;
      const double closest = nearest.Distance(v.m_psXY);
      if (closest < std::min(r0, r1) - tol)
        return ::testing::AssertionFailure() << "vertex " << v.m_nIndex << " at (" << v.m_psXY.m_dX << ", "
                                             << v.m_psXY.m_dY << ") has a site at " << closest << " < " << r0;
      auto it = vertexAt.find(v.m_nIndex);
      if (it == vertexAt.end())
        vertexAt[v.m_nIndex] = v.m_psXY;
      else if (it->second != v.m_psXY)
        return ::testing::AssertionFailure() << "vertex " << v.m_nIndex << " at two positions";
    }
  }
  int expect = 0;
  for (const auto &kv : byNumber) {
    if (kv.first != expect++) return ::testing::AssertionFailure() << "edge numbers skip " << expect - 1;
    if (kv.second.size() > 2) return ::testing::AssertionFailure() << "edge " << kv.first << " listed " << kv.second.size() << " times";
    if (kv.second.size() == 2) {
      const CEdge &a = *kv.second[0], &b = *kv.second[1];
      std::ostringstream sa, sb;
      sa << a;
      sb << b;
      if (sa.str() != sb.str()) return ::testing::AssertionFailure() << "edge " << kv.first << " listed twice, differently";
      if (!IsMissingPoint(a.m_ptEnd[0]) || !IsMissingPoint(a.m_ptEnd[1]))
        return ::testing::AssertionFailure() << "edge " << kv.first << " with a vertex listed twice";
    }
  }
  expect = 0;
  for (const auto &kv : vertexAt)
    if (kv.first != expect++) return ::testing::AssertionFailure() << "vertex numbers skip " << expect - 1;

  // Neighbour lists: symmetric as multisets, empty for dropped sites.
  std::map<Pair, int> directed;
  for (std::size_t i = 0; i < d.ns.size(); ++i) {
    if (!d.keep[i] && !d.ns[i].empty()) return ::testing::AssertionFailure() << "dropped site " << i << " has neighbours";
    for (int j : d.ns[i]) ++directed[Pair(static_cast<int>(i), j)];
  }
  for (const auto &kv : directed) {
    auto back = directed.find(Pair(kv.first.second, kv.first.first));
    if (back == directed.end() || back->second != kv.second)
      return ::testing::AssertionFailure() << "neighbour lists not symmetric at " << kv.first.first << ", " << kv.first.second;
  }
  return ::testing::AssertionSuccess();
}

// Builds the diagram and the neighbourhood system of every site, then checks
// the invariants.
inline Diagram Build(const std::vector<SPoint> &sites, bool expectOk = true) {
  Diagram d;
  d.sites = sites;
  d.ok = CVoronoi::GetVoronoi(sites, d.keep, d.minMax, d.scale, d.edges);
  if (d.ok) {
    EXPECT_TRUE(CVoronoi::GetNeighborhoodSystem(static_cast<int>(sites.size()), d.edges, d.ns));
  }
  if (expectOk) {
    EXPECT_TRUE(CheckInvariants(d));
  }
  return d;
}

inline std::set<Pair> PairsOf(const NS &ns) {
  std::set<Pair> s;
  for (std::size_t i = 0; i < ns.size(); ++i)
    for (int j : ns[i]) s.insert(MakePair(static_cast<int>(i), j));
  return s;
}

// ---------------------------------------------------------------------------
// The Qhull oracle: Delaunay neighbours of the kept sites. Facets that Qhull
// merged (cocircular sites) give only their boundary pairs; their vertex sets
// are kept so that a diagonal pair can be told from a real difference.

struct Oracle {
  std::set<Pair> pairs;
  std::vector<std::set<int>> mergedFacets;  // facets of four or more cocircular sites
};

inline bool AllCollinear(const std::vector<SPoint> &kept) {
  for (std::size_t i = 2; i < kept.size(); ++i) {
    const double ax = kept[1].m_psXY.m_dX - kept[0].m_psXY.m_dX, ay = kept[1].m_psXY.m_dY - kept[0].m_psXY.m_dY;
    const double bx = kept[i].m_psXY.m_dX - kept[0].m_psXY.m_dX, by = kept[i].m_psXY.m_dY - kept[0].m_psXY.m_dY;
    if (ax * by - ay * bx != 0.0) return false;
  }
  return true;
}

inline Oracle QhullOracle(const Diagram &d) {
  Oracle o;
  std::vector<SPoint> kept;
  for (const SPoint &s : d.sites)
    if (d.keep[static_cast<std::size_t>(s.m_nIndex)]) kept.push_back(s);
  if (kept.size() < 2) return o;
  if (kept.size() == 2 || AllCollinear(kept)) {
    // Consecutive sites along the line.
    std::sort(kept.begin(), kept.end(), [](const SPoint &a, const SPoint &b) {
      return a.m_psXY.m_dX < b.m_psXY.m_dX || (a.m_psXY.m_dX == b.m_psXY.m_dX && a.m_psXY.m_dY < b.m_psXY.m_dY);
    });
    for (std::size_t i = 1; i < kept.size(); ++i) o.pairs.insert(MakePair(kept[i - 1].m_nIndex, kept[i].m_nIndex));
    return o;
  }
  // Qhull lifts the sites onto a paraboloid, which loses precision far from the
  // origin and at extreme scales; moving them next to it (exact, by Sterbenz's
  // lemma, for clustered sites) and scaling by a power of two (exact) first
  // changes no Delaunay neighbour.
  const double cx = kept[0].m_psXY.m_dX, cy = kept[0].m_psXY.m_dY;
  double extent = 0.0;
  for (const SPoint &s : kept)
    extent = std::max({extent, std::fabs(s.m_psXY.m_dX - cx), std::fabs(s.m_psXY.m_dY - cy)});
  const double unit = std::ldexp(1.0, -std::ilogb(extent));
  std::vector<coordT> coords;
  for (const SPoint &s : kept) {
    coords.push_back((s.m_psXY.m_dX - cx) * unit);
    coords.push_back((s.m_psXY.m_dY - cy) * unit);
  }
  qhT qh_qh;
  qhT *qh = &qh_qh;
  QHULL_LIB_CHECK
  qh_zero(qh, stderr);
  char flags[] = "qhull d Qbb Qz";
  const int exitcode = qh_new_qhull(qh, 2, static_cast<int>(kept.size()), coords.data(), False, flags, nullptr, stderr);
  EXPECT_EQ(exitcode, 0) << "qhull failed";
  if (exitcode == 0) {
    facetT *facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
      if (facet->upperdelaunay) continue;
      std::vector<int> ids;
      FOREACHvertex_(facet->vertices) {
        const int id = qh_pointid(qh, vertex->point);
        if (id >= 0 && id < static_cast<int>(kept.size())) ids.push_back(id);
      }
      if (ids.size() < 3) continue;
      // Boundary of the (convex) facet: its sites in angular order around their centroid.
      double cx = 0, cy = 0;
      for (int id : ids) {
        cx += kept[static_cast<std::size_t>(id)].m_psXY.m_dX;
        cy += kept[static_cast<std::size_t>(id)].m_psXY.m_dY;
      }
      cx /= ids.size();
      cy /= ids.size();
      std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        const SPosition &pa = kept[static_cast<std::size_t>(a)].m_psXY, &pb = kept[static_cast<std::size_t>(b)].m_psXY;
        return std::atan2(pa.m_dY - cy, pa.m_dX - cx) < std::atan2(pb.m_dY - cy, pb.m_dX - cx);
      });
      for (std::size_t i = 0; i < ids.size(); ++i)
        o.pairs.insert(MakePair(kept[static_cast<std::size_t>(ids[i])].m_nIndex,
                                kept[static_cast<std::size_t>(ids[(i + 1) % ids.size()])].m_nIndex));
      if (ids.size() >= 4) {
        std::set<int> f;
        for (int id : ids) f.insert(kept[static_cast<std::size_t>(id)].m_nIndex);
        o.mergedFacets.push_back(f);
      }
    }
  }
  qh_freeqhull(qh, !qh_ALL);
  int curlong, totlong;
  qh_memfreeshort(qh, &curlong, &totlong);
  return o;
}

// Fortune's neighbours against Qhull's, as sets on the kept sites. Allowed by
// design: a pair that Fortune adds inside a set of cocircular sites, through an
// edge of zero length (both its vertices at one place). Anything else differs.
inline ::testing::AssertionResult MatchesOracle(const Diagram &d, std::size_t *zeroLengthPairs = nullptr) {
  const Oracle o = QhullOracle(d);
  const std::set<Pair> mine = PairsOf(d.ns);
  for (const Pair &p : o.pairs)
    if (!mine.count(p)) return ::testing::AssertionFailure() << "missing Delaunay pair " << p.first << "-" << p.second;
  const Frame f = FrameOf(d);
  const double tolZero = 1e-9 * (f.magnitude + f.range);
  std::size_t extra = 0;
  for (const Pair &p : mine) {
    if (o.pairs.count(p)) continue;
    bool inMerged = false;
    for (const std::set<int> &facet : o.mergedFacets) inMerged |= facet.count(p.first) && facet.count(p.second);
    if (!inMerged) return ::testing::AssertionFailure() << "pair " << p.first << "-" << p.second << " is not Delaunay";
    for (const CEdge &e : d.edges) {
      if (MakePair(e.m_ptReg[0].m_nIndex, e.m_ptReg[1].m_nIndex) != p) continue;
      if (IsMissingPoint(e.m_ptEnd[0]) || IsMissingPoint(e.m_ptEnd[1]) ||
          Dist(e.m_ptEnd[0].m_psXY, e.m_ptEnd[1].m_psXY) > tolZero)
        return ::testing::AssertionFailure() << "cocircular pair " << p.first << "-" << p.second
                                             << " through an edge of non-zero length";
    }
    ++extra;
  }
  if (zeroLengthPairs) *zeroLengthPairs = extra;
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// The near-duplicate rule, written as a plain comparison of every pair: a site
// is dropped when it lies within the tolerance of any earlier site in (y, x,
// index) order, or exactly on one.
inline std::vector<bool> ReferenceKeep(std::vector<SPoint> v) {
  std::vector<bool> keep(v.size(), true);
  if (v.size() < 2) return keep;
  std::sort(v.begin(), v.end(), [](const SPoint &a, const SPoint &b) {
    if (a.m_psXY.m_dY != b.m_psXY.m_dY) return a.m_psXY.m_dY < b.m_psXY.m_dY;
    if (a.m_psXY.m_dX != b.m_psXY.m_dX) return a.m_psXY.m_dX < b.m_psXY.m_dX;
    return a.m_nIndex < b.m_nIndex;
  });
  double x0 = v[0].m_psXY.m_dX, x1 = x0;
  for (const SPoint &s : v) {
    x0 = std::min(x0, s.m_psXY.m_dX);
    x1 = std::max(x1, s.m_psXY.m_dX);
  }
  const double dXE = (x1 - x0) * 1e-7, dYE = (v.back().m_psXY.m_dY - v.front().m_psXY.m_dY) * 1e-7;
  std::vector<bool> flagged(v.size(), true);
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    for (std::size_t k = i + 1; k < v.size(); ++k) {
      if (!flagged[k]) continue;
      const double dx = std::fabs(v[i].m_psXY.m_dX - v[k].m_psXY.m_dX), dy = std::fabs(v[i].m_psXY.m_dY - v[k].m_psXY.m_dY);
      if ((dx < dXE && dy < dYE) || (dx == 0 && dy == 0)) {
        flagged[k] = false;
        keep[static_cast<std::size_t>(v[k].m_nIndex)] = false;
      }
    }
  return keep;
}

}  // namespace vt

#endif
