// The shell's reader of the individuals' coordinates from a data file and the
// writer of a matrix as text. Both report failures instead of ending the program.
#ifndef FENK_COORDINATES_H
#define FENK_COORDINATES_H

#include <string>

#include "VectorUtilities.h"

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

// Fills the first `rows` rows of an already sized two-column matrix from the
// data file. False (with *error) only when the file cannot be opened; a short
// or malformed file keeps the values not read, as the engine's readers do.
bool loadCoordinates(DBL_VCTR_2D &coordinates, int rows, const DataLayout &layout,
                     const std::string &path, std::string *error);

// Writes each row's values, each followed by a tab, one row per line. False
// (with *error) for an empty matrix or a file that cannot be written.
bool saveMatrixNN(const DBL_VCTR_2D &matrix, const std::string &path, std::string *error);

#endif
