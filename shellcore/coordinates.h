// The shell's reader of the individuals' coordinates from a data file and the
// writer of a matrix as text. Both report failures instead of ending the program.
#ifndef FENK_COORDINATES_H
#define FENK_COORDINATES_H

#include <string>

#include "DataLayout.h"
#include "VectorUtilities.h"

namespace fenkshell {

// Reads the x and y of layout.individuals individuals and then layout.dummies
// dummy individuals from the data file, through the engine's walker. The
// layout's extra rows and the recessive-allele row are skipped as whole lines;
// every data row is taken to hold x and y (layout.coordinates is not
// consulted). An individual has several rows in the default layout, of which
// the last row's coordinates are kept.
// Contract: `coordinates` is replaced by one row {x, y} per individual read,
// grown as the file supplies them, so an absurd count ends early instead of
// allocating for it. False, with the reason in *error and `coordinates` not to
// be used, when the file cannot be opened, a count is negative, a coordinate is
// not a finite number, the file ends early or tokens are left over after the
// last expected one; the message names the line.
bool loadCoordinates(fenk::DBL_VCTR_2D &coordinates, const fenk::DataLayout &layout, const std::string &path,
                     std::string *error);

// Writes each row's values, each followed by a tab, one row per line. False
// (with *error) for an empty matrix or a file that cannot be written.
bool saveMatrixNN(const fenk::DBL_VCTR_2D &matrix, const std::string &path, std::string *error);

}  // namespace fenkshell

#endif
