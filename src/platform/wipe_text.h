// Wiping a secret (a password, a buffer that held one) from memory once it is no longer needed, in
// a way the compiler does not drop as a dead store. The text is left empty. Never fails.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace zel {

void WipeBytes(void* bytes, std::size_t size);
// Overwrites the whole capacity of `text` (what an earlier, longer value left there too), then
// empties it.
void WipeText(std::string& text);

// Wipes `secret` (a std::string, or a vector of bytes) when the scope ends, however it ends.
template <typename Secret>
class WipeAtScopeEnd {
 public:
  explicit WipeAtScopeEnd(Secret& secret) : secret_(secret) {}
  ~WipeAtScopeEnd() {
    if constexpr (std::is_same_v<Secret, std::string>)
      WipeText(secret_);
    else
      WipeBytes(secret_.data(), secret_.size() * sizeof(*secret_.data()));
  }
  WipeAtScopeEnd(const WipeAtScopeEnd&) = delete;
  WipeAtScopeEnd& operator=(const WipeAtScopeEnd&) = delete;

 private:
  Secret& secret_;
};

}  // namespace zel
