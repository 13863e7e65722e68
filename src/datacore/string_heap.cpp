/*
 * A bump allocator that carves values out of 64 KiB pages and gives any request above a quarter
 * page a block of its own. Sizes are rounded up to multiples of 8. `Clear` frees everything at
 * once, so every pointer handed out before it is invalid afterwards.
 */
#include "datacore/string_heap.h"

#include <algorithm>
#include <cstring>

namespace zel {

std::uint8_t* TStringHeap::Alloc(std::size_t bytes) {
  // Sizes are rounded up to a multiple of 8, so 13 bytes take 16.
  const std::size_t rounded = (bytes + 7) & ~static_cast<std::size_t>(7);
  // The threshold is 16384 bytes; a 20000-byte value gets its own block.
  if (rounded > kPageSize / 4) {
    // A large value gets a page of its own, so the current page keeps its free room.
    large_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(rounded));
    used_total_ += rounded;
    return large_.back().get();
  }
  // A request that does not fit starts a new page, and the free tail of the old page is never
  // used.
  if (page_used_ + rounded > page_capacity_) {
    pages_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize));
    page_used_ = 0;
    page_capacity_ = kPageSize;
  }
  std::uint8_t* result = pages_.back().get() + page_used_;
  page_used_ += rounded;
  used_total_ += rounded;
  return result;
}

char* TStringHeap::AllocString(std::string_view text) {
  const std::size_t length = text.size();
  // The layout is a size_t length, then the text, then a NUL.
  std::uint8_t* const at = Alloc(sizeof length + length + 1);
  std::memcpy(at, &length, sizeof length);
  auto* out = reinterpret_cast<char*>(at + sizeof length);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char16_t* TStringHeap::AllocWideString(std::u16string_view text) {
  auto* out = reinterpret_cast<char16_t*>(Alloc((text.size() + 1) * sizeof(char16_t)));
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = u'\0';
  return out;
}

std::uint8_t* TStringHeap::AllocVarBytes(std::string_view bytes) {
  // The stored length is cut to 65535 and written as a 2-byte value in host byte order.
  const std::uint16_t length =
      static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 65535));
  std::uint8_t* out = Alloc(2u + length);
  std::memcpy(out, &length, 2);
  std::memcpy(out + 2, bytes.data(), length);
  return out;
}

void TStringHeap::Clear() {
  pages_.clear();
  large_.clear();
  // Setting `page_used_` to the full page size makes the next `Alloc` start a fresh page, as it
  // does on the first call.
  page_used_ = kPageSize;
  page_capacity_ = kPageSize;
  used_total_ = 0;
}

}  // namespace zel
