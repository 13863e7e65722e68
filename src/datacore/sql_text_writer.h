// A statement text written in place: each piece goes straight into the bytes of a string kept from
// one statement to the next, with room asked for once per piece instead of a capacity check per
// byte. A stock closing writes thousands of INSERTs this way without an allocation each.
//
// Room(n) promises n writable bytes at the returned position (growing the string when needed, so
// earlier positions are invalid after it); Advance(end) marks them written up to `end`, which must
// lie within the room asked for. Finish() leaves the string holding exactly what was written.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace zel {

class TSqlTextWriter {
 public:
  // Empties `out` and writes into it, reusing the capacity an earlier statement left.
  explicit TSqlTextWriter(std::string& out) : out_(out) { out_.resize(out_.capacity()); }
  TSqlTextWriter(const TSqlTextWriter&) = delete;
  TSqlTextWriter& operator=(const TSqlTextWriter&) = delete;

  char* Room(size_t bytes) {
    if (out_.size() - used_ < bytes) Grow(bytes);
    return out_.data() + used_;
  }
  void Advance(const char* end) { used_ = static_cast<size_t>(end - out_.data()); }
  void Append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // The text written so far.
  std::string_view Written() const { return {out_.data(), used_}; }
  std::string& Finish() {
    out_.resize(used_);
    return out_;
  }

 private:
  // Kept out of line: Room, called for every piece, stays small enough to be inlined.
  [[gnu::noinline]] void Grow(size_t bytes) {
    out_.resize(std::max(out_.size() * 2, used_ + bytes));
  }

  std::string& out_;
  size_t used_ = 0;
};

}  // namespace zel
