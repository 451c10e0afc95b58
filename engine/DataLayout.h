// The layout of a data file, and one walker over it.
//
// A data file holds, in this order: extraRows header rows, an optional row of
// recessive alleles (one per locus), then for each individual and after them
// each dummy individual its data rows: one row (one-row layout) or `ploidy`
// rows (default layout). A data row holds extraColumns extra columns, the
// optional reference flag, the qualitative then the quantitative covariates,
// the optional x and y, then the genotypes: loci values (default layout) or
// loci x ploidy values, locus by locus (one-row layout).
//
// Every reader of such a file (the engine's, prediction's, the shell's
// coordinates) walks it with WalkDataFile, taking only the fields it needs;
// the data window colours its columns by columnGroups(). Counts are 64-bit so
// that sums of counts near INT_MAX do not overflow.
#ifndef FENK_DATALAYOUT_H
#define FENK_DATALAYOUT_H

#include "IOUtilities.h"

namespace fenk {

struct DataLayout {
  long long individuals = 0;   // N
  long long dummies = 0;       // D
  long long ploidy = 1;        // A
  long long loci = 0;          // L
  long long qualitative = 0;   // qualitative covariates
  long long quantitative = 0;  // quantitative covariates (coordinates aside)
  long long extraRows = 0;     // R
  long long extraColumns = 0;  // C
  bool oneRowPerIndividual = false;
  bool referenceColumn = false;
  bool recessiveRow = false;
  bool coordinates = false;
  int missingValue = -9;

  long long rowsPerIndividual() const { return oneRowPerIndividual ? 1 : ploidy; }
  // Genotype values of one locus on a data row.
  long long copiesPerRow() const { return oneRowPerIndividual ? ploidy : 1; }
  long long genotypesPerRow() const { return loci * copiesPerRow(); }
  // Rows before the first data row: the extra rows and the recessive-allele row.
  long long headerRows() const { return extraRows + (recessiveRow ? 1 : 0); }
  long long dataRows() const { return (individuals + dummies) * rowsPerIndividual(); }
  long long fileRows() const { return headerRows() + dataRows(); }
  // Values before the covariates: the extra columns and the reference flag.
  long long leadingColumns() const { return extraColumns + (referenceColumn ? 1 : 0); }
  long long valuesPerRow() const {
    return leadingColumns() + qualitative + quantitative + (coordinates ? 2 : 0) + genotypesPerRow();
  }

  // One past the last column of each group of a data row, in file order.
  struct ColumnGroups {
    long long extraEnd, referenceEnd, qualitativeEnd, quantitativeEnd, coordinatesEnd, genotypesEnd;
  };
  ColumnGroups columnGroups() const {
    ColumnGroups g{};
    g.extraEnd = extraColumns;
    g.referenceEnd = g.extraEnd + (referenceColumn ? 1 : 0);
    g.qualitativeEnd = g.referenceEnd + qualitative;
    g.quantitativeEnd = g.qualitativeEnd + quantitative;
    g.coordinatesEnd = g.quantitativeEnd + (coordinates ? 2 : 0);
    g.genotypesEnd = g.coordinatesEnd + genotypesPerRow();
    return g;
  }
};

// Where the walker stands: a data row of an individual or a dummy individual.
struct DataRowPlace {
  long long individual = 0;  // 0-based, dummies numbered after the individuals
  long long ofKind = 0;      // 0-based among the individuals or among the dummies
  bool dummy = false;
  long long copy = 0;        // the individual's row, 0 .. rowsPerIndividual()-1
  long long row = 0;         // data row of the file, 0-based after the header rows
};

// Walks a data file in file order through `visitor`, which reads or skips
// each group of values with the reader, naming them as it likes in its
// messages:
//   bool recessiveRow(DataTokenReader &)                  when layout.recessiveRow
//   bool extraColumns(DataTokenReader &, const DataRowPlace &)
//   bool referenceFlag(DataTokenReader &, const DataRowPlace &)   when layout.referenceColumn
//   bool qualitative(DataTokenReader &, const DataRowPlace &)
//   bool quantitative(DataTokenReader &, const DataRowPlace &)
//   bool coordinates(DataTokenReader &, const DataRowPlace &)     when layout.coordinates
//   bool genotypes(DataTokenReader &, const DataRowPlace &)
//   void endIndividual(const DataRowPlace &)   after an individual's last row
// The extra rows are skipped first as whole lines ("extra row"). A false
// return stops the walk (false); what follows the last row is the caller's.
template <class Visitor>
bool WalkDataFile(DataTokenReader &reader, const DataLayout &layout, Visitor &visitor) {
  if (!reader.skipLines(layout.extraRows, "extra row")) return false;
  if (layout.recessiveRow && !visitor.recessiveRow(reader)) return false;
  const long long perIndividual = layout.rowsPerIndividual();
  const long long total = layout.individuals + layout.dummies;
  DataRowPlace p;
  for (long long i = 0; i < total; ++i) {
    p.individual = i;
    p.dummy = i >= layout.individuals;
    p.ofKind = p.dummy ? i - layout.individuals : i;
    for (long long c = 0; c < perIndividual; ++c) {
      p.copy = c;
      p.row = i * perIndividual + c;
      if (!visitor.extraColumns(reader, p)) return false;
      if (layout.referenceColumn && !visitor.referenceFlag(reader, p)) return false;
      if (!visitor.qualitative(reader, p)) return false;
      if (!visitor.quantitative(reader, p)) return false;
      if (layout.coordinates && !visitor.coordinates(reader, p)) return false;
      if (!visitor.genotypes(reader, p)) return false;
    }
    visitor.endIndividual(p);
  }
  return true;
}

}  // namespace fenk

#endif
