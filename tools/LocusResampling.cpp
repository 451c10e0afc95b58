/*
 * Picks which loci to keep and copies a data file with only those. ChooseLoci answers a list of
 * positions counted from 0; ResampleLoci checks such a list against the file's layout and gives
 * CopyRows a writer that runs once per data row. The order of the list is the order of the loci in
 * the output.
 */
#include "LocusResampling.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_randist.h>

#include <algorithm>
#include <climits>

namespace fenktools {

namespace {
void consecutive(long long from, long long count, std::vector<long long> &kept) {
  kept.resize(static_cast<size_t>(count));
  for (long long t = 0; t < count; ++t) kept[static_cast<size_t>(t)] = from + t;
}
}  // namespace

bool ChooseLoci(LocusMethod method, long long L, long long S, const std::vector<long long> &items, gsl_rng *rng,
                std::vector<long long> &kept, std::string &error) {
  kept.clear();
  if (L < 0) {
    error = "Invalid number of loci " + std::to_string(L) + ".";
    return false;
  }
  if (method == LocusMethod::Chosen) {
    // Sorted rather than flagged: the cost follows the loci chosen, not L.
    for (long long k : items)
      if (k >= 1 && k <= L) kept.push_back(k - 1);
    // unique drops only equal neighbours, so the sort must come first: with L = 10, items 5, 2, 5,
    // 0 give 4, 1, 4, then 1, 4, 4 and at last 1, 4.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return true;
  }
  if (S < 0 || S > L) {
    error = "Cannot keep " + std::to_string(S) + " of " + std::to_string(L) + " loci.";
    return false;
  }
  switch (method) {
    case LocusMethod::First:
      consecutive(0, S, kept);
      return true;
    case LocusMethod::Middle:
      // With L = 10 and S = 3 the start is 7 / 2 = 3, so loci 3, 4 and 5 are kept, with 3 left out
      // before them and 4 after.
      consecutive((L - S) / 2, S, kept);
      return true;
    case LocusMethod::Last:
      consecutive(L - S, S, kept);
      return true;
    default:
      break;
  }
  if (!rng) {
    error = "No random number generator for the random choice of loci.";
    return false;
  }
  if (L > INT_MAX) {
    error = "Too many loci for the random choice: " + std::to_string(L) + ".";
    return false;
  }
  if (S == 0) return true;
  // gsl_ran_choose keeps the picked entries in the order of the index list.
  std::vector<int> index(static_cast<size_t>(L)), picked(static_cast<size_t>(S));
  for (int l = 0; l < static_cast<int>(L); ++l) index[static_cast<size_t>(l)] = l;
  // GSL's default handler aborts the program; the failure is reported instead.
  gsl_error_handler_t *old = gsl_set_error_handler_off();
  const int status = gsl_ran_choose(rng, picked.data(), static_cast<size_t>(S), index.data(),
                                    static_cast<size_t>(L), sizeof(int));
  // The handler is global to GSL, so the previous one is put back before the status is looked at,
  // on success and failure alike.
  gsl_set_error_handler(old);
  if (status != GSL_SUCCESS) {
    error = std::string("The random choice of loci failed: ") + gsl_strerror(status) + ".";
    return false;
  }
  kept.assign(picked.begin(), picked.end());
  return true;
}

CopyResult ResampleLoci(const std::string &inputPath, const std::string &outputPath, const ResampleLayout &layout,
                        const std::vector<long long> &kept, const std::atomic<bool> *cancel) {
  // The number of fields before the first locus: 1 extra column and two coordinates make 3, so
  // locus 0 is field 3.
  const size_t lead = static_cast<size_t>(layout.extraColumns + (layout.coordinates ? 2 : 0));
  // The writer below indexes fields without a test. This check, with CopyRows refusing rows that
  // do not hold lead + loci fields, keeps those indexes in range.
  for (long long l : kept)
    if (l < 0 || l >= layout.loci) return {CopyStatus::Format, "Locus " + std::to_string(l + 1) + " is not in the file."};
  RowLayout rows;
  rows.headerRows = layout.headerRows;
  rows.dataRows = layout.dataRows;
  rows.fieldsPerRow = static_cast<long long>(lead) + layout.loci;
  return CopyRows(inputPath, outputPath, rows, [&](long long, const RowFields &fields, std::string &out) {
    for (size_t f = 0; f < lead; ++f) AppendField(out, fields[f]);
    for (long long l : kept) AppendField(out, fields[lead + static_cast<size_t>(l)]);
    out.push_back('\n');
  }, cancel);
}

}  // namespace fenktools
