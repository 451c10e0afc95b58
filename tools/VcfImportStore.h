// The genotype import's store of allele codes and the writer of the data
// file's rows from it. Internal to the import.
//
// GenotypeStore: the allele codes of every locus, locus after locus, one slot
// per allele copy (individual-major, copy-minor): code = allele index + 1, 0
// for a missing copy. A locus takes one byte a copy while its codes fit
// (<= 255) and two bytes otherwise; it is widened while its record is
// decoded, when the first code beyond a byte appears. Narrow loci lie in
// chunks of about `chunkBytes`, so that loci are appended without knowing
// their number (no index is read first) and without moving what is stored;
// wide ones each in a vector of their own, listed in locus order.
//
// RowWriter: writes the data file's rows, one per allele copy in the store's
// order. A block of rows of every locus is copied into a tile of about
// `tileBytes`, so that the codes of one output row are read in sequence,
// then each row is formatted from it into a buffer of about `flushBytes`,
// which goes out through `write` when full. Tokens are formatted from a
// table, never through a stream. The bytes written do not depend on the
// three sizes.
#ifndef FENK_TOOLS_VCFIMPORTSTORE_H
#define FENK_TOOLS_VCFIMPORTSTORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fenktools {
namespace vcfimport {

class GenotypeStore {
 public:
  // copies: allele copies per locus (N x A); chunkBytes: bytes of one chunk
  // of narrow loci (at least one locus a chunk).
  GenotypeStore(size_t copies, size_t chunkBytes);

  size_t Copies() const { return copies_; }
  long long Loci() const { return loci_; }

  // The narrow slot of the next locus; it counts only once Commit is called.
  uint8_t *NextNarrow();
  // The next locus becomes wide; its first `filled` codes are taken from
  // its narrow slot.
  uint16_t *WidenNext(const uint8_t *narrow, size_t filled);
  // The next locus is complete (wide when WidenNext was called for it).
  void Commit();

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

// The text of every code that fits a byte, each followed by a blank, padded so
// that it is copied with one fixed-size move; code 0 is the missing call's.
struct TokenTable {
  static constexpr size_t kWidth = 16;
  char text[256][kWidth];
  uint8_t length[256];
  size_t longest = 0;

  explicit TokenTable(long long missingCode);
};

class RowWriter {
 public:
  // leads: one per individual; tileBytes and flushBytes as the file comment
  // says. Allocates the tile and the buffer here, so that a lack of memory
  // shows before anything is written.
  RowWriter(const GenotypeStore &store, const std::vector<std::string> &leads, int ploidy, long long missingCode,
            size_t tileBytes, size_t flushBytes);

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
  char *formatRow(size_t row, const uint16_t *codes, size_t loci, char *p) const;

  const GenotypeStore &store_;
  const std::vector<std::string> &leads_;
  int ploidy_;
  TokenTable tokens_;
  size_t tileRows_ = 1;
  std::vector<uint16_t> tile_;  // [row in block][locus]
  size_t rowBytes_ = 0;         // the longest row, with room for the last fixed-size move
  std::vector<char> buffer_;
};

}  // namespace vcfimport
}  // namespace fenktools

#endif
