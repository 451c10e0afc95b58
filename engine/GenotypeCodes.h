// The genotypes of a run, held once and compactly: for each individual (row)
// and allele copy, each locus's allele as its number within the locus
// (0 .. J-1, the rank of its value among the locus's distinct values).
// Contract: a locus whose numbers fit in a byte (at most 256 alleles) takes
// one byte a copy, a locus with more takes two; rows are contiguous, copy c
// of row i starts at Row(i) + c * CopyBytes(), and within a copy the loci lie
// in order, grouped into runs of one width (Runs()), so a sweep walks a row's
// terms t = c * Loci() + l in increasing t with one typed loop per run.
// A locus may hold missing copies (fenk -M): each is numbered J, one past
// the locus's J alleles, so that it is no allele; Missing(l) says which loci
// hold one. A sum then reads a table entry that adds nothing (a log-frequency
// of 0), which keeps the sum's bits those of skipping the copy.
// Notes: N x A x L bytes for data such as SNPs, against 16 for two int copies;
// two-byte numbers are read with memcpy (they need no alignment).
#ifndef FENK_GENOTYPECODES_H
#define FENK_GENOTYPECODES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fenk {

// The one decoder of the codes: number k of a run of loci of one width (two
// bytes a number when `wide`), p pointing at the run's first locus.
template <bool wide>
inline int LoadCode(const uint8_t *p, size_t k) {
  if constexpr (!wide) {
    return p[k];
  } else {
    uint16_t v;
    std::memcpy(&v, p + 2 * k, sizeof v);
    return v;
  }
}

class GenotypeCodes {
 public:
  // Loci [first, end), all of one width, at byteOffset within a copy.
  struct Run {
    int first = 0, end = 0;
    bool wide = false;  // two bytes a number
    size_t byteOffset = 0;
  };

  GenotypeCodes() = default;

  // rows x copies x wide.size() numbers, all 0; wide[l]: locus l takes two bytes.
  void Reset(int rows, int copies, const std::vector<bool> &wide);
  // As Reset, every locus one byte.
  void Reset(int rows, int copies, int loci) { Reset(rows, copies, std::vector<bool>(static_cast<size_t>(loci), false)); }

  int Rows() const { return rows_; }
  int Copies() const { return copies_; }
  int Loci() const { return static_cast<int>(locusByte_.size()); }
  bool Empty() const { return rows_ == 0 || Loci() == 0; }
  bool Wide(int l) const { return wide_[static_cast<size_t>(l)]; }
  bool AnyWide() const { return runs_.size() > 1 || (!runs_.empty() && runs_[0].wide); }
  const std::vector<Run> &Runs() const { return runs_; }
  size_t CopyBytes() const { return copyBytes_; }
  size_t RowBytes() const { return copyBytes_ * static_cast<size_t>(copies_); }
  size_t Bytes() const { return bytes_.size(); }

  const uint8_t *Row(int i) const { return bytes_.data() + static_cast<size_t>(i) * RowBytes(); }
  uint8_t *Row(int i) { return bytes_.data() + static_cast<size_t>(i) * RowBytes(); }

  int Code(int i, int c, int l) const {
    const uint8_t *p = Row(i) + static_cast<size_t>(c) * copyBytes_ + locusByte_[static_cast<size_t>(l)];
    return wide_[static_cast<size_t>(l)] ? LoadCode<true>(p, 0) : LoadCode<false>(p, 0);
  }
  void Set(int i, int c, int l, int code) {
    uint8_t *p = Row(i) + static_cast<size_t>(c) * copyBytes_ + locusByte_[static_cast<size_t>(l)];
    if (!wide_[static_cast<size_t>(l)]) {
      *p = static_cast<uint8_t>(code);
      return;
    }
    const uint16_t v = static_cast<uint16_t>(code);
    std::memcpy(p, &v, sizeof v);
  }

  // Whether locus l holds missing copies, numbered one past its alleles.
  bool Missing(int l) const { return !missing_.empty() && missing_[static_cast<size_t>(l)] != 0; }
  bool AnyMissing() const { return !missing_.empty(); }
  // Marks locus l as holding missing copies (Reset clears every mark).
  void SetMissing(int l) {
    if (missing_.empty()) missing_.assign(static_cast<size_t>(Loci()), 0);
    missing_[static_cast<size_t>(l)] = 1;
  }

  // Frees the numbers.
  void Clear();

 private:
  int rows_ = 0, copies_ = 0;
  size_t copyBytes_ = 0;
  std::vector<bool> wide_;
  std::vector<size_t> locusByte_;  // byte offset of each locus within a copy
  std::vector<Run> runs_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> missing_;  // empty when no locus holds a missing copy
};

// f(byte offset within a row, first locus, end locus, wide) for each run of
// one width within the loci [l0, l1), copy after copy: a row's terms in
// increasing order, one typed loop a call.
template <class F>
inline void ForEachSegment(const GenotypeCodes &codes, int l0, int l1, F &&f) {
  const size_t copyBytes = codes.CopyBytes();
  for (int c = 0; c < codes.Copies(); ++c)
    for (const GenotypeCodes::Run &r : codes.Runs()) {
      const int a = r.first > l0 ? r.first : l0, b = r.end < l1 ? r.end : l1;
      if (a >= b) continue;
      const size_t width = r.wide ? 2 : 1;
      f(static_cast<size_t>(c) * copyBytes + r.byteOffset + static_cast<size_t>(a - r.first) * width, a, b,
        r.wide);
    }
}

}  // namespace fenk

#endif
