#include "VcfImportRecords.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "RegularFile.h"
#include "ToolPaths.h"
#include "VcfImportCommon.h"

using fenk::AtomicOutFile;

namespace fenktools {
namespace vcfimport {

namespace {

// A refusal quotes at most this many characters of a line: enough to see
// its first columns.
constexpr size_t kLineShown = 80;

struct RecordFree {
  void operator()(bcf1_t *r) const { bcf_destroy(r); }
};

// htslib's non-critical errors (bcf1_t::errcode), each decided by one
// question: can it change a genotype that the import writes?
struct RecordError {
  int code;
  const char *reason;  // htslib's reason in words
  bool refused;
};
constexpr RecordError kRecordErrors[] = {
    // The record keeps its contig's name; only the length, which the import
    // does not read, is unknown.
    {BCF_ERR_CTG_UNDEF, "a contig not defined in the header", false},
    // INFO and FILTER are not read; an undefined FORMAT tag is read as a
    // string, and GT is known by its name, so it decodes as when defined.
    {BCF_ERR_TAG_UNDEF, "a tag not defined in the header", false},
    // Calls may not line up with their samples.
    {BCF_ERR_NCOLS, "a wrong number of columns", true},
    // A value or a whole FORMAT field (GT among them) is dropped or set missing.
    {BCF_ERR_LIMITS, "a value beyond the format's limits", true},
    {BCF_ERR_CHAR, "an invalid character", true},
    {BCF_ERR_CTG_INVALID, "an invalid contig", true},
    // A tag of the wrong type, or a FORMAT tag given twice with one copy
    // dropped: which GT is meant cannot be told.
    {BCF_ERR_TAG_INVALID, "an invalid tag", true},
};

std::string recordErrors(int code) {
  std::string text;
  for (const RecordError &r : kRecordErrors)
    if (code & r.code) {
      text += (text.empty() ? "" : ", ") + std::string(r.reason);
      code &= ~r.code;
    }
  // A code of a later htslib, not yet in words.
  if (code != 0) text += (text.empty() ? "" : ", ") + std::string("error code ") + std::to_string(code);
  return text;
}

// A line as a refusal quotes it: tabs as blanks, cut after kLineShown characters.
std::string lineExcerpt(const char *text, size_t length) {
  std::string s(text, std::min(length, kLineShown));
  for (char &c : s)
    if (c == '\t' || c == '\0') c = ' ';  // htslib's parse leaves NULs for its tabs
  return quoted(s) + (length > kLineShown ? "..." : "");
}

// CHROM:POS
std::string placeOf(const bcf_hdr_t *hdr, const bcf1_t *rec) {
  const char *chrom = bcf_seqname(hdr, rec);
  return std::string(chrom ? chrom : "?") + ":" + std::to_string(rec->pos + 1);
}

std::string siteOf(const bcf_hdr_t *hdr, const bcf1_t *rec, long long record) {
  return placeOf(hdr, rec) + " (record " + std::to_string(record) + ")";
}

// The record's ID, REF and ALT are unpacked.
void appendLocusLine(std::string &out, const bcf_hdr_t *hdr, const bcf1_t *rec) {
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

bool isMissing(int32_t v) { return v == bcf_int32_missing || bcf_gt_is_missing(v); }

std::string describe(const htsFormat *format) {
  char *text = hts_format_description(format);
  std::string d = text ? text : "an unknown format";
  std::free(text);
  return d;
}

}  // namespace

int RefusedRecordErrors(int errcode) {
  int warnedOnly = 0;
  for (const RecordError &r : kRecordErrors)
    if (!r.refused) warnedOnly |= r.code;
  return errcode & ~warnedOnly;  // a code htslib adds later is refused until decided
}

VcfReader::VcfReader(const ImportOptions &options) : o_(options), logLevel_(hts_get_log_level()) {
  hts_set_log_level(HTS_LOG_OFF);
}

VcfReader::~VcfReader() {
  // Closed while still silent: a damaged file's last complaints stay unprinted.
  fileHeader_.reset();
  header_.reset();
  file_.reset();
  hts_set_log_level(logLevel_);
}

void VcfReader::Open() {
  std::string why;
  if (!fenkio::IsRegularFile(o_.vcfPath, &why)) throw Refusal{"Cannot open file " + o_.vcfPath + ": " + why + "."};
  // htslib reads "-" as standard input.
  const std::string path = o_.vcfPath == "-" ? "./-" : o_.vcfPath;
  errno = 0;
  file_.reset(hts_open(path.c_str(), "r"));
  if (!file_)
    throw Refusal{"Cannot open file " + o_.vcfPath + (errno ? std::string(": ") + std::strerror(errno) : "") + "."};
  const htsFormat *format = hts_get_format(file_.get());
  if (format->category != variant_data || (format->format != vcf && format->format != bcf)) notVcf(format);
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
  fileHeader_.reset(bcf_hdr_dup(header_.get()));
  if (!fileHeader_) throw std::bad_alloc();
}

void VcfReader::notVcf(const htsFormat *format) {
  std::string text = o_.vcfPath + " is not a VCF or BCF file (htslib reads it as " + describe(format) + ")";
  if (format->format == text_format) {
    // htslib knows a VCF file by its first line alone: name it.
    char buf[kLineShown + 1];
    const ssize_t got = file_->is_bgzf ? bgzf_read(file_->fp.bgzf, buf, sizeof buf)
                                       : hread(file_->fp.hfile, buf, sizeof buf);
    const size_t length = got > 0 ? static_cast<size_t>(got) : 0;
    const size_t end = std::find_if(buf, buf + length, [](char c) { return c == '\n' || c == '\r'; }) - buf;
    text += ": a VCF file starts with the line ##fileformat=VCFv4.x (such as ##fileformat=VCFv4.2), and its "
            "first line is " + (end == 0 ? std::string("empty") : lineExcerpt(buf, end == length ? length : end));
  }
  throw Refusal{text + "."};
}

// bcf_read failed on a record: a line htslib cannot parse, or a file that
// ends or breaks inside its compressed blocks.
void VcfReader::unreadable(const bcf1_t *rec, long long record) {
  const std::string reasons = recordErrors(rec->errcode);
  std::string text = "Cannot read the VCF/BCF file " + o_.vcfPath + ": record " + std::to_string(record) +
                     " is malformed or the file is truncated";
  if (!reasons.empty()) text += " (htslib: " + reasons + ")";
  // A record that was parsed at all has its site; its VCF line is kept.
  if (rec->rid >= 0 && rec->rid < header_->n[BCF_DT_CTG]) {
    text += ", at " + placeOf(header_.get(), rec);
    if (hts_get_format(file_.get())->format == vcf && file_->line.s)
      text += "; the line is " + lineExcerpt(file_->line.s, file_->line.l);
  }
  throw Refusal{text + "."};
}

// bcf_read took the record but set errcode. A contig or a tag the header
// does not define is read as htslib reads it, with a placeholder definition,
// and said once; any other error could change a genotype and is refused.
void VcfReader::flagged(bcf1_t *rec, long long record) {
  const bcf_hdr_t *hdr = header_.get();
  const std::string site = siteOf(hdr, rec, record);
  if (const int refused = RefusedRecordErrors(rec->errcode))
    throw Refusal{o_.vcfPath + ": htslib reads the record at " + site + " only by changing it (htslib: " +
                  recordErrors(refused) + "), which could change its genotypes. Correct the record or leave it out."};
  const std::string read = ", which the header does not define; read as htslib reads it.";
  // htslib flags only the record where it adds a placeholder, and its flags
  // overwrite one another (a contig's is lost to a tag's): what the record
  // uses is looked up in the header as the file has it.
  bool found = false;
  auto warn = [&](const std::string &what, const std::string &text) {
    found = true;
    if (warnedNames_.insert(what).second) warnings_.push_back("the record at " + site + " " + text + read);
  };
  const char *chrom = bcf_seqname(hdr, rec);
  if (chrom && bcf_hdr_name2id(fileHeader_.get(), chrom) < 0)
    warn("contig " + std::string(chrom), "is on contig " + std::string(chrom));
  auto check = [&](int key, int type, const char *kind) {
    const char *name = bcf_hdr_int2id(hdr, BCF_DT_ID, key);
    const int id = bcf_hdr_id2int(fileHeader_.get(), BCF_DT_ID, name);
    if (id >= 0 && bcf_hdr_idinfo_exists(fileHeader_.get(), type, id)) return;
    const std::string tag = std::string(kind) + name;
    warn(tag, "uses " + tag);
  };
  if (bcf_unpack(rec, BCF_UN_ALL) >= 0) {
    for (int i = 0; i < rec->d.n_flt; ++i) check(rec->d.flt[i], BCF_HL_FLT, "FILTER ");
    for (int i = 0; i < rec->n_info; ++i) check(rec->d.info[i].key, BCF_HL_INFO, "INFO ");
    for (int i = 0; i < rec->n_fmt; ++i) check(rec->d.fmt[i].id, BCF_HL_FMT, "FORMAT ");
  }
  if (!found) warn("a contig or a tag", "uses a contig or a tag");
}

// bcf_get_genotypes found no GT for the record.
void VcfReader::noGenotypes(int got, const bcf1_t *rec, long long record) {
  if (got == -4) throw std::bad_alloc();  // htslib's buffer could not grow
  const std::string site = siteOf(header_.get(), rec, record);
  // A VCF line cut before its FORMAT column parses as a record without
  // samples; its POS may be missing too, so the line itself is quoted.
  if (rec->n_sample != static_cast<uint32_t>(samples_.size())) {
    const bool text = hts_get_format(file_.get())->format == vcf && file_->line.s;
    throw Refusal{o_.vcfPath + ": the line of record " + std::to_string(record) + " is short: it ends before its " +
                  "FORMAT column, but the header names " + std::to_string(9 + samples_.size()) +
                  " columns (FORMAT and " + std::to_string(samples_.size()) + " sample(s) after the eight fixed ones); " +
                  (text ? "the line is " + lineExcerpt(file_->line.s, file_->line.l) : "its site is " + site) +
                  ". The file may be truncated."};
  }
  throw Refusal{o_.vcfPath + ": the record at " + site + " has no genotypes (no GT field" +
                (got == -2 ? std::string(" of the genotypes' type") : std::string()) + ")."};
}

void VcfReader::ReadRecords(AtomicOutFile &lociFile, const std::string &lociPath, size_t chunkBytes,
                            size_t flushBytes) {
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
    rec->rid = -1;  // kept when no line could be read: no earlier record's site is named
    const int got = bcf_read(file_.get(), hdr, rec.get());
    if (got == -1) break;
    ++record;
    if (got < -1) unreadable(rec.get(), record);
    if (rec->errcode != 0) flagged(rec.get(), record);
    if (bcf_unpack(rec.get(), BCF_UN_STR | BCF_UN_FMT) < 0)
      throw Refusal{"Cannot read the VCF/BCF file " + o_.vcfPath + ": the record at " + siteOf(hdr, rec.get(), record) +
                    " cannot be decoded (htslib: malformed fields)."};
    appendLocusLine(lociText, hdr, rec.get());
    if (lociText.size() >= flushBytes) {
      if (!lociFile.write(lociText.data(), lociText.size())) throw Refusal{WriteFailure(lociPath, lociFile.error())};
      lociText.clear();
    }
    const int ngt = bcf_get_genotypes(hdr, rec.get(), &gt, &gtSize);
    if (ngt <= 0) noGenotypes(ngt, rec.get(), record);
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
      startStore(pendingLoci, chunkBytes);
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
    startStore(pendingLoci, chunkBytes);
  }
  if (!lociFile.write(lociText.data(), lociText.size())) throw Refusal{WriteFailure(lociPath, lociFile.error())};
}

VcfReader::Call VcfReader::callOf(const int32_t *g, int width) {
  Call c;
  for (; c.copies < width && g[c.copies] != bcf_int32_vector_end; ++c.copies)
    if (!isMissing(g[c.copies])) c.called = true;
  return c;
}

void VcfReader::startStore(long long pendingLoci, size_t chunkBytes) {
  store_ = std::make_unique<GenotypeStore>(samples_.size() * static_cast<size_t>(ploidy_), chunkBytes);
  for (long long l = 0; l < pendingLoci; ++l) {
    uint8_t *slot = store_->NextNarrow();
    std::fill(slot, slot + store_->Copies(), uint8_t{0});
    store_->Commit();
    missing_ += static_cast<long long>(store_->Copies());
  }
}

void VcfReader::storeRecord(const int32_t *gt, int width, bcf1_t *rec, long long record) {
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
                        " calls allele " + std::to_string(allele) + ", but " +
                        (alleles <= 1 ? std::string("the site has only REF (ALT is '.')")
                                      : "the site has " + std::to_string(alleles) + " alleles (REF and " +
                                            std::to_string(alleles - 1) + " ALT)") +
                        "."};
        code = allele + 1;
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
void VcfReader::ploidyRefusal(const int32_t *gt, int width, bcf1_t *rec, long long record, size_t s) const {
  const size_t n = samples_.size();
  const int copies = callOf(gt + s * width, width).copies;
  const std::string site = siteOf(header_.get(), rec, record);
  // A called sample of this record with another number of copies.
  for (size_t t = 0; t < n; ++t) {
    const Call c = callOf(gt + t * width, width);
    if (c.called && c.copies != copies)
      throw Refusal{o_.vcfPath + ": samples of mixed ploidy at " + site + ": sample " + samples_[s] + " has " +
                    copiesText(copies) + ", sample " + samples_[t] + " has " + std::to_string(c.copies) +
                    ". Import the samples of each ploidy separately (bcftools view -s NAMES) or make the ploidy "
                    "uniform (bcftools +fixploidy)."};
  }
  // Every call of the record that fixed the ploidy had it, so a record
  // before this one did.
  throw Refusal{o_.vcfPath + ": the ploidy changes along the file: " + copiesText(ploidy_) + " a call up to " +
                lastSiteText() + ", " + std::to_string(copies) + " at " + site +
                ". Import the sites of each ploidy separately (bcftools view -r or -t)."};
}

std::string VcfReader::lastSiteText() const {
  const char *chrom = bcf_hdr_id2name(header_.get(), lastRid_);
  return std::string(chrom ? chrom : "?") + ":" + std::to_string(lastPos_ + 1) + " (record " +
         std::to_string(lastRecord_) + ")";
}

}  // namespace vcfimport
}  // namespace fenktools
