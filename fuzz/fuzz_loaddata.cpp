// LoadData on fuzzed data files under fuzzed layouts: extra rows and columns,
// reference column, recessive row, covariates, coordinates and trend degrees,
// dummies, both layouts. A successful read must leave consistent arrays.
#include <cstdlib>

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

  INT_VCTR_1D isBase(hasRef ? N : 0, 0), nQualLevels(Q, 0), recAllele;
  DBL_VCTR_2D C(static_cast<size_t>(N + D), DBL_VCTR_1D(2, 0.0)), Xtild;
  INT_VCTR_2D XQual(Q > 0 ? N : 0, INT_VCTR_1D(Q, 0)), LevelSize;
  INT_VCTR_3D X(N, INT_VCTR_2D(A, INT_VCTR_1D(L, 0)));
  // Without a message argument a refusal is thrown, with its message.
  std::string message;
  bool ok = false;
  try {
    ok = LoadData(hasRef, isBase, C, Xtild, XQual, LevelSize, nQualLevels, X, recAllele, ER, EC, path, specialFormat,
                  nbQuantVar, nbVarRegr, isRec, trendDegree, thrown ? nullptr : &message);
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
  if (!Xtild.empty()) {
    if (Xtild.size() != static_cast<size_t>(N)) std::abort();
    for (const DBL_VCTR_1D &row : Xtild)
      if (row.size() != Xtild[0].size() || row.empty()) std::abort();
  }
  for (int q = 0; q < Q; ++q) {
    if (nQualLevels[q] < 1 || LevelSize[q].size() != static_cast<size_t>(nQualLevels[q])) std::abort();
    long long total = 0;
    for (int s : LevelSize[q]) total += s;
    if (total != N) std::abort();
    for (int i = 0; i < N; ++i)
      if (XQual[i][q] < 0 || XQual[i][q] >= nQualLevels[q]) std::abort();
  }
  if (isRec && recAllele.size() != static_cast<size_t>(L)) std::abort();
  return 0;
}
