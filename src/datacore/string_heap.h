// TStringHeap: the arena that holds the record buffer's values stored outside the record (external
// strings, wide strings and variable bytes). A record slot keeps a pointer into the heap.
//
// Values are allocated in large pages and are never freed one by one: a replaced value stays until
// `Clear`, which the buffer calls when it closes. Every allocation is aligned for a 2-byte length
// prefix and for UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace zel {

class TStringHeap {
 public:
  // n bytes of fresh storage, not zeroed: the caller writes all of them.
  std::uint8_t* Alloc(std::size_t bytes);
  // A NUL-terminated copy of `text`, its length kept just before it: StoredText reads the text
  // back without scanning for its end (a statement written from a record reads every text again).
  char* AllocString(std::string_view text);
  // The text of a copy made by AllocString (nullptr: empty). Only for pointers AllocString gave.
  static std::string_view StoredText(const char* copy) {
    if (copy == nullptr) return {};
    std::size_t length;
    std::memcpy(&length, copy - sizeof length, sizeof length);
    return {copy, length};
  }
  // A NUL-terminated copy of UTF-16 text.
  char16_t* AllocWideString(std::u16string_view text);
  // A var-bytes value: a 2-byte length followed by the bytes (cut to 65535 bytes).
  std::uint8_t* AllocVarBytes(std::string_view bytes);

  void Clear();
  std::size_t UsedBytes() const { return used_total_; }

 private:
  static constexpr std::size_t kPageSize = 64 * 1024;
  std::vector<std::unique_ptr<std::uint8_t[]>> pages_;
  std::vector<std::unique_ptr<std::uint8_t[]>> large_;  // values of a page of their own
  std::size_t page_used_ = kPageSize;                   // forces a page on the first allocation
  std::size_t page_capacity_ = kPageSize;
  std::size_t used_total_ = 0;
};

}  // namespace zel
