// Reads a data file with the engine's reader (CheckDataFileCounts then
// LoadData, as a run does) several times and prints the best time.
// Usage: dataload_bench FILE N A L [repeats] (default layout, coordinates,
// one quantitative covariate, trend degree 1; see dataload_bench.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  double best = 1e300;
  for (int k = 0; k < repeats; ++k) {
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    if (!CheckDataFileCounts(false, N, 0, A, L, 0, 0, 0, path, false, 1, 2, false, 1, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    INT_VCTR_1D isBase, nQualLevels, recAllele;
    DBL_VCTR_2D C, Xtild;
    INT_VCTR_2D XQual, LevelSize;
    INT_VCTR_3D X;
    InitVctr2D(C, N, 2, 0.0);
    InitVctr3D(X, N, A, L, 0);
    if (!LoadData(false, isBase, C, Xtild, XQual, LevelSize, nQualLevels, X, recAllele, 0, 0, path, false, 1, 2,
                  false, 1, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("data loading, %d individuals x %d loci (ploidy %d): best of %d %.3f s\n", N, L, A, repeats, best);
  return 0;
}
