#include "VcfImport.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "IOUtilities.h"
#include "NumberToken.h"
#include "RegularFile.h"
#include "ToolPaths.h"

using fenk::AtomicOutFile;
using fenk::DataLayout;

namespace fenktools {

namespace {

// Output is handed to the file in pieces of about this size: few writes,
// bounded memory beside the genotypes.
constexpr size_t kFlushBytes = size_t{4} << 20;
// The genotypes of this many bytes go to one allocation: loci are appended
// without knowing their number (no index is read first) and without moving
// what is stored.
constexpr size_t kChunkBytes = size_t{64} << 20;
// The transpose copies a block of rows of every locus into a tile of about
// this size, so that the codes of one output row are read in sequence; 64
// rows read one cache line of a narrow locus at a time.
constexpr size_t kTileBytes = size_t{16} << 20;
constexpr size_t kMaxTileRows = 64;
// Samples named in a refusal, at most: a list long enough to see the pattern.
constexpr size_t kNamesShown = 10;

struct Refusal {
  std::string message;
};

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// ---------------------------------------------------------------------------
// Sample table

struct TableRow {
  long long line = 0;               // line number in the file, from 1
  std::vector<std::string> fields;  // as many as the header's columns
};

struct SampleTable {
  std::vector<std::string> columns;
  std::vector<TableRow> rows;
};

bool endsWithCsv(const std::string &path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".csv";
}

// One cell: blanks around it and one pair of enclosing double quotes (as
// spreadsheets write them) removed.
std::string cell(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

std::vector<std::string> splitCells(const std::string &line, char separator) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    cells.push_back(cell(std::string_view(line).substr(start, end == std::string::npos ? end : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return cells;
}

bool isEmptyLine(const std::string &line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Reads the header row and, unless headerOnly, every data row; empty lines
// are skipped. Throws Refusal.
SampleTable readTable(const std::string &path, bool headerOnly) {
  std::ifstream in;
  std::string why;
  if (!fenkio::OpenRegular(in, path, std::ios::in | std::ios::binary, &why))
    throw Refusal{"Cannot open file " + path + ": " + why + "."};
  const char separator = endsWithCsv(path) ? ',' : '\t';
  SampleTable table;
  std::string line;
  long long lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Spreadsheets often start a UTF-8 export with a byte order mark.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (isEmptyLine(line)) continue;
    std::vector<std::string> cells = splitCells(line, separator);
    if (table.columns.empty()) {
      table.columns = std::move(cells);
      if (headerOnly) break;
      continue;
    }
    if (cells.size() != table.columns.size())
      throw Refusal{path + ", line " + std::to_string(lineNo) + ": " + std::to_string(cells.size()) +
                    " columns, but the header row has " + std::to_string(table.columns.size()) + "."};
    table.rows.push_back(TableRow{lineNo, std::move(cells)});
  }
  if (in.bad()) throw Refusal{"Cannot read file " + path + "."};
  if (table.columns.empty()) throw Refusal{"The sample table " + path + " has no header row."};
  return table;
}

size_t columnIndex(const SampleTable &table, const std::string &path, const std::string &name) {
  size_t found = table.columns.size();
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c] != name) continue;
    if (found != table.columns.size())
      throw Refusal{"The sample table " + path + " has two columns named " + quoted(name) + "."};
    found = c;
  }
  if (found == table.columns.size()) {
    std::string list;
    for (const std::string &c : table.columns) list += (list.empty() ? "" : ", ") + c;
    throw Refusal{"The sample table " + path + " has no column " + quoted(name) + " (its columns: " + list + ")."};
  }
  return found;
}

// The data file's text of a table value of one role, or a Refusal naming
// the row and the column.
enum class Role { Qualitative, Quantitative, Coordinate };

void appendValue(std::string &lead, const std::string &text, Role role, const std::string &path,
                 const TableRow &row, const std::string &column) {
  char buf[64];
  auto bad = [&](const char *what) {
    return Refusal{path + ", line " + std::to_string(row.line) + " (sample " + row.fields[0] + "), column " +
                   quoted(column) + ": " + quoted(text) + " is not " + what + "."};
  };
  if (role == Role::Qualitative) {
    // The engine reads the codes as int.
    long long v = 0;
    if (!ParseNumberToken(text, v) || v < INT_MIN || v > INT_MAX) throw bad("an integer code");
    lead.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  } else {
    double v = 0;
    if (!ParseFiniteToken(text, v))
      throw bad(role == Role::Coordinate ? "a real number (a coordinate)" : "a real number");
    // The shortest text that reads back as the same double.
    lead.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  lead.push_back(' ');
}

// The data file takes the name as one token: blanks inside become '_'.
std::string nameToken(const std::string &name) {
  std::string t = name;
  for (char &c : t)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  return t;
}

// ---------------------------------------------------------------------------
// Genotype store

// The allele codes of every locus, locus after locus, one slot per allele copy
// (individual-major, copy-minor): code = allele index + 1, 0 for a missing
// copy. A locus takes one byte a copy while its codes fit (<= 255) and two
// bytes otherwise; it is widened while its record is decoded, when the first
// code beyond a byte appears. Narrow loci lie in large chunks, wide ones
// each in a vector of their own, listed in locus order.
class GenotypeStore {
 public:
  explicit GenotypeStore(size_t copies)
      : copies_(copies), perChunk_(std::max<size_t>(1, kChunkBytes / std::max<size_t>(1, copies))) {}

  size_t Copies() const { return copies_; }
  long long Loci() const { return loci_; }

  // The narrow slot of the next locus; it counts only once Commit is called.
  uint8_t *NextNarrow() {
    const size_t chunk = narrow_ / perChunk_, at = narrow_ % perChunk_;
    if (chunk == chunks_.size()) chunks_.emplace_back(new uint8_t[perChunk_ * copies_]);
    return chunks_[chunk].get() + at * copies_;
  }
  // The next locus becomes wide; its first `filled` codes are taken from
  // its narrow slot.
  uint16_t *WidenNext(const uint8_t *narrow, size_t filled) {
    wide_.emplace_back(loci_, std::vector<uint16_t>(copies_, 0));
    uint16_t *w = wide_.back().second.data();
    std::copy(narrow, narrow + filled, w);
    return w;
  }
  // The next locus is complete (wide when WidenNext was called for it).
  void Commit() {
    if (wide_.empty() || wide_.back().first != loci_) ++narrow_;
    ++loci_;
  }

  // Calls visit(locus, narrow, wide) for every locus in order: one of the
  // pointers is its codes, the other null.
  template <class Visit>
  void ForEachLocus(Visit &&visit) const {
    size_t narrow = 0, wide = 0;
    for (long long l = 0; l < loci_; ++l) {
      if (wide < wide_.size() && wide_[wide].first == l) {
        visit(l, static_cast<const uint8_t *>(nullptr), wide_[wide++].second.data());
      } else {
        visit(l, chunks_[narrow / perChunk_].get() + (narrow % perChunk_) * copies_,
              static_cast<const uint16_t *>(nullptr));
        ++narrow;
      }
    }
  }

 private:
  size_t copies_;
  size_t perChunk_;  // narrow loci per chunk
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<std::pair<long long, std::vector<uint16_t>>> wide_;
  size_t narrow_ = 0;
  long long loci_ = 0;
};

// ---------------------------------------------------------------------------
// Reading the VCF/BCF

struct FileCloser {
  void operator()(htsFile *f) const { hts_close(f); }
};
struct HeaderFree {
  void operator()(bcf_hdr_t *h) const { bcf_hdr_destroy(h); }
};
struct RecordFree {
  void operator()(bcf1_t *r) const { bcf_destroy(r); }
};

// htslib's reason for a record it could not parse (bcf1_t::errcode).
std::string recordErrors(int code) {
  static const std::pair<int, const char *> kReasons[] = {
      {BCF_ERR_CTG_UNDEF, "a contig not defined in the header"},
      {BCF_ERR_TAG_UNDEF, "a tag not defined in the header"},
      {BCF_ERR_NCOLS, "a wrong number of columns"},
      {BCF_ERR_LIMITS, "a value beyond the format's limits"},
      {BCF_ERR_CHAR, "an invalid character"},
      {BCF_ERR_CTG_INVALID, "an invalid contig"},
      {BCF_ERR_TAG_INVALID, "an invalid tag"},
  };
  std::string text;
  for (const auto &r : kReasons)
    if (code & r.first) text += (text.empty() ? "" : ", ") + std::string(r.second);
  return text;
}

std::string siteOf(const bcf_hdr_t *hdr, const bcf1_t *rec, long long record) {
  const char *chrom = bcf_seqname(hdr, rec);
  return std::string(chrom ? chrom : "?") + ":" + std::to_string(rec->pos + 1) + " (record " +
         std::to_string(record) + ")";
}

// "a, b, c and 4 more"
std::string nameList(const std::vector<std::string> &names) {
  std::string text;
  const size_t shown = std::min(names.size(), kNamesShown);
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

void appendLocusLine(std::string &out, const bcf_hdr_t *hdr, bcf1_t *rec) {
  bcf_unpack(rec, BCF_UN_STR);
  const char *chrom = bcf_seqname(hdr, rec);
  out += chrom ? chrom : ".";
  out += '\t';
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(rec->pos) + 1).ptr);
  out += '\t';
  out += rec->d.id ? rec->d.id : ".";
  out += '\t';
  out += rec->n_allele > 0 ? rec->d.allele[0] : ".";
  out += '\t';
  if (rec->n_allele < 2) out += '.';
  for (int a = 1; a < rec->n_allele; ++a) {
    if (a > 1) out += ',';
    out += rec->d.allele[a];
  }
  out += '\n';
}

std::string copiesText(int n) { return std::to_string(n) + (n == 1 ? " allele copy" : " allele copies"); }

// ---------------------------------------------------------------------------
// Writing the data file

// The text of every code that fits a byte, each followed by a blank, padded so
// that it is copied with one fixed-size move.
struct TokenTable {
  static constexpr size_t kWidth = 16;
  char text[256][kWidth];
  uint8_t length[256];
  size_t longest = 0;

