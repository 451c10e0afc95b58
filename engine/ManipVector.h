// Debugging dumps of nested vectors and the matrix copy.
//
// What: PrintVctr writes a nested vector to standard output, one line per value
// (1-level) or per row (2- and 3-level); CopyVctr makes one matrix equal to another.
// Contract: PrintVctr of an empty vector prints "Uninitialized vector - PrintVctr"
// and yields false, else true. The 2-level forms print every row with as many
// values as row 0 holds (rectangular vectors only); the 2- and 3-level forms end
// with the line " ". CopyVctr into an empty target copies every row (ragged rows
// too); into a sized target the row count and the length of row 0 must match the
// source, else it prints "CopyVctr : error, dimensions don't match. Exiting..." on
// standard output and throws EngineExit{1}.
// Notes: CopyVctr into a sized target reuses the target's rows, so it allocates
// nothing when the rows are long enough. O(total size).
#ifndef FENK_MANIPVECTOR_H
#define FENK_MANIPVECTOR_H

#include "VectorUtilities.h"

namespace fenk {

bool PrintVctr(const int *v, int size);
bool PrintVctr(const INT_VCTR_1D &v);
bool PrintVctr(const DBL_VCTR_1D &v);
bool PrintVctr(const INT_VCTR_2D &v);
bool PrintVctr(const DBL_VCTR_2D &v);
bool PrintVctr(const INT_VCTR_3D &v);
bool PrintVctr(const DBL_VCTR_3D &v);

void CopyVctr(const DBL_VCTR_2D &source, DBL_VCTR_2D &target);

}  // namespace fenk

#endif
