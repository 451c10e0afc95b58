// LoadData as a run reads, into the genotype builder, on fuzzed data files
// under fuzzed layouts: extra rows and columns, reference column, recessive
// row, covariates, coordinates and trend degrees, dummies, both layouts, and
// a split of the individuals or the loci into training and validation parts.
// A successful read must leave consistent arrays, and every store's numbers
// within its loci's ascending alleles.
#include <cstdlib>
#include <vector>

#include "DataLayout.h"
#include "EngineExit.h"
#include "FuzzSupport.h"
#include "GenotypeCodesBuilder.h"
#include "IOUtilities.h"

using namespace fenk;

namespace {

using Place = GenotypeCodesBuilder::Place;

// count places in file order; with a split, those whose bit of `mask` (taken
// cyclically) is set go to the validation part, and the training part is
// numbered backwards when `reversed` (a run numbers it in its
// configuration's order).
std::vector<Place> Places(int count, bool split, unsigned mask, bool reversed) {
  std::vector<Place> p(static_cast<size_t>(count));
  int train = 0, valid = 0;
  for (int k = 0; k < count; ++k) {
    const bool v = split && ((mask >> (k % 6)) & 1u);
    p[static_cast<size_t>(k)] = {v ? GenotypeCodesBuilder::kValidation : GenotypeCodesBuilder::kTraining,
                                 v ? valid++ : train++};
  }
  if (reversed)
    for (Place &q : p)
      if (q.part == GenotypeCodesBuilder::kTraining) q.index = train - 1 - q.index;
  return p;
}

// Every number of the store below its locus's count of alleles, those
// ascending, and two bytes a number exactly where a byte cannot hold them.
void CheckStore(const GenotypeCodes &g, int rows, int copies, const std::vector<std::vector<int>> &alleles) {
  const int cols = static_cast<int>(alleles.size());
  if (rows == 0 || cols == 0) {
    if (!g.Empty()) std::abort();
    return;
  }
  if (g.Rows() != rows || g.Copies() != copies || g.Loci() != cols) std::abort();
  for (int l = 0; l < cols; ++l) {
    const std::vector<int> &a = alleles[static_cast<size_t>(l)];
    if (a.empty() || a.size() > GenotypeCodesBuilder::kWideMax) std::abort();
    for (size_t j = 1; j < a.size(); ++j)
      if (a[j - 1] >= a[j]) std::abort();
    if (g.Wide(l) != (a.size() > GenotypeCodesBuilder::kNarrowMax)) std::abort();
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < copies; ++c)
        if (g.Code(i, c, l) >= static_cast<int>(a.size())) std::abort();
  }
}

}  // namespace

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
  const int split = in.pick(11, 0, 2);  // none, individuals, loci
  const unsigned mask = in.opt[11] >> 2 & 63u;
  const bool reversed = in.opt[11] & 128;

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
  const std::vector<Place> rows = Places(N, split == 1, mask, reversed), loci = Places(L, split == 2, mask, reversed);
  GenotypeCodesBuilder codes(A, rows, loci);
  DataArrays out;
  // Without a message argument a refusal is thrown, with its message.
  std::string message;
  bool ok = false;
  try {
    ok = LoadData(layout, TrendTerms{trendDegree, nbVarRegr}, path, out, codes, thrown ? nullptr : &message);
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

  // The four stores, each against its loci's alleles.
  int rowCount[2] = {0, 0}, locusCount[2] = {0, 0};
  for (const Place &p : rows) ++rowCount[p.part];
  for (const Place &p : loci) ++locusCount[p.part];
  for (int part = 0; part < 2; ++part)
    if (codes.Alleles(static_cast<GenotypeCodesBuilder::Part>(part)).size() != static_cast<size_t>(locusCount[part]))
      std::abort();
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const auto rp = static_cast<GenotypeCodesBuilder::Part>(r), cp = static_cast<GenotypeCodesBuilder::Part>(c);
      CheckStore(codes.Take(rp, cp), rowCount[r], A, codes.Alleles(cp));
    }
  return 0;
}
