// Three-way comparison of two ordered values as the record buffer's sorts and searches use it.
#pragma once

namespace zel {

// -1 when a sorts before b, 1 when after, 0 when neither (equal, or unordered such as NaN).
template <typename T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace zel
