// The engine's input and output unit: the data-file reader, the effect coding
// of qualitative covariates, the coordinate translation, and the writers of
// vector, matrix, membership, beta-history and state files.
//
// Reading: LoadData reads every token it expects and checks it. A file that
// cannot be opened, ends early or holds a non-number where a number belongs
// gives false and a message naming the file, the line and the failure; it
// never leaves the arrays half read without saying so and never ends the
// process (the shell compiles this unit in). Header rows are skipped whole,
// whatever their length.
//
// Writing: every file writer writes under a temporary name beside the target
// and renames it on success, so a failed write never leaves a complete-looking
// file. Its failure is "Cannot open file <path> - <routine>" (or "Cannot write
// file ..."). Numbers use the classic "C" locale.
//
// Failures: nothing here prints a failure. A routine given `errorMessage`
// puts the message there and returns false (the shell shows it); without it,
// the routine throws EngineExit (status 1) carrying the message as a line on
// the stream the command line prints it on: standard error for the
// "Uninitialized" notices, the shape errors of SaveData and every LoadCF and
// SaveCF refusal but their "Cannot open/write file", standard output for the
// others.
#ifndef FENK_IOUTILITIES_H
#define FENK_IOUTILITIES_H

#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "VectorUtilities.h"

namespace fenk {

// ---------------------------------------------------------------------------
// Data file

// Number W of trend columns of the design matrix: 0 for trendDegree -1 or
// nb_var_regr 0, trendDegree with nb_var_regr 1, else (T+1)(T+2)/2 - 1.
int TrendTermCount(int trendDegree, int nb_var_regr);

struct DataLayout;  // DataLayout.h
class GenotypeCodesBuilder;  // GenotypeCodesBuilder.h

// The terms of the design matrix that come from the coordinates: none for
// trendDegree -1, else TrendTermCount(trendDegree, nb_var_regr) columns.
struct TrendTerms {
  int trendDegree = -1;
  int nb_var_regr = 2;
};

// What LoadData reads from a data file of N individuals, D dummies, A copies,
// L loci and Q qualitative covariates, beside the genotypes.
struct DataArrays {
  DBL_VCTR_2D C;            // (N + D) x 2 coordinates, zeros without them
  INT_VCTR_1D isBase;       // N reference flags, zeros without the column
  INT_VCTR_2D XQual;        // N x Q level indices of the file's codes
  INT_VCTR_1D nQualLevels;  // Q numbers of levels
  INT_VCTR_2D LevelSize;    // individuals per level, Q rows (empty when Q = 0)
  DBL_VCTR_2D Xtild;        // design matrix, empty for a run without covariates
  INT_VCTR_1D recAllele;    // L recessive alleles, empty without their row
};

// Reads the data file at `path`, laid out as `layout` says (see DataLayout.h),
// into `out`, whose arrays are all replaced and sized from the layout, and
// its genotypes into `codes`, numbered as they are read and finished
// (GenotypeCodesBuilder.h). The design matrix Xtild holds the intercept, the
// effect-coded qualitative covariates, the quantitative ones and the trend
// terms of the coordinates. Returns false on any failure with the message in
// *errorMessage, or, when errorMessage is null, throws it (see the file
// comment). Messages:
//   "Cannot open file <path> - LoadData",
//   "Data file <path> ends early (after line n): missing <what> - LoadData",
//   "Data file <path>, line n: \"tok\" is not an integer (<what>) - LoadData"
//   (or "... is not a number ..."),
//   "Data file <path>, line n: \"tok\" is left over after the last expected
//   value (...) - LoadData" (counts that do not match the file),
//   "Data file <path>: locus n holds more than 65536 alleles - LoadData" (as
//   soon as a locus's 65,537th distinct value is read),
//   and, before the file is opened, "Negative or empty counts of the data file
//   - LoadData", "The trend degree must be in {-1,0,1,2,3} - LoadData",
//   "A trend needs the coordinates of the data file - LoadData" and, when
//   codes was not made for the layout's individuals, ploidy and loci,
//   "Genotype store does not match the data file's counts - LoadData"
//   (standard error).
bool LoadData(const DataLayout &layout, const TrendTerms &trend, const std::string &path, DataArrays &out,
              GenotypeCodesBuilder &codes, std::string *errorMessage = nullptr);

// Checks, before anything is sized, that the file can hold what the layout
// describes: each value takes at least two bytes. When it cannot, the file is
// scanned without storing anything and the reader's own message is given
// (false). True otherwise, and also when the file cannot be opened (LoadData
// reports that).
bool CheckDataFileCounts(const DataLayout &layout, const std::string &path, std::string *errorMessage = nullptr);

// Effect coding. XQual (N x Q codes) becomes level indices (levels = distinct
// codes in ascending order); nQualLevels[q] = number of levels (grown to Q when
// shorter); LevelSize (Q rows, replaced) counts individuals per level; Xtild
// (replaced) = intercept, for each covariate nQualLevels[q]-1 columns (level 0:
// all -1; level r >= 1: 1 in the block's r-th column), then columns 1.. of the
// uncoded matrix. Always true.
bool TransformQualData(INT_VCTR_2D &XQual, DBL_VCTR_2D &Xuncoded, DBL_VCTR_2D &Xtild, INT_VCTR_1D &nQualLevels,
                       INT_VCTR_2D &LevelSize);

// Shifts every x by 2(xMax-xMin)-xMin and every y by 2(yMax-yMin)-yMin.
// False, C unchanged, when C has no row or a row does not hold exactly 2 values.
bool TranslateCoordinates(DBL_VCTR_2D &C);

// Token reader of the engine's text inputs, shared by the data-file readers.
// Reads line by line (line numbers counted in 64 bits), skips whole lines of
// any length, and reads whitespace-separated tokens across line breaks.
// Every read returns false once a failure is recorded; error() then holds
// "<fileLabel> ends early (after line n): missing <what>" or
// "<fileLabel>, line n: \"tok\" is not an integer (<what>)". Numbers are
// parsed locale-independently; a whole token must be the number (an optional
// leading '+' is allowed), reals must be finite, integers fit in int.
class DataTokenReader {
 public:
  // Describes the value expected, formatted only when a read fails:
  // "<field>[ of <rowKind> <row+1>][, copy <copy+1>][, <indexKind> <index+1>]".
  struct Where {
    const char *field;
    const char *rowKind = nullptr;
    long long row = -1;
    int copy = -1;
    const char *indexKind = nullptr;
    long long index = -1;
  };

