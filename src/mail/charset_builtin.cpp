// The built-in conversion engine: one-byte tables, UCS-2/UCS-4 in both byte orders, UTF-8 and the
// two UTF-7 forms, all through 16-bit units (characters above U+FFFF as surrogate pairs).
#include "mail/charset_tables.h"
#include "mail/charsets.h"
#include "platform/ansi_text.h"

#include <array>
#include <vector>

namespace zel {

namespace {

using enum TMimeChar;

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kUtf7Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUtf7ModAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The 128-entry upper half used for a one-byte set: its own table for the first 25 values,
// ISO-8859-1 (identity) for every other one.
const char16_t* UpperHalf(TMimeChar value) {
  if (value == CP1252) {
    // The system's own table, so that mail text and the rest of the system agree on every byte.
    static const std::array<char16_t, 128> kWindows1252 = [] {
      std::array<char16_t, 128> half{};
      for (int i = 0; i < 128; ++i)
        half[i] = static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(0x80 + i)));
      return half;
    }();
    return kWindows1252.data();
  }
  const auto index = static_cast<int>(value);
  return kOneByteTables[index < kOneByteTableCount ? index : 0];
}

int UnitSize(TMimeChar value) {
  switch (value) {
    case UCS_2:
    case UCS_2LE:
    case UTF_16:
    case UTF_16LE: return 2;
    case UCS_4:
    case UCS_4LE:
    case UTF_32:
    case UTF_32LE: return 4;
    default: return 1;
  }
}

bool IsLittleEndian(TMimeChar value) {
  return value == UCS_2LE || value == UTF_16LE || value == UCS_4LE || value == UTF_32LE;
}

// Appends a code point as one unit or, above U+FFFF, as a surrogate pair.
void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c == 0xFEFF) return;  // byte-order marks carry no text
  if (c <= 0xFFFF) {
    out += static_cast<char16_t>(c);
  } else if (c <= 0x10FFFF) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += kReplacement;
  }
}

// UTF-8: the lead byte's pattern gives the number of following bytes (80-BF hex); a malformed or
// cut sequence and a stray byte give U+FFFD.
void DecodeUtf8(std::string_view text, std::u16string& out) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      continue;
    }
    int follow;
    char32_t value;
    if (lead >= 0xC0 && lead <= 0xDF) {
      follow = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      follow = 3;
      value = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
      follow = 4;
      value = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
      follow = 5;
      value = lead & 0x01;
    } else {
      out += kReplacement;
      continue;
    }
    int taken = 0;
    while (taken < follow && i < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i]);
      if (next < 0x80 || next > 0xBF) break;
      value = value << 6 | (next & 0x3F);
      ++i;
      ++taken;
    }
    AppendCodePoint(out, taken == follow ? value : kReplacement);
  }
}

// UTF-7 (RFC 2152, shift "+") and IMAP's modified UTF-7 (RFC 3501, shift "&", "," for "/").
void DecodeUtf7(std::string_view text, bool modified, std::u16string& out) {
  const char shift = modified ? '&' : '+';
  std::array<int, 256> values{};
  values.fill(-1);
  const char* alphabet = modified ? kUtf7ModAlphabet : kUtf7Alphabet;
  for (int k = 0; k < 64; ++k) values[static_cast<unsigned char>(alphabet[k])] = k;

  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != shift) {
      AppendCodePoint(out, static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    ++i;
    if (i < text.size() && text[i] == '-') {
      out += static_cast<char16_t>(shift);
      ++i;
      continue;
    }
    unsigned accumulator = 0;
    int bits = 0;
    while (i < text.size() && values[static_cast<unsigned char>(text[i])] >= 0) {
      accumulator =
          (accumulator << 6 | static_cast<unsigned>(values[static_cast<unsigned char>(text[i])])) &
          0x3FFFFF;
      bits += 6;
      if (bits >= 16) {
        bits -= 16;
        AppendCodePoint(out, accumulator >> bits & 0xFFFF);
      }
      ++i;
    }
    if (i < text.size() && text[i] == '-') ++i;  // the run's terminator is absorbed
  }
}

