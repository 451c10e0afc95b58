// The engine's input and output unit (see IOUtilities.h).
#include "IOUtilities.h"

#include "DataLayout.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <utility>

#include "EngineExit.h"
#include "EngineOutput.h"
#include "GenotypeCodesBuilder.h"
#include "OwnedTemp.h"
#include "RegularFile.h"
#include "asciichunk.h"

namespace fenk {

// ---------------------------------------------------------------------------
// DataTokenReader

DataTokenReader::DataTokenReader(std::istream &in, std::string fileLabel)
    : in_(in), label_(std::move(fileLabel)) {}

// getline also delivers a last line that has no line break, so such a line is counted and read
// like the others. At the end of the file the buffer is emptied, so that a later scan finds no
// stale text, and line_ stays at the last line really read, which failEarlyEnd reports.
bool DataTokenReader::nextLine() {
  if (!std::getline(in_, buffer_)) {
    buffer_.clear();
    pos_ = 0;
    return false;
  }
  ++line_;
  pos_ = 0;
  return true;
}

// The first error is kept: a later end of file met while unwinding must not replace the message
// that tells the real cause.
void DataTokenReader::failEarlyEnd(const std::string &what) {
  if (!error_.empty()) return;
  error_ = label_ + " ends early (after line " + std::to_string(line_) + "): missing " + what;
}

// Row, copy and index count from 0 in the code and from 1 in the message; a null name or a
// negative number leaves its part out. Where{"genotype", "individual", 4, 1, "locus", 0} gives
// "genotype of individual 5, copy 2, locus 1".
std::string DataTokenReader::describe(const Where &where) {
  std::string s = where.field ? where.field : "value";
  if (where.rowKind && where.row >= 0) s += std::string(" of ") + where.rowKind + " " + std::to_string(where.row + 1);
  if (where.copy >= 0) s += ", copy " + std::to_string(where.copy + 1);
  if (where.indexKind && where.index >= 0) s += std::string(", ") + where.indexKind + " " + std::to_string(where.index + 1);
  return s;
}

bool DataTokenReader::skipLines(long long count, const char *what) {
  if (failed()) return false;
  // Skipping starts at the next unread line: tokens left on a line already
  // begun are dropped with it. The readers skip lines only at a file's start.
  for (long long k = 0; k < count; ++k) {
    if (!nextLine()) {
      failEarlyEnd(std::string(what) + " " + std::to_string(k + 1) + " of " + std::to_string(count));
      return false;
    }
  }
  // The last skipped line is still in the buffer. Emptying it makes the next scan fetch the line
  // after it.
  buffer_.clear();
  pos_ = 0;
  return true;
}

namespace {
// White space as the "C" locale has it, whatever locale the program set: the
// files are read the same everywhere, and a data file's hundreds of millions
// of separators cost no library call each.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

// Finds the next token wherever it lies, passing blank lines and line breaks, so the layout of
// values over lines does not matter here. The two pointers lead into buffer_ and hold until the
// next line is read. The end of the file gives false without setting an error: expectEnd takes
// that as success, nextToken as a failure.
bool DataTokenReader::scanToken(const char *&begin, const char *&end) {
  for (;;) {
    const char *data = buffer_.data();
    const size_t n = buffer_.size();
    while (pos_ < n && IsSpace(data[pos_])) ++pos_;
    if (pos_ < n) {
      size_t stop = pos_;
      while (stop < n && !IsSpace(data[stop])) ++stop;
      begin = data + pos_;
      end = data + stop;
      // The place stays on the separator after the token, or at the line's end, so it is never
      // inside a token between two calls.
      pos_ = stop;
      return true;
    }
    if (!nextLine()) return false;
  }
}

bool DataTokenReader::nextToken(const char *&begin, const char *&end, const Where &where) {
  if (failed()) return false;
  if (scanToken(begin, end)) return true;
  failEarlyEnd(describe(where));
  return false;
}

// Passes over count tokens without parsing them, in chunks as far as the current line allows, then
// one by one. The second loop is also what crosses to further lines and reports a file that ends
// too soon.
bool DataTokenReader::skipTokens(long long count, const Where &where) {
  if (failed()) return false;
  const char *b = nullptr, *e = nullptr;
  long long k = 0;
  // A data row's genotypes, hundreds of thousands of tokens, are passed 16
  // bytes at a time within the line: a chunk holds at most 16 token starts,
  // so while more are to be skipped none of its starts is the next one.
  // Between reads the place is never inside a token.
  const auto *p = reinterpret_cast<const unsigned char *>(buffer_.data());
  // The place is never inside a token here, so a non-blank first byte starts a new one.
  bool blankBefore = true;
  // No line is read inside this loop, so p stays valid. With 20 tokens to skip and a line of
  // one-digit values with single spaces, the first chunk counts 8; the 12 left are not more than
  // 16, so the loop below takes them.
  while (count - k > kChunkBytes && buffer_.size() - pos_ >= size_t(kChunkBytes)) {
    const AsciiChunk chunk(p + pos_);
    k += AsciiChunk::count(chunk.tokenStarts(blankBefore));
    blankBefore = chunk.lastBlank();
    pos_ += kChunkBytes;
  }
  // The chunk's last token may go on past it. Its start is in k already, so its tail must be
  // passed here, or the loop below would count it a second time.
  if (!blankBefore)  // the rest of a token already counted
    while (pos_ < buffer_.size() && !IsSpace(buffer_[pos_])) ++pos_;
  for (; k < count; ++k) {
    Where w = where;
    // When several tokens are skipped and the caller named no index, the message gets the number
    // of the missing one: k = 2 reads "column 3".
    if (count > 1 && w.indexKind == nullptr) {
      w.indexKind = "column";
      w.index = k;
    }
    if (!nextToken(b, e, w)) return false;
  }
  return true;
}

namespace {
// A file that is not text can hold a huge token, so the message shows its first 40 characters at
// most.
std::string quoteToken(const char *b, const char *e) {
  const size_t maxShown = 40;
  std::string t(b, e);
  if (t.size() > maxShown) t = t.substr(0, maxShown) + "...";
  return "\"" + t + "\"";
}
}  // namespace

// White space and empty lines after the last value are accepted, since scanToken passes them. The
// first token found beyond is quoted with its line.
bool DataTokenReader::expectEnd(const char *what) {
  if (failed()) return false;
  const char *b = nullptr, *e = nullptr;
  if (!scanToken(b, e)) return true;
  error_ = label_ + ", line " + std::to_string(line_) + ": " + quoteToken(b, e) +
           " is left over after the last expected value (" + what + ")";
  return false;
}

// Reads one decimal integer that must fill its whole token. On failure value keeps what it held.
bool DataTokenReader::readInt(int &value, const Where &where) {
  const char *b = nullptr, *e = nullptr;
  if (!nextToken(b, e, where)) return false;
  const char *p = b;
  // from_chars takes a minus sign but no plus sign, so a plus is stepped over here. It must be
  // followed by a digit, which keeps "+-5" from being read as -5.
  if (p < e && *p == '+' && p + 1 < e && std::isdigit(static_cast<unsigned char>(p[1]))) ++p;
  int v = 0;
  auto res = std::from_chars(p, e, v, 10);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // must be checked too: "12.0" and "3abc" are refused. An integer too large for int, such as
  // 99999999999, gets its own wording.
  if (res.ec != std::errc() || res.ptr != e) {
    const char *kind = res.ec == std::errc::result_out_of_range ? "is out of the integer range"
                                                                 : "is not an integer";
    error_ = label_ + ", line " + std::to_string(line_) + ": " + quoteToken(b, e) + " " + kind + " (" +
             describe(where) + ")";
    return false;
  }
  value = v;
  return true;
}

bool DataTokenReader::readDouble(double &value, const Where &where) {
  const char *b = nullptr, *e = nullptr;
  if (!nextToken(b, e, where)) return false;
  const char *p = b;
  // As in readInt, but a point may follow the plus sign as well, so "+.5" is read as 0.5.
  if (p < e && *p == '+' && p + 1 < e && (std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == '.')) ++p;
  double v = 0;
  auto res = std::from_chars(p, e, v, std::chars_format::general);
  // from_chars accepts "inf" and "nan" as numbers. They are refused here, so that coordinates and
  // covariates are finite wherever this function succeeded.
  if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v)) {
    error_ = label_ + ", line " + std::to_string(line_) + ": " + quoteToken(b, e) + " is not a number (" +
             describe(where) + ")";
    return false;
  }
  value = v;
  return true;
}

