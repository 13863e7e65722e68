// Copies of a few bytes (a separator, a flag, a code, a date) without a library call: fixed-size
// moves the compiler writes inline, two or three that may overlap covering every length up to 16.
// The ranges must not overlap each other; nothing is read or written outside them.
#pragma once

#include <cstddef>
#include <cstring>

namespace zel {

// Copies `n` bytes, n at most 16.
inline void CopyShortBytes(void* to, const void* from, std::size_t n) {
  auto* const t = static_cast<unsigned char*>(to);
  const auto* const f = static_cast<const unsigned char*>(from);
  if (n >= 8) {
    std::memcpy(t, f, 8);
    std::memcpy(t + n - 8, f + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(t, f, 4);
    std::memcpy(t + n - 4, f + n - 4, 4);
  } else if (n > 0) {
    t[0] = f[0];
    t[n / 2] = f[n / 2];
    t[n - 1] = f[n - 1];
  }
}

// Copies `n` bytes of any length: the short ones as above, the rest through memcpy.
inline void CopyBytes(void* to, const void* from, std::size_t n) {
  if (n <= 16)
    CopyShortBytes(to, from, n);
  else
    std::memcpy(to, from, n);
}

}  // namespace zel
