// Numbers the alleles of every locus while a data file is read and lays each
// genotype straight into its compact store (GenotypeCodes).
// What it does: each value put gets its locus's provisional number (the order
// in which the locus's values first appear) and is written at the place its
// individual and locus go to; Finish sorts each locus's distinct values and
// turns the provisional numbers into their ranks, in place.
// Contract: every file individual goes to the training or the validation part
// at an index there, and so does every file locus; the values of the
// individuals of one part at the loci of another land in the store of that
// pair (Take). The indices of a part are 0 .. its count - 1, each given once.
// A locus is numbered over every value put at it, wherever it lands. After
// Finish each number is the rank of its value among the locus's distinct
// values, ascending (negative codes such as -9 included), and Alleles gives
// those values: exactly what sorting all of a locus's values would give.
// With LeaveOut(v), a copy holding v is missing data: v is no allele (not in
// Alleles), and each such copy is numbered one past its locus's alleles, the
// locus marked Missing in every store (GenotypeCodes.h).
// A locus of more than 65536 alleles is refused as soon as its 65,537th
// distinct value is put.
// Notes: a put compares the value with a locus's first kSlots values at once
// (enough for SNP-like loci), looks it up in a hash table beyond, and stores
// one byte. The table hashes each value with a mixing function keyed by a
// random number drawn per builder, so that no choice of codes piles them
// into one slot (the numbers do not depend on the key): a put costs the
// same whatever the codes. Provisional numbers from 255 on are stored as the
// escape byte 255 with a side entry; a locus that ends with more than 256
// alleles is re-laid two bytes wide from them at Finish. Finish sorts only the distinct values
// (J log J a locus) and rewrites each store once (not at all when every
// number is already its rank): O(file values + sum J log J).
#ifndef FENK_GENOTYPECODESBUILDER_H
#define FENK_GENOTYPECODESBUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GenotypeCodes.h"

namespace fenk {

class GenotypeCodesBuilder {
 public:
  enum Part : uint8_t { kTraining = 0, kValidation = 1 };
  // Where a file individual (its row) or a file locus (its column) goes.
  struct Place {
    Part part = kTraining;
    int index = 0;
  };

  // Every individual and locus to the training part, in file order.
  GenotypeCodesBuilder(int individuals, int copies, int loci);
  // individuals[i], loci[l]: the places of file individual i and file locus l.
  GenotypeCodesBuilder(int copies, const std::vector<Place> &individuals, const std::vector<Place> &loci);

  // Copies holding `value` are missing data (fenk -M). Before any Put.
  void LeaveOut(int value) {
    leaveOut_ = true;
    missingValue_ = value;
  }

  int Individuals() const { return static_cast<int>(rows_.size()); }
  int Copies() const { return copies_; }
  int Loci() const { return static_cast<int>(loci_.size()); }

  // Copy c of file individual i at file locus l holds `value`. False, with
  // Refusal() set, when it is its locus's 65,537th distinct value.
  bool Put(long long i, long long c, long long l, int value) {
    LocusState &s = loci_[static_cast<size_t>(l)];
    // All slots compared at once: a search loop's exit would be mispredicted
    // for about every other value of a SNP.
    static_assert(kSlots == 5, "one comparison per slot");
    const int32_t *v = s.slot;
    const unsigned hit = (static_cast<unsigned>(v[0] == value) | static_cast<unsigned>(v[1] == value) << 1 |
                          static_cast<unsigned>(v[2] == value) << 2 | static_cast<unsigned>(v[3] == value) << 3 |
                          static_cast<unsigned>(v[4] == value) << 4) &
                         ((1u << s.used) - 1u);
    int number;
    if (hit) {
      number = __builtin_ctz(hit);
    } else if (s.used < kSlots) {
      number = s.used++;
      s.slot[number] = value;
    } else {
      number = NumberBeyondSlots(s, l, value);
      if (number < 0) return false;
    }
    const Place r = rows_[static_cast<size_t>(i)];
    Sink &k = sinks_[r.part * 2 + s.part];
    const size_t at = (static_cast<size_t>(r.index) * static_cast<size_t>(copies_) + static_cast<size_t>(c)) *
                          k.copyBytes +
                      static_cast<size_t>(s.index);
    if (number < kEscape) k.data[at] = static_cast<uint8_t>(number);
    else Escape(k, at, number);
    return true;
  }