// ---------------------------------------------------------------------------
// Data file

int TrendTermCount(int trendDegree, int nb_var_regr) {
  // Counts the trend columns without the intercept. One variable gives the powers 1 to the degree.
  // Two give the products of x and y up to the degree, less the constant one: degree 2 gives 3 * 4
  // / 2 - 1 = 5 and degree 3 gives 4 * 5 / 2 - 1 = 9. The design matrix is sized by this number,
  // so it must agree with what writeTrend2 writes.
  if (trendDegree == -1) return 0;
  if (nb_var_regr == 1) return trendDegree;
  if (nb_var_regr == 0) return 0;
  return (trendDegree + 1) * (trendDegree + 2) / 2 - 1;
}

namespace {

// A failure of this unit: into *errorMessage when the caller takes it (false),
// else thrown as EngineExit with the line on the stream the command line
// shows it on (the unsized-array notices on standard error, the others on
// standard output). Nothing is printed here.
bool fail(std::string *errorMessage, const std::string &message, bool toStderr = false) {
  // The result is false whenever the function returns, so callers can write "return fail(...)" and
  // need no second statement.
  if (errorMessage) {
    *errorMessage = message;
    return false;
  }
  throw EngineExit(1, {toStderr ? ErrLine(message) : OutLine(message)});
}

// The two-coordinate trend terms up to degree 3, in design-matrix order.
void writeTrend2(DBL_VCTR_1D &row, size_t first, int degree, double x, double y) {
  // Writes 0, 2, 5 or 9 values for the degrees 0 to 3, the counts TrendTermCount gives for two
  // variables. The row must have that many places from first on.
  size_t c = first;
  if (degree >= 1) {
    row[c++] = x;
    row[c++] = y;
  }
  if (degree >= 2) {
    row[c++] = x * x;
    row[c++] = y * y;
    row[c++] = x * y;
  }
  if (degree >= 3) {
    row[c++] = x * x * x;
    row[c++] = y * y * y;
    row[c++] = x * x * y;
    row[c++] = x * y * y;
  }
}

}  // namespace

namespace {

// Where the values read go. In a scan (store false) nothing is stored and the
// arrays may be empty: the same tokens are read and checked in the same order,
// so a scan fails exactly where and with the message a full read would.
struct DataTargets {
  bool store;
  INT_VCTR_1D *isBase;
  DBL_VCTR_2D *C;
  INT_VCTR_2D *XQual;
  DBL_VCTR_2D *U;  // uncoded design matrix, empty without covariates
  INT_VCTR_1D *recAllele;
  GenotypeCodesBuilder *codes;  // where the genotypes go, numbered
};

// The engine's walk: every value read and checked; individuals' values kept,
// dummies' coordinates only.
class EngineDataVisitor {
 public:
  using Where = DataTokenReader::Where;

