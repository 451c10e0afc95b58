/*
 * Reads one x, y pair per individual from a data file and writes matrices as tab-separated text.
 * loadCoordinates checks the layout, then lets WalkDataFile drive a visitor that skips the other
 * fields and appends a pair when an individual ends. Leftover tokens are looked for only after a
 * complete walk. Failures come back as false with a message that ends in the name of the
 * operation.
 */
#include "coordinates.h"

#include <fstream>

#include "IOUtilities.h"

using fenk::DBL_VCTR_2D;
using fenk::DataLayout;
using fenk::DataRowPlace;
using fenk::DataTokenReader;

namespace fenkshell {

namespace {
bool fail(std::string *error, const std::string &message) {
  if (error) *error = message;
  return false;
}
}  // namespace

namespace {
// Skips everything but x and y; keeps the last row's pair of each individual.
class CoordinatesVisitor {
 public:
  using Where = DataTokenReader::Where;

  // Both arguments are held by reference, so they must outlive the visitor.
  CoordinatesVisitor(const DataLayout &layout, DBL_VCTR_2D &out) : layout_(layout), out_(out) {}

  bool recessiveRow(DataTokenReader &r) { return r.skipLines(1, "recessive allele row"); }
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.extraColumns, where("extra column", p));
  }
  bool referenceFlag(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(1, where("reference flag", p));
  }
  bool qualitative(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.qualitative, where("qualitative covariate", p));
  }
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.quantitative, where("quantitative covariate", p));
  }
  bool coordinates(DataTokenReader &r, const DataRowPlace &p) {
    // The && stops at a bad x, so y is not read and the error stays that of x.
    return r.readDouble(x_, where("x coordinate", p)) && r.readDouble(y_, where("y coordinate", p));
  }
  bool genotypes(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.genotypesPerRow(), where("genotype", p));
  }
  // Every row of an individual overwrites x_ and y_; appending here rather than in coordinates()
  // gives one pair per individual, not one per row.
  void endIndividual(const DataRowPlace &) { out_.push_back({x_, y_}); }

 private:
  Where where(const char *field, const DataRowPlace &p) const {
    // The copy is named only when an individual has several rows.
    const int copy = layout_.rowsPerIndividual() > 1 ? static_cast<int>(p.copy) : -1;
    return Where{field, p.dummy ? "dummy individual" : "individual", p.ofKind, copy};
  }

  const DataLayout &layout_;
  DBL_VCTR_2D &out_;
  double x_ = 0, y_ = 0;
};
}  // namespace

bool loadCoordinates(DBL_VCTR_2D &coordinates, const DataLayout &layout, const std::string &path,
                     std::string *error) {
  coordinates.clear();
  std::ifstream in(path);
  if (!in) return fail(error, "Cannot open file " + path + " - LoadCoordinates");
  if (layout.individuals < 0 || layout.dummies < 0 || layout.qualitative < 0 || layout.quantitative < 0 ||
      layout.loci < 0 || layout.extraRows < 0 || layout.extraColumns < 0)
    return fail(error, "Negative count in the data layout - LoadCoordinates");
  if (layout.ploidy < 1) return fail(error, "The ploidy must be at least 1 - LoadCoordinates");

  // A copy, because the flag must be on for the walker to visit x and y while the caller's layout
  // stays as it was.
  DataLayout walked = layout;
  walked.coordinates = true;
  DataTokenReader r(in, "Data file " + path);
  CoordinatesVisitor visitor(walked, coordinates);
  const std::string counts = std::to_string(layout.individuals) + " individuals and " +
                             std::to_string(layout.dummies) + " dummy individuals";
  if (!WalkDataFile(r, walked, visitor) || !r.expectEnd(counts.c_str()))
    return fail(error, r.error() + " - LoadCoordinates");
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
  // Keeps the decimal point a dot and the digits ungrouped whatever the global locale is.
  out.imbue(std::locale::classic());
  // The first row sets the width: longer rows are cut to it and shorter ones are written as they
  // are.
  const size_t cols = matrix[0].size();
  for (const auto &row : matrix) {
    for (size_t j = 0; j < cols && j < row.size(); ++j) out << row[j] << '\t';
    out << '\n';
  }
  // Flushed before the test, since a full disk may show only when the buffer is written out.
  out.flush();
  if (!out) {
    if (error) *error = "Cannot write file " + path + " - SaveMatrixNN";
    return false;
  }
  return true;
}

}  // namespace fenkshell
