#include "coordinates.h"

#include <fstream>
#include <limits>

bool loadCoordinates(DBL_VCTR_2D &coordinates, int rows, const DataLayout &layout,
                     const std::string &path, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "Cannot open file " + path + " - LoadCoordinates";
    return false;
  }
  in.imbue(std::locale::classic());
  const int headerLines = layout.R + (layout.rc ? 1 : 0);
  for (int k = 0; k < headerLines; ++k)
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');  // whole lines, any length
  const long long skipBefore =
      (long long)layout.C + layout.nQualVar + layout.nQuantVar + (layout.hasReferenceCol ? 1 : 0);
  const long long genotypes = layout.sp ? (long long)layout.L * layout.A : layout.L;
  const int rowsPerIndividual = layout.sp ? 1 : layout.A;
  std::string word;
  for (int i = 0; i < rows && i < int(coordinates.size()); ++i) {
    for (int r = 0; r < rowsPerIndividual; ++r) {
      for (long long k = 0; k < skipBefore; ++k)
        if (!(in >> word)) return true;
      double x, y;
      if (!(in >> x)) return true;
      if (!(in >> y)) return true;
      if (coordinates[size_t(i)].size() >= 2) {
        coordinates[size_t(i)][0] = x;
        coordinates[size_t(i)][1] = y;
      }
      for (long long k = 0; k < genotypes; ++k)
        if (!(in >> word)) return true;
    }
  }
  return true;
}

bool saveMatrixNN(const DBL_VCTR_2D &matrix, const std::string &path, std::string *error) {
  if (matrix.empty()) {
    if (error) *error = "Uninitialized mat - SaveMatrixNN";
    return false;
  }
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    if (error) *error = "Cannot open file " + path + " - SaveMatrixNN";
    return false;
  }
  out.imbue(std::locale::classic());
  const size_t cols = matrix[0].size();
  for (const auto &row : matrix) {
    for (size_t j = 0; j < cols && j < row.size(); ++j) out << row[j] << '\t';
    out << '\n';
  }
  out.flush();
  if (!out) {
    if (error) *error = "Cannot write file " + path + " - SaveMatrixNN";
    return false;
  }
  return true;
}
