// ParseRunOptions on fuzzed command lines (one argument per input line). A
// refusal throws EngineExit{1}; an accepted line must hold values a run can use.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineExit.h"
#include "FuzzSupport.h"
#include "fenk.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args{"fenk"};
  std::string cur;
  // At 64 arguments the loop stops just after cur was cleared, so the push after it cannot add a
  // 65th.
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == '\n') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<const char *> argv;
  // These pointers refer into the strings of args, which must not change from here until the
  // parser returns. The closing null pointer follows the argv convention and is not counted in
  // argc.
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  RunOptions o;
  try {
    // The parity of the input's length sets the last flag, so no byte of the command line is spent
    // on it.
    ParseRunOptions(static_cast<int>(args.size()), argv.data(), "", o, size % 2 == 0);
  } catch (const EngineExit &e) {
    if (e.status != 1) std::abort();
    return 0;
  }
  // Written as !(lambda > 0) so that NaN is caught too; infinity passes this test and needs the
  // isfinite check below.
  if (o.N < 1 || o.A < 1 || o.L < 1 || o.K < 1 || !(o.lambda > 0) || o.TotalSweep < 1 || o.BurnIn < 0) std::abort();
  if (!std::isfinite(o.lambda)) std::abort();
  if (o.trendDegree < -1 || o.trendDegree > 3 || o.nb_var_regr < 0 || o.nb_var_regr > 2) std::abort();
  if (o.nbQuantVar < 0 || o.nbQualVar < 0 || o.ER < 0 || o.EC < 0 || o.nd < 0) std::abort();
  if (o.isRecAllele && o.A != 2) std::abort();
  return 0;
}
