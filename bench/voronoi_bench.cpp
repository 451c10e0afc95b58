// Benchmark of the Voronoi core: construction plus neighbourhood system, and the
// two pictures, on uniformly random sites (fixed seed).
//
// Usage: voronoi_bench [sizes...] [--out DIR]    (default sizes 1000 10000 100000)
// For each size it prints the best wall time of a few repetitions and two memory
// figures of one run: the peak of live C++ heap bytes (operator new, exact) and
// the growth of the peak resident set (everything, cairo and the PNG writer included).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Voronoi.h"

using namespace fenkvoronoi;

// ---------------------------------------------------------------------------
// Live C++ heap bytes, by replacing the global operator new and delete.
namespace {
std::atomic<long long> g_live{0}, g_peak{0};
void Note(long long delta) {
  const long long now = g_live.fetch_add(delta) + delta;
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void *operator new(std::size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Note(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void *p) noexcept {
  if (!p) return;
  Note(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void *operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

namespace {

// Resident set figures from /proc, kilobytes.
long ProcStatus(const char *key) {
  std::ifstream is("/proc/self/status");
  std::string line;
  while (std::getline(is, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

struct Measure {
  double seconds = 0;   // best of the repetitions
  double heapMB = 0;    // peak live C++ heap above the start of the phase
  double rssMB = 0;     // peak resident set above the start of the phase
  bool ok = true;
};

Measure Run(int repetitions, const std::function<bool()> &phase) {
  Measure m;
  m.seconds = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak resident set
    const long rss0 = ProcStatus("VmRSS:");
    const long long heap0 = g_live.load();
    g_peak.store(heap0);
    const auto t0 = std::chrono::steady_clock::now();
    m.ok = phase() && m.ok;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.seconds = std::min(m.seconds, s);
    const long hwm = ProcStatus("VmHWM:");
    if (r == 0) {
      m.heapMB = static_cast<double>(g_peak.load() - heap0) / (1024.0 * 1024.0);
      m.rssMB = (hwm >= 0 && rss0 >= 0) ? (hwm - rss0) / 1024.0 : -1;
    }
  }
  return m;
}

void Print(const char *what, int n, const Measure &m) {
  std::printf("%-34s %8d  %10.4f s  %9.1f MB heap  %9.1f MB rss%s\n", what, n, m.seconds, m.heapMB, m.rssMB,
              m.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> sizes;
  std::string out = "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  const unsigned long long seed = 20261216;
  std::printf("Voronoi core benchmark: uniform random sites in [0, 1000)^2, seed %llu\n", seed);
  std::printf("%-34s %8s  %12s  %15s  %14s\n", "phase", "sites", "best time", "peak C++ heap", "peak RSS growth");

  for (int n : sizes) {
    std::mt19937_64 rng(seed + static_cast<unsigned long long>(n));
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<SPoint> sites(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      sites[static_cast<std::size_t>(i)].m_psXY.m_dX = u(rng);
      sites[static_cast<std::size_t>(i)].m_psXY.m_dY = u(rng);
      sites[static_cast<std::size_t>(i)].m_nIndex = i;
    }
    std::vector<bool> keep;
    std::vector<double> minMax, scale;
    std::vector<CEdge> edges;
    std::vector<std::vector<int>> ns;
    const int reps = n <= 1000 ? 20 : n <= 10000 ? 5 : 3;

    const Measure build = Run(reps, [&] {
      keep.clear();
      minMax.clear();
      scale.clear();
      edges.clear();
      edges.shrink_to_fit();
      ns.clear();
      ns.shrink_to_fit();
      return CVoronoi::GetVoronoi(sites, keep, minMax, scale, edges) &&
             CVoronoi::GetNeighborhoodSystem(n, edges, ns);
    });
    Print("construction + neighbourhood", n, build);
    const Measure vd = Run(n <= 10000 ? 3 : 1, [&] {
      return CVoronoi::DrawVoronoi(sites, n, keep, minMax, edges, false, out + "/voronoi_bench_VD.png");
    });
    Print("Voronoi diagram picture", n, vd);
    const Measure nd = Run(n <= 10000 ? 3 : 1, [&] {
      return CVoronoi::DrawNeighborhoodSystem(sites, scale, ns, true, out + "/voronoi_bench_ND.png");
    });
    Print("neighbourhood picture (labels)", n, nd);
    const Measure file = Run(1, [&] {
      return CVoronoi::SaveVoronoi(sites, keep, minMax, scale, edges, ns, out + "/voronoi_bench_VC");
    });
    Print("Voronoi file write", n, file);
    std::printf("%-34s %8d  %zu edges\n", "", n, edges.size());
  }
  std::remove((out + "/voronoi_bench_VD.png").c_str());
  std::remove((out + "/voronoi_bench_ND.png").c_str());
  std::remove((out + "/voronoi_bench_VC").c_str());
  return 0;
}
