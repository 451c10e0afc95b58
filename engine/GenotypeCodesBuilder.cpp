#include "GenotypeCodesBuilder.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

namespace fenk {

namespace {

// A key no data file can know in advance.
uint64_t RandomKey() {
  try {
    std::random_device device;
    return static_cast<uint64_t>(device()) << 32 ^ device();
  } catch (const std::exception &) {
    // No entropy source: the clock still changes the key from run to run.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

std::string TooManyAlleles(size_t locus) {
  return "locus " + std::to_string(locus + 1) + " holds more than " +
         std::to_string(GenotypeCodesBuilder::kWideMax) + " alleles";
}

std::vector<GenotypeCodesBuilder::Place> InFileOrder(int count) {
  std::vector<GenotypeCodesBuilder::Place> p(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) p[static_cast<size_t>(k)].index = k;
  return p;
}

}  // namespace

GenotypeCodesBuilder::GenotypeCodesBuilder(int individuals, int copies, int loci)
    : GenotypeCodesBuilder(copies, InFileOrder(individuals), InFileOrder(loci)) {}

GenotypeCodesBuilder::GenotypeCodesBuilder(int copies, const std::vector<Place> &individuals,
                                           const std::vector<Place> &loci)
    : copies_(copies), rows_(individuals), loci_(loci.size()), key_(RandomKey()) {
  for (const Place &p : individuals) ++rowCount_[p.part];
  for (size_t l = 0; l < loci.size(); ++l) {
    loci_[l].index = loci[l].index;
    loci_[l].part = loci[l].part;
    ++locusCount_[loci[l].part];
  }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      GenotypeCodes &g = stores_[r * 2 + c];
      g.Reset(rowCount_[r], copies, locusCount_[c]);
      sinks_[r * 2 + c].data = g.Row(0);
      sinks_[r * 2 + c].copyBytes = g.CopyBytes();
    }
}

GenotypeCodesBuilder::ValueTable::ValueTable(uint64_t key) : entries_(16), key_(key), shift_(64 - 4) {}

size_t GenotypeCodesBuilder::ValueTable::Home(int value) const {
  // The keyed value through MurmurHash3's 64-bit finaliser: every bit of the
  // value moves every bit of the home, and without the key no set of codes
  // can be chosen to share one.
  uint64_t x = static_cast<uint32_t>(value) ^ key_;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<size_t>(x >> shift_);
}

int GenotypeCodesBuilder::ValueTable::Find(int value, int next) {
  for (;;) {
    const size_t mask = entries_.size() - 1;
    size_t at = Home(value);
    for (; entries_[at].number >= 0; at = (at + 1) & mask)
      if (entries_[at].value == value) return entries_[at].number;
    if (2 * static_cast<size_t>(size_ + 1) <= entries_.size()) {
      entries_[at].value = value;
      entries_[at].number = next;
      ++size_;
      return next;
    }
    Grow();
  }
}

void GenotypeCodesBuilder::ValueTable::Grow() {
  std::vector<Entry> old(entries_.size() * 2);
  old.swap(entries_);
  --shift_;
  const size_t mask = entries_.size() - 1;
  for (const Entry &e : old) {
    if (e.number < 0) continue;
    size_t at = Home(e.value);
    while (entries_[at].number >= 0) at = (at + 1) & mask;
    entries_[at] = e;
  }
}

int GenotypeCodesBuilder::NumberBeyondSlots(LocusState &s, long long l, int value) {
  if (s.table < 0) {
    s.table = static_cast<int32_t>(tables_.size());
    tables_.emplace_back(key_);
  }
  ValueTable &t = tables_[static_cast<size_t>(s.table)];
  const int next = kSlots + t.Size();
  const int number = t.Find(value, next);
  if (number == next && next >= kWideMax) {
    // Refused at once: the rest of the file is not read for nothing.
    refusal_ = TooManyAlleles(static_cast<size_t>(l));
    return -1;
  }
  return number;
}

bool GenotypeCodesBuilder::Finish(std::string &why) {
  const size_t L = loci_.size();
  std::vector<int> J(L);
  std::vector<size_t> rankStart(L + 1, 0);
  for (size_t l = 0; l < L; ++l) {
    const LocusState &s = loci_[l];
    J[l] = s.used + (s.table >= 0 ? tables_[static_cast<size_t>(s.table)].Size() : 0);
    if (J[l] > kWideMax) {
      why = refusal_ = TooManyAlleles(l);
      return false;
    }
    rankStart[l + 1] = rankStart[l] + static_cast<size_t>(J[l]);
  }

  // What is held from here on beside the stores: while the tables are read
  // out, the tables, the side entries, the ranks and the allele lists; while
  // the stores are laid anew, the side entries, the ranks, the allele lists
  // and the largest store laid two bytes wide beside its one-byte form.
  size_t held = rows_.capacity() * sizeof(Place) + loci_.capacity() * sizeof(LocusState);
  size_t escaped = 0, tables = tables_.capacity() * sizeof(ValueTable), laid = 0;
  for (int k = 0; k < 4; ++k) {
    held += stores_[k].Bytes();
    escaped += sinks_[k].escaped.capacity() * sizeof(Escaped);
  }
  for (const ValueTable &t : tables_) tables += t.Bytes();
  // ranks, allele lists (a vector each, its allocation's overhead) and per-locus indices
  const size_t ranks =
      rankStart[L] * (sizeof(uint16_t) + sizeof(int)) + L * (sizeof(std::vector<int>) + 16 + 3 * sizeof(size_t));
  size_t wideCopy[2] = {0, 0};  // a copy's bytes with the wide loci of each part laid wide
  bool anyWide[2] = {false, false};
  for (size_t l = 0; l < L; ++l) {
    wideCopy[loci_[l].part] += J[l] > kNarrowMax ? 2 : 1;
    anyWide[loci_[l].part] = anyWide[loci_[l].part] || J[l] > kNarrowMax;
  }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      if (anyWide[c])
        laid = std::max(laid, wideCopy[c] * static_cast<size_t>(rowCount_[r]) * static_cast<size_t>(copies_));
  peakBytes_ = held + escaped + ranks + std::max(tables, laid);

  // Only the distinct values are sorted: rank[rankStart[l] + provisional number].
  std::vector<uint16_t> rank(rankStart[L]);
  std::vector<int> fileLocus[2];
  for (int p = 0; p < 2; ++p) {
    alleles_[p].assign(static_cast<size_t>(locusCount_[p]), std::vector<int>());
    fileLocus[p].assign(static_cast<size_t>(locusCount_[p]), 0);
  }
  std::vector<std::pair<int, int>> byValue;  // (value, provisional number)
  std::vector<int> missingCols[2];           // per part, the loci that hold a missing copy
  for (size_t l = 0; l < L; ++l) {
    const LocusState &s = loci_[l];
    byValue.clear();
    for (int k = 0; k < s.used; ++k) byValue.emplace_back(s.slot[k], k);
    if (s.table >= 0)
      tables_[static_cast<size_t>(s.table)].ForEach(
          [&](int value, int number) { byValue.emplace_back(value, number); });
    std::sort(byValue.begin(), byValue.end());
    // A missing copy takes the number after the alleles: theirs stay 0 .. J-1.
    size_t alleles = byValue.size();
    if (leaveOut_) {
      const auto miss = std::find_if(byValue.begin(), byValue.end(),
                                     [&](const std::pair<int, int> &v) { return v.first == missingValue_; });
      if (miss != byValue.end()) {
        std::rotate(miss, miss + 1, byValue.end());
        --alleles;
        missingCols[s.part].push_back(s.index);
      }
    }
    std::vector<int> &values = alleles_[s.part][static_cast<size_t>(s.index)];
    values.resize(alleles);
    for (size_t r = 0; r < byValue.size(); ++r) {
      if (r < alleles) values[r] = byValue[r].first;
      rank[rankStart[l] + static_cast<size_t>(byValue[r].second)] = static_cast<uint16_t>(r);
    }
    fileLocus[s.part][static_cast<size_t>(s.index)] = static_cast<int>(l);
  }
  std::vector<ValueTable>().swap(tables_);

  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      Lay(r * 2 + c, fileLocus[c], rank, rankStart, J);
      for (const int col : missingCols[c]) stores_[r * 2 + c].SetMissing(col);
    }
  return true;
}

void GenotypeCodesBuilder::Lay(int store, const std::vector<int> &fileLocus, const std::vector<uint16_t> &rank,
                               const std::vector<size_t> &rankStart, const std::vector<int> &J) {
  GenotypeCodes &g = stores_[store];
  Sink &k = sinks_[store];
  const int rows = g.Rows(), copies = g.Copies(), cols = g.Loci();
  std::vector<Escaped> escaped;
  escaped.swap(k.escaped);
  k.data = nullptr;
  if (g.Empty()) return;

  std::vector<const uint16_t *> rankOf(static_cast<size_t>(cols));
  std::vector<bool> wide(static_cast<size_t>(cols), false);
  bool anyWide = false, identity = true;
  for (int col = 0; col < cols; ++col) {
    const size_t l = static_cast<size_t>(fileLocus[static_cast<size_t>(col)]);
    rankOf[static_cast<size_t>(col)] = rank.data() + rankStart[l];
    wide[static_cast<size_t>(col)] = J[l] > kNarrowMax;
    anyWide = anyWide || J[l] > kNarrowMax;
    for (int j = 0; j < J[l] && identity; ++j) identity = rank[rankStart[l] + static_cast<size_t>(j)] == j;
  }

  if (!anyWide) {
    // The lean path: every locus stays one byte, numbers renamed in place.
    if (identity) return;
    const size_t copyBytes = g.CopyBytes();
    for (int i = 0; i < rows; ++i) {
      uint8_t *b = g.Row(i);
      for (int c = 0; c < copies; ++c, b += copyBytes)
        for (int col = 0; col < cols; ++col) b[col] = static_cast<uint8_t>(rankOf[static_cast<size_t>(col)][b[col]]);
    }
    return;
  }

  // Some locus needs two bytes: lay the store anew. In a wide locus the
  // escape byte stands for a number kept beside; in a one-byte locus (at
  // most 256 alleles) it is the number 255 itself.
  GenotypeCodes laid;
  laid.Reset(rows, copies, wide);
  const size_t copyBytes = g.CopyBytes(), rowBytes = g.RowBytes();
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < copies; ++c) {
      const uint8_t *b = g.Row(i) + static_cast<size_t>(c) * copyBytes;
      for (int col = 0; col < cols; ++col) {
        const uint8_t v = b[col];
        if (v == kEscape && wide[static_cast<size_t>(col)]) continue;
        laid.Set(i, c, col, rankOf[static_cast<size_t>(col)][v]);
      }
    }
  for (const Escaped &e : escaped) {
    const int col = static_cast<int>(e.at % copyBytes);
    if (!wide[static_cast<size_t>(col)]) continue;
    const int i = static_cast<int>(e.at / rowBytes);
    const int c = static_cast<int>(e.at % rowBytes / copyBytes);
    laid.Set(i, c, col, rankOf[static_cast<size_t>(col)][e.number]);
  }
  g = std::move(laid);
}

}  // namespace fenk
