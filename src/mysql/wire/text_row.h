// The values of a text-protocol row packet: per column a length-encoded length and that many
// bytes, or the single byte 251 for NULL. Pure functions over the packet's bytes.
//
// Every length is checked against the packet: a length or a value that would reach past the end
// raises 2027 "Malformed packet"; a length byte of 255 raises EMySqlArgumentError. A length of 254
// is followed by 8 bytes, of which the low 4 count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mysql/wire/exception.h"
#include "mysql/wire/wire.h"

namespace zel {

// A length that does not fit in the first byte (252, 253, 254) or the byte 255, whose length bytes
// start at `pos` (just past the first byte): the value's length and the number of length bytes.
struct TTextRowLength {
  std::uint64_t Length;
  std::size_t Width;
};
TTextRowLength ReadLongTextRowLength(const std::uint8_t* data, std::size_t size, std::size_t pos,
                                     std::uint8_t first);

// Reads the value starting at `pos` (which must be inside the packet) and moves `pos` past it:
// false for NULL, else true with `value` pointing into the packet.
[[gnu::always_inline]] inline bool ReadTextRowValue(const std::uint8_t* data, std::size_t size,
                                                    std::size_t& pos, std::string_view& value) {
  const std::uint8_t first = data[pos++];
  std::uint64_t length = first;
  if (first > 250) [[unlikely]] {
    if (first == 251) return false;
    const TTextRowLength long_length = ReadLongTextRowLength(data, size, pos, first);
    length = long_length.Length;
    pos += long_length.Width;
  }
  if (length > size - pos) [[unlikely]]
    ThrowMalformedPacket();
  value = {reinterpret_cast<const char*>(data) + pos, static_cast<std::size_t>(length)};
  pos += static_cast<std::size_t>(length);
  return true;
}

// Checks that the packet holds at least `columns` values, each inside it (the errors above); bytes
// after the last value are not looked at, as the row readers do not look at them either.
void CheckTextRow(ByteSpan row, std::size_t columns);

}  // namespace zel
