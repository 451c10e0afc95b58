// The shell's reader of the individuals' coordinates from a data file and the
// writer of a matrix as text. Both report failures instead of ending the program.
#ifndef FENK_COORDINATES_H
#define FENK_COORDINATES_H

#include <string>

#include "VectorUtilities.h"

// The part of a data file's layout that places the coordinates.
struct DataLayout {
  int nQualVar = 0;
  int nQuantVar = 0;
  int L = 0;  // loci
  int A = 1;  // ploidy
  int R = 0;  // extra rows
  int C = 0;  // extra columns
  bool sp = false;  // one row per individual
  bool hasReferenceCol = false;
  bool rc = false;  // row of recessive alleles
};

// Reads the x and y of `individuals` individuals and then `dummies` dummy
// individuals from the data file, through the engine's token reader.
// Layout: R extra rows and the recessive-allele row are skipped as whole
// lines; each data row holds C extra columns, the reference flag, the
// qualitative and quantitative covariates, x, y, then L genotypes (L x A in the
// one-row layout). An individual has A rows in the default layout, of which
// the last row's coordinates are kept; one row in the one-row layout.
// Contract: `coordinates` is replaced by one row {x, y} per individual read,
// grown as the file supplies them, so an absurd count ends early instead of
// allocating for it. False, with the reason in *error and `coordinates` not to
// be used, when the file cannot be opened, a count is negative, a coordinate is
// not a finite number, the file ends early or tokens are left over after the
// last expected one; the message names the line.
bool loadCoordinates(DBL_VCTR_2D &coordinates, long long individuals, long long dummies,
                     const DataLayout &layout, const std::string &path, std::string *error);

// Writes each row's values, each followed by a tab, one row per line. False
// (with *error) for an empty matrix or a file that cannot be written.
bool saveMatrixNN(const DBL_VCTR_2D &matrix, const std::string &path, std::string *error);

#endif
