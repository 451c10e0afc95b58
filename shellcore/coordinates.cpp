#include "coordinates.h"

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "IOUtilities.h"
#include "asciichunk.h"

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
    return r.readDouble(x_, where("x coordinate", p)) && r.readDouble(y_, where("y coordinate", p));
  }
  bool genotypes(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(layout_.genotypesPerRow(), where("genotype", p));
  }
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

namespace {
// TokenSkipper: the walk's common case at the speed of reading. The tokens of
// a data file (runs of bytes between the "C" locale's blanks, across line
// ends, as DataTokenReader reads them) are passed over in blocks of bytes
// without making them strings; only x and y are kept.
// Contract: readCoordinates() answers true only when it read every row as
// the walk would, every x and y is a number by DataTokenReader's own rule and
// nothing but blanks follows; `out` then holds what the walk gives. Anything
// else (an early end, a bad number, a left-over) answers false, and the
// caller walks the file again to word the message.
// Notes: one pass, linear in the bytes, a block of 1 MiB in memory.
class TokenSkipper {
 public:
  explicit TokenSkipper(std::ifstream &in) : in_(in), buffer_(1 << 20) {}

  bool readCoordinates(const DataLayout &layout, DBL_VCTR_2D &out) {
    if (!skipLines(layout.headerRows())) return false;
    const long long before = layout.leadingColumns() + layout.qualitative + layout.quantitative;
    const long long after = layout.genotypesPerRow();
    const long long total = layout.individuals + layout.dummies, rows = layout.rowsPerIndividual();
    std::string x, y;
    std::array<double, 2> xy{};
    for (long long i = 0; i < total; ++i) {
      for (long long c = 0; c < rows; ++c) {
        if (!skipTokens(before) || !token(x) || !token(y) || !number(x, y, xy) || !skipTokens(after)) return false;
      }
      out.push_back({xy[0], xy[1]});
    }
    return !skipBlanks();
  }

 private:
  static bool isBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  // False at the end of the file.
  bool fill() {
    if (pos_ < size_) return true;
    if (!in_) return false;
    in_.read(buffer_.data(), std::streamsize(buffer_.size()));
    size_ = size_t(in_.gcount());
    pos_ = 0;
    return size_ > 0;
  }
  // Whole lines, as getline takes them: the last may lack its line feed.
  bool skipLines(long long count) {
    for (long long k = 0; k < count; ++k) {
      bool any = false;
      for (;;) {
        if (!fill()) {
          if (!any) return false;
          break;
        }
        any = true;
        const char *from = buffer_.data() + pos_;
        const void *feed = std::memchr(from, '\n', size_ - pos_);
        if (feed) {
          pos_ += size_t(static_cast<const char *>(feed) - from) + 1;
          break;
        }
        pos_ = size_;
      }
    }
    return true;
  }
  // Moves to the next token's first byte; false when only blanks remain.
  bool skipBlanks() {
    for (;;) {
      if (!fill()) return false;
      while (pos_ < size_ && isBlank(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
      if (pos_ < size_) return true;
    }
  }
  // Passes `count` tokens: stops at the next token's first byte, or at the
  // end of the file once they are all passed.
  bool skipTokens(long long count) {
    long long need = count;
    bool blankBefore = true;  // between calls the place is never inside a token
    for (;;) {
      if (pos_ == size_ && !fill()) return need == 0;
      const auto *p = reinterpret_cast<const unsigned char *>(buffer_.data());
      // A chunk holds at most kChunkBytes starts: while more are needed, none
      // of its starts is the one to stop at.
      while (need >= kChunkBytes && size_ - pos_ >= size_t(kChunkBytes)) {
        const AsciiChunk chunk(p + pos_);
        need -= AsciiChunk::count(chunk.tokenStarts(blankBefore));
        blankBefore = chunk.lastBlank();
        pos_ += kChunkBytes;
      }
      for (; pos_ < size_; ++pos_) {
        const bool blank = isBlank(p[pos_]);
        if (!blank && blankBefore) {
          if (need == 0) return true;
          --need;
        }
        blankBefore = blank;
      }
    }
  }
  bool token(std::string &t) {
    if (!skipBlanks()) return false;
    t.clear();
    do {
      const size_t from = pos_;
      while (pos_ < size_ && !isBlank(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
      t.append(buffer_.data() + from, pos_ - from);
    } while (pos_ == size_ && fill());
    return true;
  }
  // x and y as the walk reads them.
  static bool number(const std::string &x, const std::string &y, std::array<double, 2> &xy) {
    std::istringstream pair(x + ' ' + y);
    DataTokenReader r(pair, std::string());
    return r.readDouble(xy[0], DataTokenReader::Where{"x"}) && r.readDouble(xy[1], DataTokenReader::Where{"y"});
  }

  std::ifstream &in_;
  std::vector<char> buffer_;
  size_t pos_ = 0, size_ = 0;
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

  DataLayout walked = layout;
  walked.coordinates = true;
  if (TokenSkipper(in).readCoordinates(walked, coordinates)) return true;
  // Walked again to say what is wrong and where.
  coordinates.clear();
  in.clear();
  in.seekg(0);
  if (!in) return fail(error, "Cannot open file " + path + " - LoadCoordinates");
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

}  // namespace fenkshell