  explicit TokenTable(long long missingCode) {
    for (int c = 0; c < 256; ++c) {
      std::memset(text[c], ' ', kWidth);
      const long long v = c == 0 ? missingCode : c;
      const char *end = std::to_chars(text[c], text[c] + kWidth - 1, v).ptr;
      length[c] = static_cast<uint8_t>(end - text[c] + 1);
      longest = std::max<size_t>(longest, length[c]);
    }
  }
};

// Writes the data file's rows, one per allele copy in the store's order: a
// block of rows of every locus is copied into the tile, then each row is
// formatted from it into the buffer, which goes out through `write` when full.
class RowWriter {
 public:
  RowWriter(const GenotypeStore &store, const std::vector<std::string> &leads, int ploidy, long long missingCode)
      : store_(store), leads_(leads), ploidy_(ploidy), tokens_(missingCode) {
    const size_t loci = static_cast<size_t>(store.Loci());
    tileRows_ = std::clamp<size_t>(kTileBytes / (2 * std::max<size_t>(1, loci)), 1, kMaxTileRows);
    tile_.assign(tileRows_ * loci, 0);
    size_t longestLead = 0;
    for (const std::string &lead : leads) longestLead = std::max(longestLead, lead.size());
    char buf[32];
    const size_t wideToken = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, 65535).ptr - buf) + 1;
    rowBytes_ = longestLead + loci * std::max(tokens_.longest, wideToken) + TokenTable::kWidth + 1;
    buffer_.resize(kFlushBytes + rowBytes_);
  }

