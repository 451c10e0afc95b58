// Reads a data file with the engine's reader (CheckDataFileCounts then
// LoadData, as a run does) several times and prints the best time.
// Usage: dataload_bench FILE N A L [repeats] (default layout, coordinates,
// one quantitative covariate, trend degree 1; see dataload_bench.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DataLayout.h"
#include "IOUtilities.h"

using namespace fenk;

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: dataload_bench FILE N A L [repeats]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int N = std::atoi(argv[2]), A = std::atoi(argv[3]), L = std::atoi(argv[4]);
  const int repeats = argc > 5 ? std::atoi(argv[5]) : 5;
  // Default layout, coordinates, one quantitative covariate, trend degree 1.
  DataLayout layout;
  layout.individuals = N;
  layout.ploidy = A;
  layout.loci = L;
  layout.quantitative = 1;
  layout.coordinates = true;
  double best = 1e300;
  for (int k = 0; k < repeats; ++k) {
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    if (!CheckDataFileCounts(layout, path, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    DataArrays data;
    if (!LoadData(layout, TrendTerms{1, 2}, path, data, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("data loading, %d individuals x %d loci (ploidy %d): best of %d %.3f s\n", N, L, A, repeats, best);
  return 0;
}