  // The layout and the targets are held by reference and must outlive the visitor. W_ is the
  // number of trend columns that coordinates() fills.
  EngineDataVisitor(const DataLayout &layout, const TrendTerms &trend, DataTargets &targets)
      : k_(layout), trend_(trend), t_(targets), W_(TrendTermCount(trend.trendDegree, trend.nb_var_regr)) {}

  // In a scan recAllele may be null. The condition is tested before the pointer is used, and the
  // value then goes to a scratch member; the other readers below work the same way.
  bool recessiveRow(DataTokenReader &r) {
    for (long long l = 0; l < k_.loci; ++l)
      if (!r.readInt(t_.store ? (*t_.recAllele)[l] : scratchInt_, Where{"recessive allele", nullptr, -1, -1, "locus", l}))
        return false;
    return true;
  }
  // The place carries no index name, so skipTokens numbers the columns itself when there are
  // several.
  bool extraColumns(DataTokenReader &r, const DataRowPlace &p) {
    return r.skipTokens(k_.extraColumns, Where{"extra column", kind(p), p.ofKind, copy(p)});
  }
  bool referenceFlag(DataTokenReader &r, const DataRowPlace &p) {
    return r.readInt(keep(p) ? (*t_.isBase)[p.individual] : scratchInt_,
                     Where{"reference flag", kind(p), p.ofKind, copy(p)});
  }
  bool qualitative(DataTokenReader &r, const DataRowPlace &p) {
    for (long long q = 0; q < k_.qualitative; ++q)
      if (!r.readInt(keep(p) ? (*t_.XQual)[p.individual][q] : scratchInt_,
                     Where{"qualitative covariate", kind(p), p.ofKind, copy(p), "covariate", q}))
        return false;
    return true;
  }
  // Column 0 of U is the intercept, so covariate q goes to column 1 + q. U has rows whenever the
  // layout has quantitative covariates, since ReadDataFile sizes it then.
  bool quantitative(DataTokenReader &r, const DataRowPlace &p) {
    for (long long q = 0; q < k_.quantitative; ++q)
      if (!r.readDouble(keep(p) ? (*t_.U)[p.individual][static_cast<size_t>(1 + q)] : scratch_,
                        Where{"quantitative covariate", kind(p), p.ofKind, copy(p), "covariate", q}))
        return false;
    return true;
  }
  bool coordinates(DataTokenReader &r, const DataRowPlace &p) {
    double x = 0, y = 0;
    if (!r.readDouble(x, Where{"x coordinate", kind(p), p.ofKind, copy(p)})) return false;
    if (!r.readDouble(y, Where{"y coordinate", kind(p), p.ofKind, copy(p)})) return false;
    // The test is on store and not on keep(): C has a row for each dummy too, unlike the other
    // arrays.
    if (t_.store) {
      (*t_.C)[p.individual][0] = x;
      (*t_.C)[p.individual][1] = y;
    }
    // The trend terms come after the intercept and the quantitative covariates. They are computed
    // from the coordinates just read, so they need no place of their own in the file.
    if (keep(p) && !t_.U->empty() && W_ > 0) {
      DBL_VCTR_1D &u = (*t_.U)[p.individual];
      const long long quant = k_.quantitative;
      // With one variable the trend runs along y alone. For y = 2 and three terms the values are
      // 2, 4 and 8, placed right after the last quantitative covariate.
      if (trend_.nb_var_regr == 1) {
        double power = 1;
        for (int e = 1; e <= W_; ++e) {
          power *= y;
          u[static_cast<size_t>(quant + e)] = power;
        }
      } else if (trend_.nb_var_regr == 2) {
        writeTrend2(u, static_cast<size_t>(1 + quant), trend_.trendDegree, x, y);
      }
    }
    return true;
  }
  // Each kept value is numbered into the builder as it is read; a dummy's
  // (and every value of a scan) is read and checked only. False on a bad
  // token, or when the builder refuses a locus (its Refusal()).
  bool genotypes(DataTokenReader &r, const DataRowPlace &p) {
    // A null builder means that the values are checked and dropped, so the loops below are the
    // same for kept and dropped rows.
    GenotypeCodesBuilder *codes = keep(p) ? t_.codes : nullptr;
    const char *kindName = kind(p);
    int v = 0;
    // In a one-row file the copies of a locus stand side by side: locus 1 copy 1, locus 1 copy 2,
    // locus 2 copy 1 and so on. Otherwise a row holds one copy at all loci, and the walk calls
    // here with the copy in p.copy.
    if (k_.oneRowPerIndividual) {
      for (long long l = 0; l < k_.loci; ++l)
        for (long long c = 0; c < k_.ploidy; ++c) {
          if (!r.readInt(v, Where{"genotype", kindName, p.ofKind, static_cast<int>(c), "locus", l})) return false;
          if (codes && !codes->Put(p.individual, c, l, v)) return false;
        }
    } else {
      const int a = copy(p);
      for (long long l = 0; l < k_.loci; ++l) {
        if (!r.readInt(v, Where{"genotype", kindName, p.ofKind, a, "locus", l})) return false;
        if (codes && !codes->Put(p.individual, p.copy, l, v)) return false;
      }
    }
    return true;
  }
  // Values are stored as they are read, so nothing is left to do when an individual ends.
  void endIndividual(const DataRowPlace &) {}

 private:

  static const char *kind(const DataRowPlace &p) { return p.dummy ? "dummy individual" : "individual"; }
  // In a one-row file the covariates belong to no copy; -1 keeps the copy out of the message.
  int copy(const DataRowPlace &p) const { return k_.oneRowPerIndividual ? -1 : static_cast<int>(p.copy); }
  bool keep(const DataRowPlace &p) const { return t_.store && !p.dummy; }  // dummies keep their coordinates only