  // Writes every row; false when `write` failed.
  template <class Write>
  bool WriteAll(Write &&write) {
    const size_t rows = store_.Copies();
    const size_t loci = static_cast<size_t>(store_.Loci());
    size_t used = 0;
    for (size_t first = 0; first < rows; first += tileRows_) {
      const size_t count = std::min(tileRows_, rows - first);
      store_.ForEachLocus([&](long long l, const uint8_t *narrow, const uint16_t *wide) {
        uint16_t *t = tile_.data() + static_cast<size_t>(l);
        if (narrow)
          for (size_t r = 0; r < count; ++r) t[r * loci] = narrow[first + r];
        else
          for (size_t r = 0; r < count; ++r) t[r * loci] = wide[first + r];
      });
      for (size_t r = 0; r < count; ++r) {
        if (used + rowBytes_ > buffer_.size()) {
          if (!write(buffer_.data(), used)) return false;
          used = 0;
        }
        used = formatRow(first + r, tile_.data() + r * loci, loci, buffer_.data() + used) - buffer_.data();
      }
    }
    return write(buffer_.data(), used);
  }

 private:
  char *formatRow(size_t row, const uint16_t *codes, size_t loci, char *p) const {
    const std::string &lead = leads_[row / static_cast<size_t>(ploidy_)];
    std::memcpy(p, lead.data(), lead.size());
    p += lead.size();
    for (size_t l = 0; l < loci; ++l) {
      const uint16_t c = codes[l];
      if (c < 256) {
        std::memcpy(p, tokens_.text[c], TokenTable::kWidth);
        p += tokens_.length[c];
      } else {
        p = std::to_chars(p, p + 8, c).ptr;
        *p++ = ' ';
      }
    }
    p[-1] = '\n';  // the last token's blank
    return p;
  }