void DecodeWide(std::string_view text, int size, bool little_endian, std::u16string& out) {
  for (size_t i = 0; i + static_cast<size_t>(size) <= text.size(); i += static_cast<size_t>(size)) {
    char32_t value = 0;
    for (int k = 0; k < size; ++k) {
      const char32_t byte = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      value |= little_endian ? byte << (8 * k) : byte << (8 * (size - 1 - k));
    }
    if (value == 0xFEFF) continue;
    // A mark read in the other byte order (FFFE, or FFFE0000 for four-byte units): the rest of
    // the text is read that way.
    if (value == 0xFFFE || (size == 4 && value == 0xFFFE0000)) {
      little_endian = !little_endian;
      continue;
    }
    if (size == 2) {
      out += static_cast<char16_t>(value);
    } else {
      AppendCodePoint(out, value);
    }
  }
}

// The code point at units[i], joining a valid surrogate pair (and advancing i over it); a lone
// surrogate gives U+FFFD.
char32_t NextCodePoint(std::u16string_view units, size_t& i) {
  const char32_t c = units[i];
  if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
    const char32_t low = units[++i];
    return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
  }
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return kReplacement;
  return c;
}

void EncodeUtf8(std::u16string_view units, std::string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = NextCodePoint(units, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

bool IsUtf7Direct(char16_t c, bool modified) {
  if (c >= 0x20 && c <= 0x7E) return true;
  return !modified && (c == '\t' || c == '\r' || c == '\n');
}

void EncodeUtf7(std::u16string_view units, bool modified, std::string& out) {
  const char shift = modified ? '&' : '+';
  const char* alphabet = modified ? kUtf7ModAlphabet : kUtf7Alphabet;
  size_t i = 0;
  while (i < units.size()) {
    const char16_t c = units[i];
    if (c == static_cast<char16_t>(shift)) {
      out += shift;
      out += '-';
      ++i;
    } else if (IsUtf7Direct(c, modified)) {
      out += static_cast<char>(c);
      ++i;
    } else {
      out += shift;
      unsigned accumulator = 0;
      int bits = 0;
      while (i < units.size() && !IsUtf7Direct(units[i], modified)) {
        accumulator = (accumulator << 16 | units[i]) & 0x3FFFFF;
        bits += 16;
        while (bits >= 6) {
          bits -= 6;
          out += alphabet[accumulator >> bits & 63];
        }
        ++i;
      }
      if (bits > 0) out += alphabet[accumulator << (6 - bits) & 63];
      out += '-';
    }
  }
}

void EncodeWide(std::u16string_view units, int size, bool little_endian, std::string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = size == 2 ? units[i] : NextCodePoint(units, i);
    for (int k = 0; k < size; ++k) {
      const int shift = little_endian ? 8 * k : 8 * (size - 1 - k);
      out += static_cast<char>(c >> shift & 0xFF);
    }
  }
}

void EncodeOneByte(std::u16string_view units, TMimeChar to, std::string& out) {
  const char16_t* table = UpperHalf(to);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    char byte = '_';  // the character set lacks it
    if (c != kReplacement) {
      for (int k = 0; k < 128; ++k) {
        if (table[k] == c) {
          byte = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out += byte;
    // One character, one byte: the low half of a surrogate pair adds nothing.
    if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) ++i;
  }
}

}  // namespace

std::u16string DecodeToUcs2(std::string_view text, TMimeChar from) {
  std::u16string out;
  out.reserve(text.size());
  if (from == UTF_8) {
    DecodeUtf8(text, out);
  } else if (from == UTF_7 || from == UTF_7mod) {
    DecodeUtf7(text, from == UTF_7mod, out);
  } else if (const int size = UnitSize(from); size > 1) {
    DecodeWide(text, size, IsLittleEndian(from), out);
  } else {
    const char16_t* table = UpperHalf(from);
    for (unsigned char byte : text) out += byte < 0x80 ? char16_t{byte} : table[byte - 0x80];
  }
  return out;
}

std::string EncodeFromUcs2(std::u16string_view text, TMimeChar to) {
  std::string out;
  out.reserve(text.size());
  if (to == UTF_8) {
    EncodeUtf8(text, out);
  } else if (to == UTF_7 || to == UTF_7mod) {
    EncodeUtf7(text, to == UTF_7mod, out);
  } else if (const int size = UnitSize(to); size > 1) {
    EncodeWide(text, size, IsLittleEndian(to), out);
  } else {
    EncodeOneByte(text, to, out);
  }
  return out;
}

}  // namespace zel
