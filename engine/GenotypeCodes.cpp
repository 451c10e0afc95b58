/*
 * Lays out the byte store: the widths fix each locus's offset, the offsets a copy's size, and that
 * the zeroed allocation.
 */
#include "GenotypeCodes.h"

namespace fenk {

void GenotypeCodes::Reset(int rows, int copies, const std::vector<bool> &wide) {
  rows_ = rows;
  copies_ = copies;
  wide_ = wide;
  locusByte_.assign(wide.size(), 0);
  runs_.clear();
  std::vector<uint8_t>().swap(missing_);
  size_t at = 0;
  for (size_t l = 0; l < wide.size(); ++l) {
    // Widths of 1, 1, 2, 1 bytes give runs [0,2), [2,3), [3,4) at offsets 0, 2, 4, five bytes a
    // copy.
    if (runs_.empty() || runs_.back().wide != wide[l]) {
      Run r;
      r.first = static_cast<int>(l);
      r.wide = wide[l];
      r.byteOffset = at;
      runs_.push_back(r);
    }
    runs_.back().end = static_cast<int>(l) + 1;
    locusByte_[l] = at;
    at += wide[l] ? 2 : 1;
  }
  copyBytes_ = at;
  // assign keeps the old capacity: a smaller store would hold the larger one's memory.
  std::vector<uint8_t>().swap(bytes_);
  // Each factor is widened before multiplying, so the product is not computed in int.
  bytes_.resize(static_cast<size_t>(rows) * static_cast<size_t>(copies) * copyBytes_, 0);
}

void GenotypeCodes::Clear() {
  // Zero rows make Empty() true.
  rows_ = copies_ = 0;
  copyBytes_ = 0;
  std::vector<bool>().swap(wide_);
  std::vector<size_t>().swap(locusByte_);
  std::vector<Run>().swap(runs_);
  std::vector<uint8_t>().swap(bytes_);
  std::vector<uint8_t>().swap(missing_);
}

}  // namespace fenk