  const GenotypeStore &store_;
  const std::vector<std::string> &leads_;
  int ploidy_;
  TokenTable tokens_;
  size_t tileRows_ = 1;
  std::vector<uint16_t> tile_;  // [row in block][locus]
  size_t rowBytes_ = 0;         // the longest row, with room for the last fixed-size move
  std::vector<char> buffer_;
};

// ---------------------------------------------------------------------------

class Importer {
 public:
  explicit Importer(const ImportOptions &o) : o_(o), lociPath_(LociPath(o.outPath)) {}

  ImportResult Run() {
    ImportResult result;
    result.nQual = static_cast<int>(o_.qual.size());
    result.nQuant = static_cast<int>(o_.quant.size());
    result.coordinates = !o_.coords.empty();
    try {
      checkOptions();
      const SampleTable table = readTable(o_.samplesPath, false);
      openVcf();
      std::vector<std::string> leads = joinSamples(table);
      AtomicOutFile loci(lociPath_, "ImportVcf");
      if (!loci.isOpen()) throw Refusal{OpenFailure(lociPath_, loci.error())};
      readRecords(loci);
      AtomicOutFile data(o_.outPath, "ImportVcf");
      if (!data.isOpen()) throw Refusal{OpenFailure(o_.outPath, data.error())};
      RowWriter writer(*store_, leads, ploidy_, o_.missingCode);
      if (!writer.WriteAll([&](const char *p, size_t n) { return data.write(p, n); }))
        throw Refusal{WriteFailure(o_.outPath, data.error())};
      if (!loci.commit()) throw Refusal{WriteFailure(lociPath_, loci.error())};
      if (!data.commit()) {
        // The pair belongs together: no loci file for a data file not written.
        std::remove(lociPath_.c_str());
        throw Refusal{WriteFailure(o_.outPath, data.error())};
      }
    } catch (const Refusal &r) {
      result.message = r.message;
      return result;
    } catch (const std::bad_alloc &) {
      // The genotypes (N x A x L bytes) or the writer's tile did not fit;
      // the output files' temporaries are gone with their AtomicOutFile.
      store_.reset();
      result.message = "Not enough memory for the genotypes of " + o_.vcfPath + ".";
      return result;
    }
    result.ok = true;
    result.individuals = static_cast<long long>(samples_.size());
    result.ploidy = ploidy_;
    result.loci = store_->Loci();
    result.missingCalls = missing_;
    return result;
  }

 private:
  void checkOptions() const {
    if (o_.vcfPath.empty()) throw Refusal{"No VCF or BCF file given."};
    if (o_.samplesPath.empty()) throw Refusal{"No sample table given."};
    if (o_.outPath.empty()) throw Refusal{"No data file given."};
    // The engine reads every genotype as an int.
    if (o_.missingCode < INT_MIN || o_.missingCode > INT_MAX)
      throw Refusal{"The missing-call code " + std::to_string(o_.missingCode) + " is not an int (" +
                    std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ")."};
    if (!o_.coords.empty() && o_.coords.size() != 2)
      throw Refusal{"The coordinates need two columns, x and y, not " + std::to_string(o_.coords.size()) + "."};
    if (const std::string twice = ColumnWithTwoRoles(o_); !twice.empty())
      throw Refusal{"The column " + quoted(twice) + " of the sample table is chosen for more than one role."};
    for (const std::string *out : {&o_.outPath, &lociPath_})
      for (const std::string *in : {&o_.vcfPath, &o_.samplesPath})
        if (SameFile(*out, *in)) throw Refusal{"The output file " + *out + " is the input file " + *in + "."};
  }

