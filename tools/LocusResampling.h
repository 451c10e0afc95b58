// Locus resampling: keeps S of the L loci of a data file in every row.
//
// What: ChooseLoci picks the loci to keep by one of five methods;
// ResampleLoci copies the file with only those loci.
// Contract:
// - ChooseLoci answers the kept loci counted from 0, ascending, without
//   repeats. Random: S distinct loci drawn with gsl_ran_choose on the given
//   generator (one uniform per candidate until S are picked, so a seeded
//   generator gives the same loci); First, Middle ((L-S)/2 to (L+S)/2-1) and
//   Last: S consecutive loci. Chosen: the loci whose numbers (counted from 1)
//   are in `items`; numbers outside 1..L are ignored, repeats count once.
//   S is checked against 0 <= S <= L before anything is drawn (not for Chosen).
// - ResampleLoci copies the R header rows as they stand, then each of the
//   data rows as its C extra fields, the two coordinates when present and the
//   kept loci in file order, each followed by one blank, through the row
//   copier (same row rule, field counts checked, whole or nothing).
// Notes: the random choice takes O(L) time and memory, L being bounded by the
// columns the shell has counted in the file; the other choices O(S) (Chosen:
// O(S log S)); the copy is one pass.
#ifndef FENK_TOOLS_LOCUSRESAMPLING_H
#define FENK_TOOLS_LOCUSRESAMPLING_H

#include <gsl/gsl_rng.h>

#include <string>
#include <vector>

#include "RowCopier.h"

namespace fenktools {

enum class LocusMethod { Random, First, Middle, Last, Chosen };

// rng is used only by Random (and must then be non-null).
bool ChooseLoci(LocusMethod method, long long L, long long S, const std::vector<long long> &items, gsl_rng *rng,
                std::vector<long long> &kept, std::string &error);

struct ResampleLayout {
  long long headerRows = 0;    // R
  long long dataRows = 0;      // (N + D) x ploidy
  long long extraColumns = 0;  // C
  bool coordinates = false;    // two coordinate fields after the extra columns
  long long loci = 0;          // L
};

// `cancel`: see CopyRows.
CopyResult ResampleLoci(const std::string &inputPath, const std::string &outputPath, const ResampleLayout &layout,
                        const std::vector<long long> &kept, const std::atomic<bool> *cancel = nullptr);

}  // namespace fenktools

#endif
