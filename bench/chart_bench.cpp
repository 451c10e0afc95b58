// Benchmark: the assignment-probability chart of many individuals (30 px per
// individual: 10,000 individuals make a 300,100 x 600 PNG). Prints the time,
// the peak resident memory and the file size.
//   chart_bench [individuals=10000] [clusters=5] [output=/tmp/fenk_chart_bench.png]
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PlotUtilities.h"

using namespace fenk;

int main(int argc, char **argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int k = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string out = argc > 3 ? argv[3] : "/tmp/fenk_chart_bench.png";
  if (n < 1 || k < 1) {
    std::fprintf(stderr, "usage: chart_bench [individuals] [clusters] [output]\n");
    return 2;
  }
  // Smooth, varied memberships: every cluster shows up along the chart.
  DBL_VCTR_2D ap(static_cast<size_t>(n), DBL_VCTR_1D(static_cast<size_t>(k)));
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int j = 0; j < k; ++j) {
      ap[i][j] = 1.0 + std::sin(0.01 * i * (j + 1) + j);
      sum += ap[i][j];
    }
    for (int j = 0; j < k; ++j) ap[i][j] /= sum;
  }
  const auto t0 = std::chrono::steady_clock::now();
  PlotAP(out.c_str(), ap, "Assignment Probabilities");
  const auto t1 = std::chrono::steady_clock::now();

  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  struct stat st;
  const long long size = stat(out.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  std::printf("chart_bench: %d individuals, %d clusters, %d x 600 px\n", n, k, 30 * n + 100);
  std::printf("time_s %.3f\n", std::chrono::duration<double>(t1 - t0).count());
  std::printf("peak_rss_mb %.1f\n", ru.ru_maxrss / 1024.0);
  std::printf("file_bytes %lld\n", size);
  return size > 0 ? 0 : 1;
}
