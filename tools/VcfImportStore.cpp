/*
 * Collects allele codes one locus at a time, then turns them into text rows. For each locus the
 * caller takes NextNarrow, may switch to WidenNext midway, and ends with Commit, which alone
 * advances the counters. RowWriter sizes its tile and buffer from the store's loci at
 * construction, so no locus may be added after that.
 */
#include "VcfImportStore.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace fenktools {
namespace vcfimport {

namespace {
// Rows of one tile at most: 64 rows read one cache line of a narrow locus at
// a time.
constexpr size_t kMaxTileRows = 64;
}  // namespace

GenotypeStore::GenotypeStore(size_t copies, size_t chunkBytes)
    : copies_(copies), perChunk_(std::max<size_t>(1, chunkBytes / std::max<size_t>(1, copies))) {}

uint8_t *GenotypeStore::NextNarrow() {
  const size_t chunk = narrow_ / perChunk_, at = narrow_ % perChunk_;
  if (chunk == chunks_.size()) chunks_.emplace_back(new uint8_t[perChunk_ * copies_]);
  return chunks_[chunk].get() + at * copies_;
}

uint16_t *GenotypeStore::WidenNext(const uint8_t *narrow, size_t filled) {
  // The entry is tagged with loci_, still the index of the uncommitted locus; Commit sees the tag
  // and leaves narrow_ alone, so the abandoned narrow slot is handed out again for the next locus.
  wide_.emplace_back(loci_, std::vector<uint16_t>(copies_, 0));
  uint16_t *w = wide_.back().second.data();
  std::copy(narrow, narrow + filled, w);
  return w;
}

void GenotypeStore::Commit() {
  if (wide_.empty() || wide_.back().first != loci_) ++narrow_;
  ++loci_;
}

TokenTable::TokenTable(long long missingCode) {
  for (int c = 0; c < 256; ++c) {
    std::memset(text[c], ' ', kWidth);
    const long long v = c == 0 ? missingCode : c;
    const char *end = std::to_chars(text[c], text[c] + kWidth - 1, v).ptr;
    length[c] = static_cast<uint8_t>(end - text[c] + 1);
    longest = std::max<size_t>(longest, length[c]);
  }
}

RowWriter::RowWriter(const GenotypeStore &store, const std::vector<std::string> &leads, int ploidy,
                     long long missingCode, size_t tileBytes, size_t flushBytes)
    : store_(store), leads_(leads), ploidy_(ploidy), tokens_(missingCode) {
  const size_t loci = static_cast<size_t>(store.Loci());
  // A tile cell takes two bytes: 1,000,000 tile bytes over 100,000 loci give 5 rows.
  tileRows_ = std::clamp<size_t>(tileBytes / (2 * std::max<size_t>(1, loci)), 1, kMaxTileRows);
  tile_.assign(tileRows_ * loci, 0);
  size_t longestLead = 0;
  for (const std::string &lead : leads) longestLead = std::max(longestLead, lead.size());
  char buf[32];
  const size_t wideToken = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, 65535).ptr - buf) + 1;
  rowBytes_ = longestLead + loci * std::max(tokens_.longest, wideToken) + TokenTable::kWidth + 1;
  buffer_.resize(flushBytes + rowBytes_);
}

char *RowWriter::formatRow(size_t row, const uint16_t *codes, size_t loci, char *p) const {
  const std::string &lead = leads_[row / static_cast<size_t>(ploidy_)];
  std::memcpy(p, lead.data(), lead.size());
  p += lead.size();
  for (size_t l = 0; l < loci; ++l) {
    const uint16_t c = codes[l];
    if (c < 256) {
      // The move copies 16 bytes but p advances by the token's length, so the next token
      // overwrites the padding; rowBytes_ keeps kWidth spare for the last one.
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

}  // namespace vcfimport
}  // namespace fenktools
