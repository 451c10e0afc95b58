#include "GenotypeCodes.h"

namespace fenk {

void GenotypeCodes::Reset(int rows, int copies, const std::vector<bool> &wide) {
  rows_ = rows;
  copies_ = copies;
  wide_ = wide;
  locusByte_.assign(wide.size(), 0);
  runs_.clear();
  size_t at = 0;
  for (size_t l = 0; l < wide.size(); ++l) {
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
  bytes_.assign(static_cast<size_t>(rows) * RowBytes(), 0);
}

void GenotypeCodes::Clear() {
  std::vector<uint8_t>().swap(bytes_);
  rows_ = 0;
}

}  // namespace fenk
