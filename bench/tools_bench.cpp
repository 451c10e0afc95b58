// Data-preparation tools benchmark: the great-circle distance matrix and the
// locus resampler on files made by fenksim (see tools_bench.sh).
//
//   tools_bench distances <data> <N> <ploidy> <extraCols> <out>
//   tools_bench resample <data> <rows> <L> <S> <extraCols> <out>
//
// Each prints the wall time of its phases, the output size and the peak
// resident memory of the process (VmHWM), so run one mode per process.
#include <gsl/gsl_rng.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "GeoDistances.h"
#include "LocusResampling.h"

using namespace fenk;

namespace {
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Reads the file word by word until the key turns up. The kernel gives the figure in kB, so
// callers divide by 1024 for the MB they print. The result is -1 when the file cannot be opened or
// has no such key.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    // Skips the rest of the line, so the next word read is again a key and never part of a value.
    status.ignore(1 << 20, '\n');
  }
  return -1;
}
// Size in bytes, or -1 when stat fails; the callers print the result without testing for that.
long long fileSize(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
// Returns 2, so a script can tell a wrong call from a failed run, which ends with 1.
int usage() {
  std::fprintf(stderr,
               "usage: tools_bench distances <data> <N> <ploidy> <extraCols> <out>\n"
               "       tools_bench resample <data> <rows> <L> <S> <extraCols> <out>\n");
  return 2;
}
}  // namespace

int main(int argc, char **argv) {
  const ThreadBudget threads = ThreadBudget::FromAffinity();
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  // The count includes the program name and the mode, so 7 means five arguments after the mode.
  if (mode == "distances" && argc == 7) {
    fenktools::GeoLayout layout;
    layout.individuals = std::atoll(argv[3]);
    layout.ploidy = std::atoll(argv[4]);
    layout.extraColumns = std::atoll(argv[5]);
    const std::string out = argv[6];
    const auto t0 = Clock::now();
    std::vector<fenktools::GeoPoint> points;
    const fenktools::GeoResult read =
        fenktools::ReadGeoCoordinates(argv[2], layout, fenktools::DistanceKind::GreatCircle, points);
    // The comma expression prints the message, then yields 1 as the exit status.
    if (!read) return std::fprintf(stderr, "%s\n", read.message.c_str()), 1;
    const auto t1 = Clock::now();
    const fenktools::GeoResult written =
        fenktools::WriteDistanceFile(points, fenktools::DistanceKind::GreatCircle, out, std::string(), threads);
    if (!written) return std::fprintf(stderr, "%s\n", written.message.c_str()), 1;
    const auto t2 = Clock::now();
    // Counts the full N x N matrix, both directions and the diagonal included: 1000 points make
    // 1e6 pairs, so 0.05 s comes out as 50 ns per pair.
    const double pairs = static_cast<double>(points.size()) * static_cast<double>(points.size());
    std::printf("great-circle matrix N=%zu: read %.3f s, compute+write %.3f s (%.1f ns per pair), file %.1f MB, "
                "peak RSS %.1f MB\n",
                points.size(), seconds(t0, t1), seconds(t1, t2), seconds(t1, t2) / pairs * 1e9,
                fileSize(out) / 1e6, peakKiB() / 1024.0);
    return 0;
  }
  if (mode == "resample" && argc == 8) {
    fenktools::ResampleLayout layout;
    layout.dataRows = std::atoll(argv[3]);
    layout.loci = std::atoll(argv[4]);
    const long long S = std::atoll(argv[5]);
    layout.extraColumns = std::atoll(argv[6]);
    // No argument controls this, so the input is always described as having coordinates.
    layout.coordinates = true;
    const std::string out = argv[7];
    gsl_rng *rng = gsl_rng_alloc(gsl_rng_ranlxs2);
    // The fixed seed makes repeated runs with the same arguments keep the same loci, so their copy
    // times can be compared.
    gsl_rng_set(rng, 1);
    const auto t0 = Clock::now();
    std::vector<long long> kept;
    std::string error;
    if (!fenktools::ChooseLoci(fenktools::LocusMethod::Random, layout.loci, S, {}, rng, kept, error))
      return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    gsl_rng_free(rng);
    const auto t1 = Clock::now();
    const fenktools::CopyResult copied = fenktools::ResampleLoci(argv[2], out, layout, kept);
    if (!copied) return std::fprintf(stderr, "%s\n", copied.message.c_str()), 1;
    const auto t2 = Clock::now();
    // The rate is input size over copy time alone: 500 MB copied in 2 s gives 250 MB/s. File sizes
    // are in units of 1e6 bytes, but the peak memory is in units of 1024 KiB.
    std::printf("resample %lld rows x %lld loci, keep %lld at random: choose %.3f s, copy %.3f s "
                "(input %.1f MB at %.0f MB/s), output %.1f MB, peak RSS %.1f MB\n",
                layout.dataRows, layout.loci, S, seconds(t0, t1), seconds(t1, t2), fileSize(argv[2]) / 1e6,
                fileSize(argv[2]) / 1e6 / seconds(t1, t2), fileSize(out) / 1e6, peakKiB() / 1024.0);
    return 0;
  }
  // Reached by an unknown mode and by a known mode with the wrong number of arguments.
  return usage();
}
