/*
 * Reads coordinates out of a text data file and writes matrices back as tab-separated text. The
 * reader checks the layout's counts, skips the header lines, then walks each data row token by
 * token in a fixed column order, keeping only x and y. The first failure ends either function with
 * false and, if the caller passed a string, a message naming the function.
 */
#include "coordinates.h"

#include <fstream>

#include "IOUtilities.h"

namespace {
bool fail(std::string *error, const std::string &message) {
  if (error) *error = message;
  return false;
}
}  // namespace

bool loadCoordinates(DBL_VCTR_2D &coordinates, long long individuals, long long dummies,
                     const DataLayout &layout, const std::string &path, std::string *error) {
  // Cleared before any check, so a file that cannot be opened or a bad layout leaves it empty; a
  // later failure leaves the rows read so far.
  coordinates.clear();
  std::ifstream in(path);
  if (!in) return fail(error, "Cannot open file " + path + " - LoadCoordinates");
  if (individuals < 0 || dummies < 0 || layout.nQualVar < 0 || layout.nQuantVar < 0 || layout.L < 0 ||
      layout.R < 0 || layout.C < 0)
    return fail(error, "Negative count in the data layout - LoadCoordinates");
  if (layout.A < 1) return fail(error, "The ploidy must be at least 1 - LoadCoordinates");

  DataTokenReader r(in, "Data file " + path);
  using Where = DataTokenReader::Where;
  // Passes on the token reader's own message, so it must be called only right after a reader call
  // has failed.
  auto done = [&] { return fail(error, r.error() + " - LoadCoordinates"); };

  if (!r.skipLines(layout.R, "extra row")) return done();
  if (layout.rc && !r.skipLines(1, "recessive allele row")) return done();

  // Widened before multiplying so that large counts do not overflow int. With L = 3 and A = 2, the
  // one-row layout skips 6 genotypes on one row, the default layout 3 on each of two rows.
  const long long genotypes = layout.sp ? (long long)layout.L * layout.A : layout.L;
  const int rowsPerIndividual = layout.sp ? 1 : layout.A;
  const long long rows = individuals + dummies;
  for (long long i = 0; i < rows; ++i) {
    const bool dummy = i >= individuals;
    const char *kind = dummy ? "dummy individual" : "individual";
    // Dummies are counted from 0 again for the messages: with 10 individuals, i = 12 is dummy row
    // 2.
    const long long row = dummy ? i - individuals : i;
    double x = 0, y = 0;
    for (int a = 0; a < rowsPerIndividual; ++a) {
      const int copy = rowsPerIndividual > 1 ? a : -1;  // named only when an individual has several rows
      if (!r.skipTokens(layout.C, Where{"extra column", kind, row, copy})) return done();
      if (layout.hasReferenceCol && !r.skipTokens(1, Where{"reference flag", kind, row, copy}))
        return done();
      if (!r.skipTokens(layout.nQualVar, Where{"qualitative covariate", kind, row, copy})) return done();
      if (!r.skipTokens(layout.nQuantVar, Where{"quantitative covariate", kind, row, copy})) return done();
      // Each copy's row overwrites x and y, yet all are parsed, so an invalid coordinate in an
      // earlier row still fails the load.
      if (!r.readDouble(x, Where{"x coordinate", kind, row, copy})) return done();
      if (!r.readDouble(y, Where{"y coordinate", kind, row, copy})) return done();
      if (!r.skipTokens(genotypes, Where{"genotype", kind, row, copy})) return done();
    }
    coordinates.push_back({x, y});
  }
  const std::string counts = std::to_string(individuals) + " individuals and " + std::to_string(dummies) +
                             " dummy individuals";
  if (!r.expectEnd(counts.c_str())) return done();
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
  // Keeps the decimal point and omits digit grouping whatever the global locale. Precision stays
  // at the stream's default six significant digits: 1234.5678 is written as 1234.57.
  out.imbue(std::locale::classic());
  const size_t cols = matrix[0].size();
  for (const auto &row : matrix) {
    // The first row sets the width: longer rows are cut to it and shorter ones are written as they
    // are, without padding.
    for (size_t j = 0; j < cols && j < row.size(); ++j) out << row[j] << '\t';
    out << '\n';
  }
  // Buffered output may fail only when it reaches the file, so flush before testing the stream; an
  // error in the destructor would go unreported.
  out.flush();
  if (!out) {
    if (error) *error = "Cannot write file " + path + " - SaveMatrixNN";
    return false;
  }
  return true;
}