  void openVcf() {
    std::string why;
    if (!fenkio::IsRegularFile(o_.vcfPath, &why)) throw Refusal{"Cannot open file " + o_.vcfPath + ": " + why + "."};
    // htslib reads "-" as standard input.
    const std::string path = o_.vcfPath == "-" ? "./-" : o_.vcfPath;
    errno = 0;
    file_.reset(hts_open(path.c_str(), "r"));
    if (!file_)
      throw Refusal{"Cannot open file " + o_.vcfPath + (errno ? std::string(": ") + std::strerror(errno) : "") + "."};
    const htsFormat *format = hts_get_format(file_.get());
    if (format->category != variant_data || (format->format != vcf && format->format != bcf))
      throw Refusal{o_.vcfPath + " is not a VCF or BCF file (htslib reads it as " + describe(format) + ")."};
    if (o_.threads > 0 && hts_set_threads(file_.get(), o_.threads) != 0)
      throw Refusal{"Cannot start " + std::to_string(o_.threads) + " reading threads for " + o_.vcfPath + "."};
    // With reading threads a damaged block anywhere may already stop the header.
    header_.reset(bcf_hdr_read(file_.get()));
    if (!header_)
      throw Refusal{"Cannot read the VCF/BCF file " + o_.vcfPath +
                    ": its header is malformed, or the file is damaged or truncated."};
    const int n = bcf_hdr_nsamples(header_.get());
    if (n <= 0) throw Refusal{"The VCF/BCF file " + o_.vcfPath + " holds no samples."};
    samples_.assign(header_->samples, header_->samples + n);
  }

  static std::string describe(const htsFormat *format) {
    char *text = hts_format_description(format);
    std::string d = text ? text : "an unknown format";
    std::free(text);
    return d;
  }

  // The lead of every VCF sample (its name, covariates and coordinates) from
  // its table row; every VCF sample needs a row and every row a sample.
  std::vector<std::string> joinSamples(const SampleTable &table) const {
    const std::string &path = o_.samplesPath;
    std::unordered_map<std::string, size_t> rowOf;
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const TableRow &row = table.rows[r];
      if (row.fields[0].empty())
        throw Refusal{path + ", line " + std::to_string(row.line) + ": no sample name in the first column."};
      const auto [it, added] = rowOf.emplace(row.fields[0], r);
      if (!added)
        throw Refusal{path + ", line " + std::to_string(row.line) + ": sample " + row.fields[0] +
                      " is already on line " + std::to_string(table.rows[it->second].line) + "."};
    }
    std::vector<std::string> notInTable;
    std::vector<bool> used(table.rows.size(), false);
    for (const std::string &s : samples_) {
      const auto it = rowOf.find(s);
      if (it == rowOf.end()) notInTable.push_back(s);
      else used[it->second] = true;
    }
    std::vector<std::string> notInVcf;
    for (size_t r = 0; r < table.rows.size(); ++r)
      if (!used[r]) notInVcf.push_back(table.rows[r].fields[0]);
    if (!notInTable.empty() || !notInVcf.empty()) {
      std::string text = "The samples of " + o_.vcfPath + " and the rows of " + path + " differ.";
      if (!notInTable.empty())
        text += "\n" + std::to_string(notInTable.size()) + " VCF sample(s) missing from the table: " +
                nameList(notInTable) + ".";
      if (!notInVcf.empty())
        text += "\n" + std::to_string(notInVcf.size()) + " table row(s) missing from the VCF: " +
                nameList(notInVcf) + ".";
      if (!notInTable.empty() && notInVcf.empty())
        text += "\nTo import only the table's samples, subset the file first: "
                "bcftools view -S NAMES.txt -Ob -o SUBSET.bcf " + o_.vcfPath;
      throw Refusal{text};
    }