  const DataLayout &k_;
  TrendTerms trend_;
  DataTargets &t_;
  int W_;
  int scratchInt_ = 0;
  double scratch_ = 0;
};

// Reads every token of the file, then checks that nothing is left over. False
// with the reader's error.
bool ReadDataTokens(DataTokenReader &r, const DataLayout &k, const TrendTerms &trend, DataTargets &t) {
  // A false result has two sources: the reader, which then holds an error, or a locus the builder
  // refused, which leaves the reader without one. ReadDataFile tells them apart by r.failed().
  EngineDataVisitor visitor(k, trend, t);
  if (!WalkDataFile(r, k, visitor)) return false;
  return r.expectEnd("the file holds more values than the counts of individuals, dummies, copies, loci, "
                     "covariates and columns describe");
}

// Counts that no file can be laid out by.
bool UnreadableCounts(const DataLayout &k) {
  // Zero individuals or dummies pass, but a file needs at least one copy and one locus.
  return k.individuals < 0 || k.dummies < 0 || k.ploidy < 1 || k.loci < 1 || k.qualitative < 0 ||
         k.extraRows < 0 || k.extraColumns < 0 || k.quantitative < 0;
}

// Reads the file into out, its genotypes into codes (finished).
bool ReadDataFile(const DataLayout &layout, const TrendTerms &trend, const std::string &path, DataArrays &out,
                  GenotypeCodesBuilder &codes, std::string *errorMessage) {
  if (UnreadableCounts(layout)) return fail(errorMessage, "Negative or empty counts of the data file - LoadData");
  // writeTrend2 stops at degree 3, while TrendTermCount goes on: degree 4 in two variables would
  // give 14 columns, of which five would stay at their initial 1. The powers of a single variable
  // have no such limit.
  if (trend.trendDegree < -1 || (trend.nb_var_regr != 0 && trend.nb_var_regr != 1 && trend.trendDegree > 3))
    return fail(errorMessage, "The trend degree must be in {-1,0,1,2,3} - LoadData");
  if (trend.trendDegree != -1 && !layout.coordinates)
    return fail(errorMessage, "A trend needs the coordinates of the data file - LoadData");

  const size_t N = static_cast<size_t>(layout.individuals);
  const size_t A = static_cast<size_t>(layout.ploidy);
  const size_t L = static_cast<size_t>(layout.loci);
  const size_t Q = static_cast<size_t>(layout.qualitative);
  // Put indexes its rows and loci without checking bounds, so a builder made for other counts must
  // be turned away before the first value is read.
  if (static_cast<size_t>(codes.Individuals()) != N || static_cast<size_t>(codes.Copies()) != A ||
      static_cast<size_t>(codes.Loci()) != L)
    return fail(errorMessage, "Genotype store does not match the data file's counts - LoadData", true);
  // One row for each individual and each dummy. The arrays below are sized for the individuals
  // alone.
  out.C.assign(N + static_cast<size_t>(layout.dummies), DBL_VCTR_1D(2, 0.0));
  out.isBase.assign(N, 0);
  out.XQual.assign(N, INT_VCTR_1D(Q, 0));
  out.nQualLevels.assign(Q, 0);
  out.LevelSize.clear();
  out.Xtild.clear();
  out.recAllele.assign(layout.recessiveRow ? L : 0, 0);

  std::ifstream in;
  if (!fenkio::OpenRegular(in, path)) return fail(errorMessage, "Cannot open file " + path + " - LoadData");

  // Uncoded design matrix: intercept, quantitative covariates, trend terms.
  const long long nbQuantVar = layout.quantitative;
  const int W = TrendTermCount(trend.trendDegree, trend.nb_var_regr);
  DBL_VCTR_2D U;
  // Without covariates and trend terms U stays empty, and so does Xtild. With qualitative
  // covariates alone it still gets its intercept column, because TransformQualData takes the
  // number of individuals from its rows. The initial 1 is the intercept; the other columns are
  // overwritten while reading.
  if (nbQuantVar > 0 || Q > 0 || (trend.trendDegree != -1 && trend.trendDegree != 0))
    U.assign(N, DBL_VCTR_1D(static_cast<size_t>(1 + nbQuantVar + W), 1.0));

  DataTokenReader r(in, "Data file " + path);
  DataTargets targets{true, &out.isBase, &out.C, &out.XQual, &U, &out.recAllele, &codes};
  if (!ReadDataTokens(r, layout, trend, targets)) {
    // The builder's refusal names the locus but not the file, so the path is put before it; the
    // reader's error has its label already.
    const std::string &why = r.failed() ? r.error() : "Data file " + path + ": " + codes.Refusal();
    return fail(errorMessage, why + " - LoadData");
  }
  in.close();
  std::string why;
  // The stored numbers are ranks only from here on. The caller may take the stores and alleles
  // from the builder once this function has returned true.
  if (!codes.Finish(why)) return fail(errorMessage, "Data file " + path + ": " + why + " - LoadData");

  // Qualitative covariates need their levels, known only after the last row, so their columns are
  // added now. Without them the uncoded matrix is final and is moved out, not copied.
  if (Q > 0) return TransformQualData(out.XQual, U, out.Xtild, out.nQualLevels, out.LevelSize);
  out.Xtild = std::move(U);
  return true;
}

}  // namespace

// Once the counts and the trend are accepted, out is reset before the file is opened. A later
// failure therefore leaves it empty or partly filled, not with its former contents.
bool LoadData(const DataLayout &layout, const TrendTerms &trend, const std::string &path, DataArrays &out,
              GenotypeCodesBuilder &codes, std::string *errorMessage) {
  return ReadDataFile(layout, trend, path, out, codes, errorMessage);
}

