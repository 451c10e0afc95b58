// The data file read as a run reads it, its genotypes then turned back into
// the file's values, for tests that compare them with what was written (a run
// keeps only their numbers, GenotypeCodesBuilder.h).
#ifndef FENK_TESTS_LOAD_DECODED_SUPPORT_H
#define FENK_TESTS_LOAD_DECODED_SUPPORT_H

#include <limits>
#include <string>
#include <vector>

#include "DataLayout.h"
#include "GenotypeCodes.h"
#include "GenotypeCodesBuilder.h"
#include "IOUtilities.h"

namespace fenk {

// What LoadData reads, with the genotypes as the file wrote them.
struct DecodedData : DataArrays {
  INT_VCTR_3D X;  // N x A x L genotypes
};

// LoadData into a builder made for the layout's counts, then X from its
// numbers; messages and failures are LoadData's. Counts no builder is made
// for get an empty one, which the reader refuses: negative or empty counts
// by their own message, counts beyond an int as a store that does not match.
inline bool LoadDecoded(const DataLayout &layout, const TrendTerms &trend, const std::string &path,
                        DecodedData &out, std::string *errorMessage = nullptr) {
  const auto fits = [](long long n, long long least) { return n >= least && n <= std::numeric_limits<int>::max(); };
  const bool made = fits(layout.individuals, 0) && fits(layout.ploidy, 1) && fits(layout.loci, 1);
  GenotypeCodesBuilder codes(made ? static_cast<int>(layout.individuals) : 0,
                             made ? static_cast<int>(layout.ploidy) : 1, made ? static_cast<int>(layout.loci) : 1);
  out.X.clear();
  if (!LoadData(layout, trend, path, out, codes, errorMessage)) return false;
  const GenotypeCodes g = codes.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kTraining);
  const std::vector<std::vector<int>> &alleles = codes.Alleles(GenotypeCodesBuilder::kTraining);
  out.X.assign(static_cast<size_t>(g.Rows()),
               INT_VCTR_2D(static_cast<size_t>(g.Copies()), INT_VCTR_1D(static_cast<size_t>(g.Loci()), 0)));
  for (int i = 0; i < g.Rows(); ++i)
    for (int c = 0; c < g.Copies(); ++c)
      for (int l = 0; l < g.Loci(); ++l) out.X[i][c][l] = alleles[static_cast<size_t>(l)][g.Code(i, c, l)];
  return true;
}

}  // namespace fenk

#endif
