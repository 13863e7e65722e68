// A statement text written in place: each piece goes straight into the bytes of a string kept from
// one statement to the next, with room asked for once per piece instead of a capacity check per
// byte. A stock closing writes thousands of INSERTs this way without an allocation each.
//
// Room(n) promises n writable bytes at the returned position (growing the string when needed, so
// earlier positions are invalid after it); Advance(end) marks them written up to `end`, which must
// lie within the room asked for (checked where contracts are, platform/contract_check.h). Finish()
// leaves the string holding exactly what was written. A caller that only reads the text may take
// Written() instead and leave the string at its full size: the next statement then starts without
// the string filling the room it already has, and may keep the start of the last one.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/contract_check.h"
#include "platform/short_copy.h"

namespace zel {

class TSqlTextWriter {
 public:
  // Empties `out` and writes into it, reusing the capacity an earlier statement left.
  explicit TSqlTextWriter(std::string& out) : TSqlTextWriter(out, 0) {}
  // Writes after the first `kept` bytes of `out`, which stay as an earlier statement left them (a
  // run of statements that begin alike writes their common start once). `kept` must not exceed
  // the size `out` was left at.
  TSqlTextWriter(std::string& out, size_t kept) : out_(out) {
    ZEL_CHECK_CONTRACT(kept <= out_.size());
    out_.resize(out_.capacity());
    at_ = out_.data() + kept;
    end_ = out_.data() + out_.size();
  }
  TSqlTextWriter(const TSqlTextWriter&) = delete;
  TSqlTextWriter& operator=(const TSqlTextWriter&) = delete;

  char* Room(size_t bytes) {
    if (static_cast<size_t>(end_ - at_) < bytes) Grow(bytes);
#if ZEL_CONTRACTS_CHECKED
    room_end_ = at_ + bytes;
#endif
    return at_;
  }
  void Advance(char* end) {
#if ZEL_CONTRACTS_CHECKED
    ZEL_CHECK_CONTRACT(end >= at_ && end <= room_end_);
#endif
    at_ = end;
  }
  void Append(std::string_view text) {
    const size_t n = text.size();
    char* const to = Room(n);
    CopyBytes(to, text.data(), n);  // most pieces are short: ", ", "'", a date
    at_ = to + n;
  }
  // Append for a piece whose source has kPaddedCopyBytes readable bytes even when the piece is
  // shorter: a short piece is copied with one move of that size (the bytes after it are written
  // over by the next piece or never counted).
  static constexpr size_t kPaddedCopyBytes = 16;
  void AppendPadded(const char* from, size_t n) {
    char* const to = Room(std::max(n, kPaddedCopyBytes));
    if (n <= kPaddedCopyBytes)
      std::memcpy(to, from, kPaddedCopyBytes);
    else
      std::memcpy(to, from, n);
    at_ = to + n;
  }
  // The text written so far.
  std::string_view Written() const { return {out_.data(), Used()}; }
  std::string& Finish() {
    out_.resize(Used());
    return out_;
  }

 private:
  size_t Used() const { return static_cast<size_t>(at_ - out_.data()); }

  // Kept out of line: Room, called for every piece, stays small enough to be inlined.
  [[gnu::noinline]] void Grow(size_t bytes) {
    const size_t used = Used();
    out_.resize(std::max(out_.size() * 2, used + bytes));
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* at_ = nullptr;   // where the next piece goes
  char* end_ = nullptr;  // the end of the room the string has
#if ZEL_CONTRACTS_CHECKED
  char* room_end_ = nullptr;  // the end of the room last asked for
#endif
};

}  // namespace zel
