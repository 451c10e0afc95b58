// Reads a data file with the engine's reader (CheckDataFileCounts then
// LoadData into the genotype builder, as a run does) several times and prints
// the best time.
// Usage: dataload_bench FILE N A L [repeats] (default layout, coordinates,
// one quantitative covariate, trend degree 1; see dataload_bench.sh).
//    or: dataload_bench --values DIR [repeats]: the value tables' speed, one
// locus of 65,537 distinct values in each of 10 columns (read until the
// refusal), ordinary codes 0, 1, 2, ... against codes that all shared one
// slot of a multiplicative (Fibonacci) hash: k times the inverse of
// 2654435769 modulo 2^32.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DataLayout.h"
#include "GenotypeCodesBuilder.h"
#include "IOUtilities.h"

using namespace fenk;

namespace {

// Best of `repeats` reads, in seconds; -1 when a read fails otherwise than
// `refusal` says (empty: it must succeed).
double BestRead(const std::string &path, const DataLayout &layout, const TrendTerms &trend, int repeats,
                const std::string &refusal) {
  double best = 1e300;
  for (int k = 0; k < repeats; ++k) {
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    if (!CheckDataFileCounts(layout, path, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return -1;
    }
    GenotypeCodesBuilder codes(static_cast<int>(layout.individuals), static_cast<int>(layout.ploidy),
                               static_cast<int>(layout.loci));
    DataArrays data;
    const bool read = LoadData(layout, trend, path, data, codes, &message);
    if (read != refusal.empty() || (!read && message.find(refusal) == std::string::npos)) {
      std::fprintf(stderr, "%s\n", read ? "read, not refused" : message.c_str());
      return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

int Values(const std::string &dir, int repeats) {
  const int n = 65537, columns = 10;
  const uint32_t inverse = 340573321u;  // 2654435769 * 340573321 = 1 modulo 2^32
  static_assert(uint32_t{2654435769u} * uint32_t{340573321u} == 1u, "the inverse");
  DataLayout layout;
  layout.individuals = n;
  layout.ploidy = 1;
  layout.loci = columns;
  const char *names[] = {"ordinary", "crafted"};
  double seconds[2] = {0, 0};
  for (int kind = 0; kind < 2; ++kind) {
    const std::string path = dir + "/values_" + names[kind] + ".txt";
    {
      std::ofstream f(path);
      for (int k = 0; k < n; ++k) {
        const int v = kind == 0 ? k : static_cast<int32_t>(static_cast<uint32_t>(k) * inverse);
        for (int c = 0; c < columns; ++c) f << v << (c + 1 < columns ? ' ' : '\n');
      }
    }
    seconds[kind] = BestRead(path, layout, TrendTerms{}, repeats, "holds more than 65536 alleles");
    std::remove(path.c_str());
    if (seconds[kind] < 0) return 1;
    std::printf("value tables, %d distinct %s codes x %d loci, read to the refusal: best of %d %.3f s\n", n,
                names[kind], columns, repeats, seconds[kind]);
  }
  std::printf("crafted / ordinary: %.2f\n", seconds[1] / seconds[0]);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::string(argv[1]) == "--values") return Values(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
  if (argc < 5) {
    std::fprintf(stderr, "usage: dataload_bench FILE N A L [repeats] | dataload_bench --values DIR [repeats]\n");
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
  const double best = BestRead(path, layout, TrendTerms{1, 2}, repeats, "");
  if (best < 0) return 1;
  std::printf("data loading, %d individuals x %d loci (ploidy %d): best of %d %.3f s\n", N, L, A, repeats, best);
  return 0;
}