  // After a Put that gave false: "locus n holds more than 65536 alleles".
  const std::string &Refusal() const { return refusal_; }

  // Ranks every stored number and lays wide the loci of more than 256
  // alleles. False, with `why` (the Refusal() text), when a locus has more
  // alleles than two bytes can number.
  bool Finish(std::string &why);

  // After Finish: the most bytes the builder held at once (its stores, value
  // tables and side entries while reading, the ranks and stores laid anew
  // while finishing), about.
  size_t PeakBytes() const { return peakBytes_; }

  // After Finish: the numbers of the individuals of part `rows` at the loci
  // of part `loci`, moved out.
  GenotypeCodes Take(Part rows, Part loci) { return std::move(stores_[rows * 2 + loci]); }
  // After Finish: the ascending alleles of each locus of `part`, by index.
  std::vector<std::vector<int>> &Alleles(Part part) { return alleles_[part]; }

  static constexpr int kSlots = 5;        // values kept inline per locus: SNPs and a missing code fit
  static constexpr int kEscape = 255;     // byte of a provisional number >= 255, kept beside
  static constexpr int kNarrowMax = 256;  // alleles a byte can number
  static constexpr int kWideMax = 65536;  // alleles two bytes can number

 private:
  // A locus's place and its first distinct values; 32 bytes, so that the
  // states of 10,000 loci stay in the second-level cache.
  struct LocusState {
    int32_t index = 0;
    uint8_t part = kTraining;
    uint8_t used = 0;    // values in slot
    int32_t table = -1;  // its ValueTable once the slots are full
    int32_t slot[kSlots] = {};
  };
  // Provisional numbers of the values beyond a locus's slots: open
  // addressing, linear probing, at most half full; a value's home slot is
  // the top bits of a keyed mix of it.
  class ValueTable {
   public:
    explicit ValueTable(uint64_t key);
    int Find(int value, int next);  // the value's number; `next` when it is new
    int Size() const { return size_; }
    size_t Bytes() const { return entries_.capacity() * sizeof(Entry); }
    template <class F>
    void ForEach(F f) const {
      for (const Entry &e : entries_)
        if (e.number >= 0) f(e.value, e.number);
    }

   private:
    struct Entry {
      int32_t value = 0, number = -1;
    };
    size_t Home(int value) const;
    void Grow();
    std::vector<Entry> entries_;
    uint64_t key_;
    int size_ = 0, shift_ = 0;  // shift_: 64 - log2(entries)
  };
  struct Escaped {
    size_t at;   // byte in the one-byte store
    int number;  // provisional
  };
  // Where a store's bytes are while the file is read (every locus one byte).
  struct Sink {
    uint8_t *data = nullptr;
    size_t copyBytes = 0;
    std::vector<Escaped> escaped;
  };

  // The value's provisional number, -1 (locus refused) for a 65,537th value.
  int NumberBeyondSlots(LocusState &s, long long l, int value);
  static void Escape(Sink &k, size_t at, int number) {
    k.data[at] = kEscape;
    k.escaped.push_back({at, number});
  }
  void Lay(int store, const std::vector<int> &fileLocus, const std::vector<uint16_t> &rank,
           const std::vector<size_t> &rankStart, const std::vector<int> &J);

  int copies_ = 0;
  std::vector<Place> rows_;
  std::vector<LocusState> loci_;
  std::vector<ValueTable> tables_;
  int rowCount_[2] = {0, 0}, locusCount_[2] = {0, 0};
  Sink sinks_[4];
  GenotypeCodes stores_[4];  // rows part * 2 + loci part
  std::vector<std::vector<int>> alleles_[2];
  uint64_t key_ = 0;  // the value tables' hash key
  bool leaveOut_ = false;
  int missingValue_ = 0;  // with leaveOut_, the value of a missing copy
  std::string refusal_;
  size_t peakBytes_ = 0;
};

}  // namespace fenk

#endif
