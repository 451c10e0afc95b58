// The genotype import's reading of a VCF or BCF file through htslib: the
// header's samples, then every record as one locus into a GenotypeStore and
// one line of the loci file. Internal to the import.
//
// Contract: refusals (a file htslib cannot read, a record htslib reads only
// by changing what could be a genotype, a record with no GT, mixed ploidy, an
// allele beyond the site's) are thrown as vcfimport::Refusal naming the file
// and the record's site, with htslib's reason in words; a lack of memory as
// std::bad_alloc. A contig or an INFO, FILTER or FORMAT tag that the header
// does not define is read as htslib reads it and becomes one warning, naming
// the first record that has it.
// htslib's own log is silenced while a reader lives (its reasons are in the
// refusals and warnings; the shell shows no standard error), and restored
// after.
// Notes: one pass, no index; the ploidy is fixed by the first call with an
// allele (records before it hold missing calls only and are stored once it
// is known).
#ifndef FENK_TOOLS_VCFIMPORTRECORDS_H
#define FENK_TOOLS_VCFIMPORTRECORDS_H

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IOUtilities.h"
#include "VcfImport.h"
#include "VcfImportStore.h"

namespace fenktools {
namespace vcfimport {

// The bits of htslib's errcode on a record it returned that refuse the
// record: every one that could change a genotype, and any htslib may add.
int RefusedRecordErrors(int errcode);

class VcfReader {
 public:
  explicit VcfReader(const ImportOptions &options);
  ~VcfReader();
  VcfReader(const VcfReader &) = delete;
  VcfReader &operator=(const VcfReader &) = delete;

  // Opens the file with options.threads reading threads and reads its header.
  void Open();
  const std::vector<std::string> &Samples() const { return samples_; }

  // Reads every record into the store (narrow loci in chunks of chunkBytes)
  // and its site into `lociFile` (at lociPath), handed over in pieces of
  // about flushBytes.
  void ReadRecords(fenk::AtomicOutFile &lociFile, const std::string &lociPath, size_t chunkBytes,
                   size_t flushBytes);

  const GenotypeStore &Store() const { return *store_; }
  int Ploidy() const { return ploidy_; }
  long long MissingCopies() const { return missing_; }
  // One line per contig or tag the header does not define, in the order met.
  const std::vector<std::string> &Warnings() const { return warnings_; }

 private:
  struct FileCloser {
    void operator()(htsFile *f) const { hts_close(f); }
  };
  struct HeaderFree {
    void operator()(bcf_hdr_t *h) const { bcf_hdr_destroy(h); }
  };
  struct Call {
    int copies = 0;       // values before the vector's end
    bool called = false;  // at least one allele not missing
  };

  static Call callOf(const int32_t *g, int width);
  [[noreturn]] void notVcf(const htsFormat *format);
  [[noreturn]] void unreadable(const bcf1_t *rec, long long record);
  void flagged(bcf1_t *rec, long long record);
  [[noreturn]] void noGenotypes(int got, const bcf1_t *rec, long long record);
  void startStore(long long pendingLoci, size_t chunkBytes);
  void storeRecord(const int32_t *gt, int width, bcf1_t *rec, long long record);
  [[noreturn]] void ploidyRefusal(const int32_t *gt, int width, bcf1_t *rec, long long record, size_t s) const;
  std::string lastSiteText() const;

  const ImportOptions &o_;
  const htsLogLevel logLevel_;  // htslib's, restored by the destructor
  std::unique_ptr<htsFile, FileCloser> file_;
  std::unique_ptr<bcf_hdr_t, HeaderFree> header_;
  // The header as the file has it: htslib adds a line to header_ for each
  // contig or tag a record uses without a definition.
  std::unique_ptr<bcf_hdr_t, HeaderFree> fileHeader_;
  std::vector<std::string> samples_;
  std::unique_ptr<GenotypeStore> store_;
  int ploidy_ = 0;
  long long missing_ = 0;
  std::vector<std::string> warnings_;
  std::set<std::string> warnedNames_;  // "contig 16", "INFO XX": each said once
  int lastRid_ = 0;
  hts_pos_t lastPos_ = 0;
  long long lastRecord_ = 0;
};

}  // namespace vcfimport
}  // namespace fenktools

#endif