    struct Column {
      size_t index;
      Role role;
    };
    std::vector<Column> columns;
    for (const std::string &c : o_.qual) columns.push_back({columnIndex(table, path, c), Role::Qualitative});
    for (const std::string &c : o_.quant) columns.push_back({columnIndex(table, path, c), Role::Quantitative});
    for (const std::string &c : o_.coords) columns.push_back({columnIndex(table, path, c), Role::Coordinate});
    std::vector<std::string> leads;
    leads.reserve(samples_.size());
    for (const std::string &s : samples_) {
      const TableRow &row = table.rows[rowOf.at(s)];
      std::string lead = nameToken(s) + ' ';
      for (const Column &c : columns)
        appendValue(lead, row.fields[c.index], c.role, path, row, table.columns[c.index]);
      leads.push_back(std::move(lead));
    }
    return leads;
  }

  void readRecords(AtomicOutFile &lociFile) {
    const bcf_hdr_t *hdr = header_.get();
    const size_t n = samples_.size();
    std::unique_ptr<bcf1_t, RecordFree> rec(bcf_init());
    int32_t *gt = nullptr;
    int gtSize = 0;
    struct GtFree {
      int32_t *&p;
      ~GtFree() { std::free(p); }
    } gtFree{gt};
    std::string lociText;
    long long record = 0;
    long long pendingLoci = 0;  // wholly missing loci read before the ploidy was known
    int widest = 0;             // the widest call among them

    for (;;) {
      const int got = bcf_read(file_.get(), hdr, rec.get());
      if (got == -1) break;
      ++record;
      if (got < -1) {
        const std::string reasons = recordErrors(rec->errcode);
        throw Refusal{"Cannot read the VCF/BCF file " + o_.vcfPath + ": record " + std::to_string(record) +
                      " is malformed or the file is truncated" + (reasons.empty() ? "" : " (htslib: " + reasons + ")") +
                      "."};
      }
      appendLocusLine(lociText, hdr, rec.get());
      if (lociText.size() >= kFlushBytes) {
        if (!lociFile.write(lociText.data(), lociText.size())) throw Refusal{WriteFailure(lociPath_, lociFile.error())};
        lociText.clear();
      }
      const int ngt = bcf_get_genotypes(hdr, rec.get(), &gt, &gtSize);
      if (ngt <= 0)
        throw Refusal{o_.vcfPath + ": the record at " + siteOf(hdr, rec.get(), record) +
                      " has no genotypes (no GT field)."};
      const int width = ngt / static_cast<int>(n);

      if (ploidy_ == 0) {
        // The first call with an allele fixes the ploidy; records before it
        // hold missing calls only and wait.
        for (size_t s = 0; s < n && ploidy_ == 0; ++s) {
          const Call c = callOf(gt + s * width, width);
          if (c.called) ploidy_ = c.copies;
        }
        if (ploidy_ == 0) {
          ++pendingLoci;
          widest = std::max(widest, width);
          continue;
        }
        startStore(pendingLoci);
      }
      storeRecord(gt, width, rec.get(), record);
      lastRid_ = rec->rid;
      lastPos_ = rec->pos;
      lastRecord_ = record;
    }
    if (record == 0) throw Refusal{"The VCF/BCF file " + o_.vcfPath + " holds no records (no loci)."};
    if (ploidy_ == 0) {
      // Nothing but missing calls: the widest call decides.
      ploidy_ = widest;
      startStore(pendingLoci);
    }
    if (missing_ > 0 && o_.missingCode >= 1 && o_.missingCode <= maxCode_)
      throw Refusal{"The missing-call code " + std::to_string(o_.missingCode) +
                    " is also the code of an allele (alleles are written as 1 to " + std::to_string(maxCode_) +
                    "); choose a code outside that range, such as -9."};
    if (!lociFile.write(lociText.data(), lociText.size())) throw Refusal{WriteFailure(lociPath_, lociFile.error())};
  }

  struct Call {
    int copies = 0;       // values before the vector's end
    bool called = false;  // at least one allele not missing
  };

  static bool isMissing(int32_t v) { return v == bcf_int32_missing || bcf_gt_is_missing(v); }

  static Call callOf(const int32_t *g, int width) {
    Call c;
    for (; c.copies < width && g[c.copies] != bcf_int32_vector_end; ++c.copies)
      if (!isMissing(g[c.copies])) c.called = true;
    return c;
  }

  void startStore(long long pendingLoci) {
    store_ = std::make_unique<GenotypeStore>(samples_.size() * static_cast<size_t>(ploidy_));
    for (long long l = 0; l < pendingLoci; ++l) {
      uint8_t *slot = store_->NextNarrow();
      std::fill(slot, slot + store_->Copies(), uint8_t{0});
      store_->Commit();
      missing_ += static_cast<long long>(store_->Copies());
    }
  }

  void storeRecord(const int32_t *gt, int width, bcf1_t *rec, long long record) {
    const size_t n = samples_.size();
    const int A = ploidy_;
    const int alleles = rec->n_allele;
    uint8_t *narrow = store_->NextNarrow();
    uint16_t *wide = nullptr;
    size_t at = 0;
    for (size_t s = 0; s < n; ++s) {
      const int32_t *g = gt + s * width;
      const Call c = callOf(g, width);
      if (!c.called) {
        // "./." or a lone "." of any length: every copy is missing.
        if (wide) std::fill(wide + at, wide + at + A, uint16_t{0});
        else std::fill(narrow + at, narrow + at + A, uint8_t{0});
        at += A;
        missing_ += A;
        continue;
      }
      if (c.copies != A) ploidyRefusal(gt, width, rec, record, s);
      for (int a = 0; a < A; ++a, ++at) {
        int code = 0;
        if (isMissing(g[a])) {
          ++missing_;
        } else {
          const int allele = bcf_gt_allele(g[a]);
          if (allele < 0 || allele >= alleles)
            throw Refusal{o_.vcfPath + ": at " + siteOf(header_.get(), rec, record) + ", sample " + samples_[s] +
                          " calls allele " + std::to_string(allele) + ", but the site has " +
                          std::to_string(alleles) + " allele(s) (REF and ALT)."};
          code = allele + 1;
          maxCode_ = std::max(maxCode_, code);
        }
        if (!wide && code > 255) wide = store_->WidenNext(narrow, at);
        if (wide) wide[at] = static_cast<uint16_t>(code);
        else narrow[at] = static_cast<uint8_t>(code);
      }
    }
    store_->Commit();
  }

  // Sample s's call at this record has another number of copies than the
  // ploidy: mixed within the record, or the ploidy of every call changed.
  [[noreturn]] void ploidyRefusal(const int32_t *gt, int width, bcf1_t *rec, long long record, size_t s) const {
    const size_t n = samples_.size();
    const int copies = callOf(gt + s * width, width).copies;
    const std::string site = siteOf(header_.get(), rec, record);
    // A called sample of this record with another number of copies.
    for (size_t t = 0; t < n; ++t) {
      const Call c = callOf(gt + t * width, width);
      if (c.called && c.copies != copies)
        throw Refusal{o_.vcfPath + ": samples of mixed ploidy at " + site + ": sample " + samples_[s] + " has " +
                      copiesText(copies) + ", sample " + samples_[t] + " has " + std::to_string(c.copies) +
                      ". Import the sites of each ploidy separately (bcftools view -r or -t)."};
    }
    // Every call of the record that fixed the ploidy had it, so a record
    // before this one did.
    throw Refusal{o_.vcfPath + ": the ploidy changes along the file: " + copiesText(ploidy_) + " a call up to " +
                  lastSiteText() + ", " + std::to_string(copies) + " at " + site +
                  ". Import the sites of each ploidy separately (bcftools view -r or -t)."};
  }

  std::string lastSiteText() const {
    const char *chrom = bcf_hdr_id2name(header_.get(), lastRid_);
    return std::string(chrom ? chrom : "?") + ":" + std::to_string(lastPos_ + 1) + " (record " +
           std::to_string(lastRecord_) + ")";
  }

  const ImportOptions &o_;
  const std::string lociPath_;
  std::unique_ptr<htsFile, FileCloser> file_;
  std::unique_ptr<bcf_hdr_t, HeaderFree> header_;
  std::vector<std::string> samples_;
  std::unique_ptr<GenotypeStore> store_;
  int ploidy_ = 0;
  int maxCode_ = 0;
  long long missing_ = 0;
  int lastRid_ = 0;
  hts_pos_t lastPos_ = 0;
  long long lastRecord_ = 0;
};

