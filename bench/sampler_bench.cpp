// sampler_bench: times one sampler run on a data file and reports the time per
// individual x locus x sweep and the process's peak memory.
//
// Usage: sampler_bench DATA OUTDIR N A L K SWEEPS BURNIN [T X XL]
// The run writes its result files into OUTDIR. Two figures are printed: the
// whole run (set-up, sweeps, result files and charts) per N*L*S, and the
// sweeps alone, measured as the difference between this run and a second run
// of a tenth of the sweeps (same set-up and files), per N*L*(S - S/10).
// Times are processor times of the whole process: with a core to spare they
// include the threads that share the sweeps' work.
#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "EngineExit.h"
#include "RunCriteria.h"
#include "RunOptions.h"
#include "Sampler.h"
#include "TrainingConfig.h"

using namespace fenk;

namespace {

// Processor time of the process, all its threads: other work on the machine
// does not count.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double RunOnce(RunOptions o, const std::string &label) {
  o.run = label;
  o.FOFN = o.FoO + "/" + o.F + "_RUN" + label + "_";
  std::ofstream crit(o.FOFN + "_allCriteria.txt");
  CRunCriteria rc;
  std::ostringstream sink;
  std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
  const double t0 = CpuSeconds();
  bool done = false;
  std::string whyAbandoned;
  try {
    const ThreadBudget threads = ThreadBudget::FromAffinity();
    done = RunSampler(o, crit, rc, false, false, CTrainingConfig(), threads, whyAbandoned);
  } catch (const EngineExit &e) {
    std::cout.rdbuf(old);
    std::cerr << sink.str() << "sampler_bench: the run ended with status " << e.status << std::endl;
    std::exit(1);
  }
  const double t1 = CpuSeconds();
  std::cout.rdbuf(old);
  if (!done) {
    std::cerr << sink.str() << whyAbandoned << "sampler_bench: the run was abandoned" << std::endl;
    std::exit(1);
  }
  return t1 - t0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 9 && argc != 12) {
    std::cerr << "Usage: sampler_bench DATA OUTDIR N A L K SWEEPS BURNIN [T X XL]" << std::endl;
    return 2;
  }
  const std::string data = argv[1];
  RunOptions o;
  const size_t slash = data.rfind('/');
  o.FoI = slash == std::string::npos ? "." : data.substr(0, slash);
  o.F = slash == std::string::npos ? data : data.substr(slash + 1);
  o.FIFN = data;
  o.FoO = argv[2];
  o.N = std::atoi(argv[3]);
  o.A = std::atoi(argv[4]);
  o.L = std::atoi(argv[5]);
  o.K = std::atoi(argv[6]);
  o.TotalSweep = std::atoi(argv[7]);
  o.BurnIn = std::atoi(argv[8]);
  o.lambda = 1.0;
  if (argc == 12) {
    o.trendDegree = std::atoi(argv[9]);
    o.nbQuantVar = std::atoi(argv[10]);
    o.nbQualVar = std::atoi(argv[11]);
  }

  const double full = RunOnce(o, "full");
  RunOptions shortRun = o;
  shortRun.TotalSweep = o.TotalSweep / 10;
  shortRun.BurnIn = o.BurnIn / 10;
  const double part = RunOnce(shortRun, "short");

  const double cells = static_cast<double>(o.N) * o.L;
  const double perCellSweep = full / (cells * o.TotalSweep) * 1e9;
  const double sweepsOnly = (full - part) / (cells * (o.TotalSweep - shortRun.TotalSweep)) * 1e9;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::cout.setf(std::ios::fixed);
  std::cout.precision(2);
  std::cout << "N=" << o.N << " L=" << o.L << " K=" << o.K << " S=" << o.TotalSweep << " T=" << o.trendDegree
            << " X=" << o.nbQuantVar << " XL=" << o.nbQualVar << "  run " << full << " s cpu  "
            << perCellSweep << " ns/(indiv*locus*sweep) whole run, " << sweepsOnly
            << " ns sweeps only  peak " << ru.ru_maxrss / 1024.0 << " MB" << std::endl;
  return 0;
}
