// LoadData on fuzzed data files under fuzzed layouts: extra rows and columns,
// reference column, recessive row, covariates, coordinates and trend degrees,
// dummies, both layouts. A successful read must leave consistent arrays.
#include <cstdlib>

#include "DataLayout.h"
#include "EngineExit.h"
#include "FuzzSupport.h"
#include "IOUtilities.h"

using namespace fenk;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input<12> in(data, size);
  const int N = in.pick(0, 1, 4), A = in.pick(1, 1, 3), L = in.pick(2, 1, 5), D = in.pick(3, 0, 2);
  const int Q = in.pick(4, 0, 2), nbQuantVar = in.pick(5, 0, 2), ER = in.pick(6, 0, 2), EC = in.pick(7, 0, 2);
  const bool specialFormat = in.opt[8] & 1, hasRef = in.opt[8] & 2, isRec = in.opt[8] & 4, thrown = in.opt[8] & 8;
  const int trendDegree = in.pick(9, -1, 3), nbVarRegr = in.pick(10, 0, 3);

  static const std::string path = fuzz::TempPath("data.txt");
  if (!fuzz::WriteFile(path, in.content, in.contentSize)) return 0;

  DataLayout layout;
  layout.individuals = N;
  layout.dummies = D;
  layout.ploidy = A;
  layout.loci = L;
  layout.qualitative = Q;
  layout.quantitative = nbQuantVar;
  layout.extraRows = ER;
  layout.extraColumns = EC;
  layout.oneRowPerIndividual = specialFormat;
  layout.referenceColumn = hasRef;
  layout.recessiveRow = isRec;
  layout.coordinates = trendDegree != -1 || (in.opt[8] & 16);  // coordinates read, no trend from them
  DataArrays out;
  // Without a message argument a refusal is thrown, with its message.
  std::string message;
  bool ok = false;
  try {
    ok = LoadData(layout, TrendTerms{trendDegree, nbVarRegr}, path, out, thrown ? nullptr : &message);
    if (!ok && thrown) std::abort();
  } catch (const EngineExit &e) {
    if (!thrown || e.status != 1) std::abort();
    message = e.message();
  }
  if (!ok) {
    if (message.empty()) std::abort();  // a refusal always says why
    fuzz::Report(message);
    return 0;
  }
  // What the run set-up relies on after a successful read.
  const DBL_VCTR_2D &Xtild = out.Xtild;
  if (!Xtild.empty()) {
    if (Xtild.size() != static_cast<size_t>(N)) std::abort();
    for (const DBL_VCTR_1D &row : Xtild)
      if (row.size() != Xtild[0].size() || row.empty()) std::abort();
  }
  for (int q = 0; q < Q; ++q) {
    if (out.nQualLevels[q] < 1 || out.LevelSize[q].size() != static_cast<size_t>(out.nQualLevels[q])) std::abort();
    long long total = 0;
    for (int s : out.LevelSize[q]) total += s;
    if (total != N) std::abort();
    for (int i = 0; i < N; ++i)
      if (out.XQual[i][q] < 0 || out.XQual[i][q] >= out.nQualLevels[q]) std::abort();
  }
  if (isRec && out.recAllele.size() != static_cast<size_t>(L)) std::abort();
  return 0;
}