// Compares the file's size with the least the layout needs, so that wrong counts can be told
// before arrays are sized by them. True means no more than that the size does not rule the layout
// out; the values are checked by LoadData.
bool CheckDataFileCounts(const DataLayout &k, const std::string &path, std::string *errorMessage) {
  if (UnreadableCounts(k)) return fail(errorMessage, "Negative or empty counts of the data file - LoadData");
  std::ifstream in;
  // Opened at the end, so that tellg below gives the size in bytes.
  if (!fenkio::OpenRegular(in, path, std::ios::binary | std::ios::ate)) return true;  // the reader reports it
  const std::streamoff size = in.tellg();
  if (size < 0) return true;  // not a regular file: its size is unknown
  const long double bytes = static_cast<long double>(size);
  // Every value takes a character and a separator, every extra row its line
  // break; long double keeps the count exact far beyond what a file can hold.
  using R = long double;
  const R L = static_cast<R>(k.loci), A = static_cast<R>(k.ploidy);
  const R perRow = static_cast<R>(k.extraColumns) + (k.referenceColumn ? 1 : 0) + static_cast<R>(k.qualitative) +
                   static_cast<R>(k.quantitative) + (k.coordinates ? 2 : 0) +
                   (k.oneRowPerIndividual ? L * A : L);
  // Dummies have rows as full as those of individuals, genotypes included, so both are counted
  // alike.
  const R rows = (static_cast<R>(k.individuals) + static_cast<R>(k.dummies)) * (k.oneRowPerIndividual ? 1 : A);
  const R tokens = rows * perRow + (k.recessiveRow ? L : 0);
  // The last value needs no separator, hence the 1 on the left. Ten individuals with two copies at
  // five loci and nothing else make 100 values, at least 199 bytes: 199 + 1 reaches 200 and
  // passes, while 198 bytes lead to the scan below.
  if (bytes + 1 >= 2 * tokens + static_cast<R>(k.extraRows)) return true;

  // The file cannot hold what the layout describes: find where it ends without
  // sizing anything, so the message is the reader's own.
  in.clear();
  in.seekg(0);
  DataTokenReader r(in, "Data file " + path);
  // The targets can all be null because store is false: the visitor then reads into its scratch
  // members and never touches an array or the builder.
  DataTargets scan{false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (ReadDataTokens(r, k, TrendTerms{}, scan)) return true;  // cannot happen: the bound is exact
  return fail(errorMessage, r.error() + " - LoadData");
}

// Replaces each qualitative covariate of J levels by J - 1 columns that sum to zero over the
// levels. Levels 3, 5 and 9 become (-1, -1), (1, 0) and (0, 1). A row of Xtild is the intercept,
// these columns, then the columns of Xuncoded after its first. XQual is changed too: it holds
// level ranks afterwards. It needs a row for each row of Xuncoded.
bool TransformQualData(INT_VCTR_2D &XQual, DBL_VCTR_2D &Xuncoded, DBL_VCTR_2D &Xtild, INT_VCTR_1D &nQualLevels,
                       INT_VCTR_2D &LevelSize) {
  const size_t N = Xuncoded.size();
  const size_t P = N > 0 ? Xuncoded[0].size() : 0;
  const size_t Q = XQual.empty() ? 0 : XQual[0].size();

  std::vector<INT_VCTR_1D> levels(Q);
  // The distinct values in ascending order are the levels, so a level's rank does not depend on
  // the order of the individuals.
  for (size_t q = 0; q < Q; ++q) {
    INT_VCTR_1D &lv = levels[q];
    lv.reserve(N);
    for (size_t i = 0; i < N; ++i) lv.push_back(XQual[i][q]);
    std::sort(lv.begin(), lv.end());
    lv.erase(std::unique(lv.begin(), lv.end()), lv.end());
  }
  if (nQualLevels.size() < Q) nQualLevels.resize(Q, 0);
  size_t qualColumns = 0;
  LevelSize.assign(Q, INT_VCTR_1D());
  for (size_t q = 0; q < Q; ++q) {
    nQualLevels[q] = static_cast<int>(levels[q].size());
    LevelSize[q].assign(levels[q].size(), 0);
    // A covariate with one level adds no column, since it could not be told from the intercept.
    if (!levels[q].empty()) qualColumns += levels[q].size() - 1;
  }
  const size_t width = 1 + qualColumns + (P > 0 ? P - 1 : 0);
  Xtild.assign(N, DBL_VCTR_1D(width, 0.0));

  for (size_t i = 0; i < N; ++i) {
    DBL_VCTR_1D &row = Xtild[i];
    row[0] = 1;
    size_t first = 1;
    for (size_t q = 0; q < Q; ++q) {
      const INT_VCTR_1D &lv = levels[q];
      // The levels were gathered from these same individuals, so the value is found and r is its
      // rank, below lv.size().
      const size_t r = static_cast<size_t>(std::lower_bound(lv.begin(), lv.end(), XQual[i][q]) - lv.begin());
      const size_t cols = lv.size() - 1;
      if (r == 0) {
        for (size_t c = 0; c < cols; ++c) row[first + c] = -1;
      } else {
        row[first + r - 1] = 1;
      }
      ++LevelSize[q][r];
      // Done after the lookup, which needs the original value. XQual[i][q] now indexes
      // LevelSize[q].
      XQual[i][q] = static_cast<int>(r);
      first += cols;
    }
    // Column 0 of Xuncoded is the intercept, set above already. Column c = 1 goes right after the
    // last qualitative column.
    for (size_t c = 1; c < P; ++c) row[first + c - 1] = Xuncoded[i][c];
  }
  return true;
}

// Moves each axis so that it runs from twice to three times its range, keeping all distances. An x
// from 100 to 104 has range 4 and offset 8 - 100 = -92, and then runs from 8 to 12. An axis where
// all points agree becomes 0. An empty set or a row without exactly two values gives false and
// changes nothing.
bool TranslateCoordinates(DBL_VCTR_2D &C) {
  if (C.empty()) return false;
  for (const DBL_VCTR_1D &row : C)
    if (row.size() != 2) return false;
  double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
  for (const DBL_VCTR_1D &row : C) {
    xMin = std::min(xMin, row[0]);
    xMax = std::max(xMax, row[0]);
    yMin = std::min(yMin, row[1]);
    yMax = std::max(yMax, row[1]);
  }
  const double xOffset = 2 * (xMax - xMin) - xMin;
  const double yOffset = 2 * (yMax - yMin) - yMin;
  for (DBL_VCTR_1D &row : C) {
    row[0] += xOffset;
    row[1] += yOffset;
  }
  return true;
}

// ---------------------------------------------------------------------------
// AtomicOutFile

AtomicOutFile::AtomicOutFile(const std::string &path, const char *routine)
    : path_(path), routine_(routine), tmp_(fenkio::OwnedTempName(path)) {
  // The text goes to a temporary file, and the target path is not touched before commit. errno is
  // cleared first, so that a value left by an earlier call is not reported as the reason of this
  // failure.
  errno = 0;
  out_.open(tmp_, std::ios::out | std::ios::trunc);
  if (!out_.is_open()) error_ = errno;
  // Numbers get a decimal point and no digit grouping, whatever global locale the program has set.
  out_.imbue(std::locale::classic());
}

// Cleans up after a writer that left without commit, by an early return or an exception. A commit
// that failed has closed the stream and removed the temporary file itself.
AtomicOutFile::~AtomicOutFile() {
  if (!committed_ && out_.is_open()) {
    out_.close();
    std::remove(tmp_.c_str());
  }
}

bool AtomicOutFile::write(const char *data, size_t size) {
  // A failed write returns at once: errno still holds why.
  errno = 0;
  if (out_.write(data, static_cast<std::streamsize>(size))) return true;
  // The first reason is kept, as later writes on a failed stream would tell less.
  if (error_ == 0) error_ = errno;
  return false;
}

// Puts the finished file in the target's place. Until the rename succeeds the target keeps its
// former contents, and on any failure the temporary file is removed.
bool AtomicOutFile::commit() {
  errno = 0;
  out_.flush();
  // A stream that failed once stays failed, so this one test covers all the earlier output. That
  // is why the writers below need not check each value they write.
  const bool written = !out_.fail();
  out_.close();
  // The order of the tests matters: the rename is reached only when the text was written and the
  // file closed without error, so a cut-off file never replaces a good one.
  if (!written || out_.fail() || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    if (error_ == 0) error_ = errno;
    std::remove(tmp_.c_str());
    return false;
  }
  committed_ = true;
  return true;
}

bool WriteWholeFile(const std::string &path, const char *routine, const std::function<void(std::ostream &)> &write,
                    std::string *errorMessage) {
  AtomicOutFile f(path, routine);
  std::string message;
  if (!f.isOpen()) message = f.openMessage();
  else {
    // If the callback throws, f is destroyed on the way out and takes the temporary file with it.
    write(f.stream());
    if (f.commit()) return true;
    message = f.writeMessage();
  }
  return fail(errorMessage, message);
}

// ---------------------------------------------------------------------------
// Writers

namespace {

bool report(std::string *errorMessage, const std::string &message) { return fail(errorMessage, message); }

// Differs from report in the stream alone, and that counts only when the caller passes no
// errorMessage.
bool reportError(std::string *errorMessage, const std::string &message) { return fail(errorMessage, message, true); }

template <class T>
bool saveVector(const std::vector<T> &v, const std::string &path, std::string *errorMessage) {
  AtomicOutFile f(path, "SaveToMyFile");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  for (const T &x : v) out << x << '\n';
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  return true;
}

// The matrix writers write every row with as many values as the first row
// holds (values beyond are left out); a shorter row has nothing to write there.
template <class T>
bool noRowShorterThanFirst(const std::vector<std::vector<T>> &m) {
  // For an empty matrix the loop does not run, so m[0] is not touched.
  for (const auto &row : m)
    if (row.size() < m[0].size()) return false;
  return true;
}

template <class T>
bool saveMatrix(const std::vector<std::vector<T>> &m, const std::string &path, std::string *errorMessage) {
  // Checked before the file is opened: below, each row is indexed up to the first row's length.
  if (!noRowShorterThanFirst(m)) return report(errorMessage, "Matrix rows differ in length - SaveToMyFile");
  AtomicOutFile f(path, "SaveToMyFile");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  const size_t columns = m.empty() ? 0 : m[0].size();
  for (const auto &row : m) {
    for (size_t j = 0; j < columns; ++j) out << row[j] << '\t';
    out << '\n';
  }
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  return true;
}

// setw holds for one output only and is therefore set again for each cluster. Numbers start at 1
// and have at least two digits: "***Cluster  01***".
void writeMembershipHeader(std::ostream &out, size_t K) {
  out << "Sample\t";
  for (size_t k = 1; k <= K; ++k) out << "***Cluster  " << std::setw(2) << std::setfill('0') << k << "***\t";
  out << '\n';
}

// Each line is formatted into a buffer (the same text as the stream's fixed
// notation, precision 15, width 17, fill '0') and written at once: membership
// files can hold millions of lines. std::to_chars ignores the C locale, which
// the shell's toolkit may set to one with a decimal comma.
void writeMembershipRows(std::ostream &out, const DBL_VCTR_2D &m) {
  const size_t K = m.empty() ? 0 : m[0].size();
  out << std::fixed << std::setprecision(15) << std::setfill('0');
  std::string line;
  char cell[512];  // DBL_MAX in fixed notation with 15 decimals takes 325
  for (size_t i = 0; i < m.size(); ++i) {
    line.clear();
    // Lines are numbered from 1 with at least six digits, "000001:"; larger numbers simply grow
    // wider.
    std::snprintf(cell, sizeof cell, "%06llu:\t", static_cast<unsigned long long>(i + 1));
    line += cell;
    for (size_t k = 0; k < K; ++k) {
      const std::to_chars_result r = std::to_chars(cell, cell + sizeof cell, m[i][k], std::chars_format::fixed, 15);
      const size_t n = static_cast<size_t>(r.ptr - cell);
      // A finite number with 15 decimals has 17 characters or more: 0.25 gives 0.250000000000000,
      // just 17. The fill thus applies to shorter texts such as "inf".
      if (n < 17) line.append(17 - n, '0');
      line.append(cell, n);
      line += ' ';
    }
    line += "\t1\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out << "\n\n\n";
}

}  // namespace

bool SaveToMyFile(const DBL_VCTR_1D &v, const std::string &path, std::string *errorMessage) {
  return saveVector(v, path, errorMessage);
}

bool SaveToMyFile(const INT_VCTR_1D &v, const std::string &path, std::string *errorMessage) {
  return saveVector(v, path, errorMessage);
}

bool SaveToMyFile(const DBL_VCTR_2D &m, const std::string &path, std::string *errorMessage) {
  return saveMatrix(m, path, errorMessage);
}

bool SaveToMyFile(const INT_VCTR_2D &m, const std::string &path, std::string *errorMessage) {
  return saveMatrix(m, path, errorMessage);
}

bool SaveToMyFileClumppFormat(const DBL_VCTR_2D &matrix, const std::string &path, bool header, std::string title,
                              std::string *errorMessage) {
  if (!noRowShorterThanFirst(matrix))
    return report(errorMessage, "Matrix rows differ in length - SaveToMyFileClusterFormat");
  AtomicOutFile f(path, "SaveToMyFileClusterFormat");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  // Without the header the title is left out as well.
  if (header) {
    out << title << '\n';
    writeMembershipHeader(out, matrix.empty() ? 0 : matrix[0].size());
  }
  writeMembershipRows(out, matrix);
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  return true;
}

// Appends to a stream the caller owns, so there is no temporary file and no rename here. Uneven
// rows are refused before anything is written; otherwise the result is the state of the stream.
bool WriteInOfstreamClummpFormat(DBL_VCTR_2D matrix, std::ostream &out) {
  if (!noRowShorterThanFirst(matrix)) return false;
  writeMembershipHeader(out, matrix.empty() ? 0 : matrix[0].size());
  writeMembershipRows(out, matrix);
  return out.good();
}

// BH is indexed by cluster, coefficient and step, but the file has one line per step, with the
// coefficients of the first cluster, then of the next. The shapes are checked first because S and
// B are taken from the first entries alone.
bool SaveBetaToMyFile(const DBL_VCTR_3D &BH, const std::string &path, std::string *errorMessage) {
  const size_t Kc = BH.size();
  const size_t B = Kc > 0 ? BH[0].size() : 0;
  const size_t S = B > 0 ? BH[0][0].size() : 0;
  for (const DBL_VCTR_2D &cluster : BH) {
    if (cluster.size() != B) return report(errorMessage, "Beta history shapes differ - SaveBetaToMyFile");
    for (const DBL_VCTR_1D &coef : cluster)
      if (coef.size() != S) return report(errorMessage, "Beta history shapes differ - SaveBetaToMyFile");
  }
  AtomicOutFile f(path, "SaveBetaToMyFile");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  // The cluster count written is one more than BH holds. Two clusters of three coefficients over
  // 100 steps give "100 3 3", then 100 lines of six values.
  out << S << '\t' << Kc + 1 << '\t' << B << '\t' << '\n';
  for (size_t s = 0; s < S; ++s) {
    for (size_t k = 0; k < Kc; ++k)
      for (size_t b = 0; b < B; ++b) out << BH[k][b][s] << '\t';
    out << '\n';
  }
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  // Printed after the commit, so the message appears only when the file is in place.
  EngineOut() << "Beta saved in " << path << std::endl;
  return true;
}

bool SaveData(bool bbase, const INT_VCTR_1D &isBase, const DBL_VCTR_2D &Xtild, const INT_VCTR_3D &X,
              const std::string &path, std::string *errorMessage) {
  if (Xtild.empty()) return report(errorMessage, "No covariates in Xtild -> Data not saved - saveData");
  // Misused arguments are told on standard error, as the reader's are.
  if (X.empty()) return reportError(errorMessage, "Uninitialized X - SaveData");
  if (bbase && isBase.empty()) return reportError(errorMessage, "Uninitialized isBase with bbase = true - SaveData");
  // Xtild may have more rows than X, but not fewer. The individuals beyond X are written too, with
  // 0 for each genotype.
  if (Xtild.size() < X.size()) return reportError(errorMessage, "Mismatched Xtild and X - SaveData");
  const size_t A = X[0].size();
  const size_t L = A > 0 ? X[0][0].size() : 0;
  for (const INT_VCTR_2D &ind : X) {
    if (ind.size() != A) return reportError(errorMessage, "Mismatched X rows - SaveData");
    for (const INT_VCTR_1D &copy : ind)
      if (copy.size() != L) return reportError(errorMessage, "Mismatched X rows - SaveData");
  }
  // The flag is read for each row of Xtild, not just for those of X.
  if (bbase && isBase.size() < Xtild.size()) return reportError(errorMessage, "isBase shorter than Xtild - SaveData");

  AtomicOutFile f(path, "SaveData");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  for (size_t i = 0; i < Xtild.size(); ++i) {
    // One line per copy, each repeating the individual's flag and covariates. Column 0 of Xtild,
    // the intercept in the matrices built above, is left out.
    for (size_t a = 0; a < A; ++a) {
      if (bbase) out << isBase[i] << '\t';
      for (size_t c = 1; c < Xtild[i].size(); ++c) out << Xtild[i][c] << '\t';
      for (size_t l = 0; l < L; ++l) out << (i < X.size() ? X[i][a][l] : 0) << '\t';
      out << '\n';
    }
  }
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  return true;
}

// Writes one line of values parted by spaces: clusters, loci, alleles of each locus, individuals,
// then the frequencies by cluster and locus, then the memberships. LoadCF reads them in this
// order, so the two must change together. The shapes are checked first because one set of allele
// counts stands for all clusters.
bool SaveCF(const INT_VCTR_1D &z, const DBL_VCTR_3D &p, const std::string &path, std::string *errorMessage) {
  if (z.empty()) return reportError(errorMessage, "Uninitialized z - SaveCF");
  if (p.empty() || p[0].empty()) return reportError(errorMessage, "Uninitialized p - SaveCF");
  const size_t K = p.size();
  const size_t L = p[0].size();
  for (const DBL_VCTR_2D &cluster : p) {
    if (cluster.size() != L) return reportError(errorMessage, "Mismatched p - SaveCF");
    for (size_t l = 0; l < L; ++l)
      if (cluster[l].size() != p[0][l].size()) return reportError(errorMessage, "Mismatched p - SaveCF");
  }
  AtomicOutFile f(path, "SaveCF");
  if (!f.isOpen()) return report(errorMessage, f.openMessage());
  std::ofstream &out = f.stream();
  out << K << ' ' << L << ' ';
  for (size_t l = 0; l < L; ++l) out << p[0][l].size() << ' ';
  out << z.size() << ' ';
  for (size_t k = 0; k < K; ++k)
    for (size_t l = 0; l < L; ++l)
      for (double v : p[k][l]) out << v << ' ';
  for (int v : z) out << v << ' ';
  if (!f.commit()) return report(errorMessage, f.writeMessage());
  return true;
}

// z and p must come in with the sizes the run expects: they are what the file's counts are
// compared with. They are replaced only when the whole state has been read, so a failure leaves
// both as they were.
bool LoadCF(INT_VCTR_1D &z, DBL_VCTR_3D &p, const std::string &path, std::string *errorMessage) {
  if (z.empty()) return reportError(errorMessage, "Uninitialized z - LoadCF");
  if (p.empty() || p[0].empty()) return reportError(errorMessage, "Uninitialized p - LoadCF");
  std::ifstream in;
  if (!fenkio::OpenRegular(in, path)) return report(errorMessage, "Cannot open file " + path + " - LoadCF");
  const size_t K = p.size();
  const size_t L = p[0].size();
  DataTokenReader r(in, "State file " + path);
  using Where = DataTokenReader::Where;
  auto conflict = [&]() { return reportError(errorMessage, "CF file conflicts with command-line options - LoadCF"); };
  auto malformed = [&]() { return reportError(errorMessage, r.error() + " - LoadCF"); };
  int v = 0;
  if (!r.readInt(v, Where{"number of clusters"})) return malformed();
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  if (v < 0 || static_cast<size_t>(v) != K) return conflict();
  if (!r.readInt(v, Where{"number of loci"})) return malformed();
  if (v < 0 || static_cast<size_t>(v) != L) return conflict();
  for (size_t l = 0; l < L; ++l) {
    if (!r.readInt(v, Where{"allele count", nullptr, -1, -1, "locus", static_cast<long long>(l)})) return malformed();
    if (v < 0 || static_cast<size_t>(v) != p[0][l].size()) return conflict();
  }
  if (!r.readInt(v, Where{"number of individuals"})) return malformed();
  if (v < 0 || static_cast<size_t>(v) != z.size()) return conflict();
  // The file gives the allele counts once, and they were compared with the first cluster. The
  // other clusters of p must have the same shape, or the values would be read into the wrong
  // places.
  for (size_t k = 0; k < K; ++k) {
    if (p[k].size() != L) return conflict();
    for (size_t l = 0; l < L; ++l) {
      if (p[k][l].size() != p[0][l].size()) return conflict();
    }
  }
  // Copies give the right shape to read into while the caller's arrays stay untouched.
  DBL_VCTR_3D pNew = p;
  INT_VCTR_1D zNew = z;
  for (size_t k = 0; k < K; ++k)
    for (size_t l = 0; l < L; ++l)
      for (double &f : pNew[k][l])
        if (!r.readDouble(f, Where{"allele frequency", "cluster", static_cast<long long>(k), -1, "locus",
                                   static_cast<long long>(l)}))
          return malformed();
  for (size_t i = 0; i < zNew.size(); ++i) {
    if (!r.readInt(zNew[i], Where{"membership", "individual", static_cast<long long>(i)})) return malformed();
    // A membership indexes the clusters of p: one outside them is refused here.
    if (zNew[i] < 0 || static_cast<size_t>(zNew[i]) >= K)
      return reportError(errorMessage, "State file " + path + ": membership " + std::to_string(zNew[i]) +
                                           " of individual " + std::to_string(i + 1) + " is not a cluster 0.." +
                                           std::to_string(K - 1) + " - LoadCF");
  }
  // Nothing can fail from here on, so p and z change together.
  p = std::move(pNew);
  z = std::move(zNew);
  return true;
}

}  // namespace fenk