// A word of a command line as a shell reads it back.
std::string shellWord(const std::string &word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("_-./+,:=@%", c) != nullptr;
  });
  if (plain) return word;
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string LociPath(const std::string &outPath) { return outPath + ".loci.txt"; }

std::string ColumnWithTwoRoles(const ImportOptions &options) {
  std::vector<const std::string *> names;
  for (const std::vector<std::string> *role : {&options.qual, &options.quant, &options.coords})
    for (const std::string &name : *role) {
      for (const std::string *earlier : names)
        if (*earlier == name) return name;
      names.push_back(&name);
    }
  return std::string();
}

DataLayout ImportedLayout(const ImportOptions &options, const ImportResult &result) {
  DataLayout layout;
  layout.individuals = result.individuals;
  layout.ploidy = result.ploidy;
  layout.loci = result.loci;
  layout.qualitative = result.nQual;
  layout.quantitative = result.nQuant;
  layout.extraColumns = result.extraColumns;
  layout.coordinates = result.coordinates;
  // A code beyond an int is refused before anything is written.
  layout.missingValue = static_cast<int>(options.missingCode);
  return layout;
}

bool ReadSampleColumns(const std::string &samplesPath, std::vector<std::string> &columns, std::string &error) {
  try {
    columns = readTable(samplesPath, true).columns;
    return true;
  } catch (const Refusal &r) {
    error = r.message;
    columns.clear();
    return false;
  }
}

