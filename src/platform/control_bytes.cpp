#include "platform/control_bytes.h"

#include <cstddef>

namespace zel {

namespace {

// The length of the well-formed UTF-8 sequence starting at `i`, 0 when there is none there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string WithoutControlBytes(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c >= 0x20 && c != 0x7F) || (keep_line_breaks && c == '\n')) out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const std::size_t length = Utf8SequenceLength(text, i); length != 0) {
      const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      if (!c1) out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // A byte of some single-byte code page: its 0x80-0x9F are the C1 controls in Latin-1.
    if (c > 0x9F) out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace zel