  DataTokenReader(std::istream &in, std::string fileLabel);

  // Skips `count` whole lines of any length, starting at the next unread line
  // (the rest of a line already begun is dropped); `what` names them
  // ("extra row") for the early-end message.
  bool skipLines(long long count, const char *what);
  bool skipTokens(long long count, const Where &where);  // any text
  bool readInt(int &value, const Where &where);
  bool readDouble(double &value, const Where &where);
  // True when nothing but white space remains. Otherwise records
  // "<fileLabel>, line n: \"tok\" is left over after the last expected value
  // (<what>)" and returns false: counts that do not match the file would
  // otherwise read misaligned tokens without a word.
  bool expectEnd(const char *what);
  bool failed() const { return !error_.empty(); }
  const std::string &error() const { return error_; }
  long long lineNumber() const { return line_; }  // lines read so far

 private:
  // Next token across line breaks; false at the end of the file, recording nothing.
  bool scanToken(const char *&begin, const char *&end);
  bool nextToken(const char *&begin, const char *&end, const Where &where);
  bool nextLine();
  void failEarlyEnd(const std::string &what);
  static std::string describe(const Where &where);

  std::istream &in_;
  std::string label_;
  std::string buffer_;
  size_t pos_ = 0;
  long long line_ = 0;
  std::string error_;
};

// ---------------------------------------------------------------------------
// Whole-file output. AtomicOutFile writes under a temporary name beside the
// target (fenkio::OwnedTempName) and renames it over the target on commit(), so a
// failed write (a full disk included) leaves no partial file under the
// target's name; without a commit the temporary file is removed.
class AtomicOutFile {
 public:
  AtomicOutFile(const std::string &path, const char *routine);
  ~AtomicOutFile();
  AtomicOutFile(const AtomicOutFile &) = delete;
  AtomicOutFile &operator=(const AtomicOutFile &) = delete;