ImportResult ImportVcf(const ImportOptions &options) { return Importer(options).Run(); }

std::string ImportSummary(const ImportOptions &options, const ImportResult &result) {
  const std::string yes = result.coordinates ? "yes" : "no";
  std::string text = "Imported " + options.vcfPath + " into " + options.outPath + ":\n";
  text += "  individuals (N): " + std::to_string(result.individuals) + "\n";
  text += "  ploidy (A): " + std::to_string(result.ploidy) + "\n";
  text += "  loci (L): " + std::to_string(result.loci) + "\n";
  text += "  extra columns: " + std::to_string(result.extraColumns) + " (the sample's name)\n";
  text += "  qualitative covariates: " + std::to_string(result.nQual) + "\n";
  text += "  quantitative covariates: " + std::to_string(result.nQuant) + "\n";
  text += "  coordinates: " + yes + "\n";
  text += "Sites of the loci (CHROM, POS, ID, REF, ALT): " + LociPath(options.outPath) + "\n";
  if (result.missingCalls > 0) {
    const std::string code = std::to_string(options.missingCode);
    text += result.missingCalls == 1 ? std::string("1 allele copy was a missing call")
                                     : std::to_string(result.missingCalls) + " allele copies were missing calls";
    text += ", written as " + code + ". The engine has no missing value: it treats " + code +
            " as an allele of its own.\n";
  }
  text += "Run fenk on it with (replace <K>, <sweeps> and <burn-in>";
  text += result.coordinates ? "; -T1 is a trend of degree 1 on the coordinates, -T0 leaves them out, -T2 and "
                               "-T3 are higher degrees):\n"
                             : "):\n";
  text += "  fenk " + shellWord("-F" + options.outPath) + " -N" + std::to_string(result.individuals) + " -A" +
          std::to_string(result.ploidy) + " -L" + std::to_string(result.loci) + " -K<K> -D1 -S<sweeps> -B<burn-in>" +
          " -T" + (result.coordinates ? "1" : "-1") + " -X" + std::to_string(result.nQuant) + " -XL" +
          std::to_string(result.nQual) + " -c" + std::to_string(result.extraColumns) + "\n";
  return text;
}

}  // namespace fenktools
