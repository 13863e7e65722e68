/*
 * Reads the long forms of a text-row length and validates a whole row by reading each column value
 * through ReadTextRowValue.
 */
#include "mysql/wire/text_row.h"

namespace zel {

TTextRowLength ReadLongTextRowLength(const std::uint8_t* data, std::size_t size, std::size_t pos,
                                     std::uint8_t first) {
  if (first == 255) throw EMySqlArgumentError();
  // 252: 2 bytes, 253: 3 bytes, 254: 8 bytes of which the low 4 are used.
  const std::size_t width = first == 252 ? 2 : first == 253 ? 3 : 8;
  // pos is at most size here, since the first byte lay inside the packet, so the subtraction
  // cannot wrap.
  if (size - pos < width) ThrowMalformedPacket();
  return {LoadLittleEndian(data + pos, width == 8 ? 4 : width), width};
}

void CheckTextRow(ByteSpan row, std::size_t columns) {
  const std::uint8_t* data = row.data();
  const std::size_t size = row.size();
  std::size_t pos = 0;
  std::string_view value;
  for (std::size_t i = 0; i < columns; ++i) {
    // ReadTextRowValue reads the first byte without a check, so each column needs this bound
    // first.
    if (pos >= size) ThrowMalformedPacket();
    ReadTextRowValue(data, size, pos, value);
  }
}

}  // namespace zel