  bool isOpen() const { return out_.is_open(); }
  std::ofstream &stream() { return out_; }
  // Writes `size` bytes through the stream; false once a write failed, with
  // the system's reason kept in error().
  bool write(const char *data, size_t size);
  // Flushes, closes and renames; false (temporary file removed) when any write failed.
  bool commit();
  // The system's reason (an errno value) for a failed open, write() or
  // commit(); 0 when none is known. The stream keeps only that it failed.
  int error() const { return error_; }

  std::string openMessage() const { return "Cannot open file " + path_ + " - " + routine_; }
  std::string writeMessage() const { return "Cannot write file " + path_ + " - " + routine_; }

 private:
  std::string path_;
  std::string routine_;
  std::string tmp_;
  std::ofstream out_;
  bool committed_ = false;
  int error_ = 0;
};

// Writes a whole file through AtomicOutFile with `write`, on a fresh stream
// (classic locale, default precision). Fails with "Cannot open file <path> -
// <routine>" or "Cannot write file <path> - <routine>" (see the file comment).
bool WriteWholeFile(const std::string &path, const char *routine, const std::function<void(std::ostream &)> &write,
                    std::string *errorMessage = nullptr);

// ---------------------------------------------------------------------------
// Writers. Each returns true on success; a failure goes to *errorMessage
// (false) or is thrown (see the file comment).

// Vector file: each value on a line of its own.
bool SaveToMyFile(const DBL_VCTR_1D &v, const std::string &path, std::string *errorMessage = nullptr);
bool SaveToMyFile(const INT_VCTR_1D &v, const std::string &path, std::string *errorMessage = nullptr);
// Matrix file: one line per row, every value followed by a tab; every row
// with as many values as the first row holds. A row shorter than the first is
// refused (false: "Matrix rows differ in length - SaveToMyFile").
bool SaveToMyFile(const DBL_VCTR_2D &m, const std::string &path, std::string *errorMessage = nullptr);
bool SaveToMyFile(const INT_VCTR_2D &m, const std::string &path, std::string *errorMessage = nullptr);

// Membership file: with `header`, the title line and the "Sample" header line;
// then one numbered line per individual and three empty lines; K = length of
// the first row. The failure message names the routine
// "SaveToMyFileClusterFormat". A row shorter than the first is refused.
bool SaveToMyFileClumppFormat(const DBL_VCTR_2D &matrix, const std::string &path, bool header, std::string title,
                              std::string *errorMessage = nullptr);

// The membership layout with the header line and without title, written at the
// stream's position. Leaves the stream in fixed notation, precision 15, fill
// '0'. Returns the stream's state (good) afterwards; a row shorter than the
// first is refused (false, nothing written).
bool WriteInOfstreamClummpFormat(DBL_VCTR_2D matrix, std::ostream &out);

// Beta history file "BetaStock.txt" from BH[cluster][coefficient][sweep]; then
// prints "Beta saved in <path>" on the engine's output (EngineOutput.h).
bool SaveBetaToMyFile(const DBL_VCTR_3D &BH, const std::string &path, std::string *errorMessage = nullptr);

// Data table of the design matrix and genotypes (no engine command calls it).
// Fails with a message for an empty Xtild ("No covariates in Xtild -> Data not
// saved - saveData", standard output), an empty X, bbase with an empty isBase,
// or fewer rows in Xtild than in X (these on standard error).
bool SaveData(bool bbase, const INT_VCTR_1D &isBase, const DBL_VCTR_2D &Xtild, const INT_VCTR_3D &X,
              const std::string &path, std::string *errorMessage = nullptr);

// Sampler state file (one line): K, L, L allele counts, N, the frequencies,
// the memberships, each followed by a blank. LoadCF reads into z and p sized
// by the caller and refuses a file whose sizes differ or that is malformed
// (a membership outside 0..K-1 included).
// Failures as the writers' (see the file comment); z and p are left as they
// were when LoadCF fails.
bool SaveCF(const INT_VCTR_1D &z, const DBL_VCTR_3D &p, const std::string &path, std::string *errorMessage = nullptr);
bool LoadCF(INT_VCTR_1D &z, DBL_VCTR_3D &p, const std::string &path, std::string *errorMessage = nullptr);

}  // namespace fenk

#endif
