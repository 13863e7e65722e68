/*
 * Converts between Windows-1252 bytes, UTF-8 and UTF-16 through one byte-to-code-point mapping:
 * bytes 0x80..0x9F go through a 32-entry table and every other byte is its own code point.
 * DecodeUtf8 consumes one byte on a bad lead or continuation byte, so decoding resumes at the next
 * byte; AppendUtf8 encodes code points up to U+FFFF.
 */
#include "platform/ansi_text.h"

#include <array>

namespace zel {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  // Three bytes at most suffice, as the callers pass Windows-1252 code points or single UTF-16
  // units, all below 0x10000; U+20AC gives E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `pos`; returns false (and consumes one byte) when malformed.
bool DecodeUtf8(std::string_view in, size_t& pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(in[pos]);
  size_t extra;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  // The lead byte and its extra continuation bytes must all lie inside the text; a truncated
  // sequence fails on its lead byte alone.
  if (in.size() - pos <= extra) {
    ++pos;
    return false;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(in[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The sequence is consumed before the range check, so an overlong form such as C0 80, or an
  // encoded surrogate, fails as one unit and yields a single '?'.
  pos += extra + 1;
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

char32_t AnsiToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

bool CodePointToAnsi(char32_t cp, unsigned char& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<unsigned char>(cp);
    return true;
  }
  // Code points 0x80..0x9F are not taken directly: only the five kept in the table map back, so
  // U+0081 gives 0x81 while U+0085 has no byte.
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (char c : ansi) AppendUtf8(out, AnsiToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    unsigned char byte = '?';
    // A malformed sequence or an unmappable code point becomes '?', one per failed decode step.
    if (!DecodeUtf8(utf8, pos, cp) || !CodePointToAnsi(cp, byte)) byte = '?';
    out += static_cast<char>(byte);
  }
  return out;
}

bool IsMultiByteUtf8(std::string_view text) {
  bool multi_byte = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t cp;
    if (!DecodeUtf8(text, pos, cp)) return false;
    // Any malformed sequence makes the whole text count as not UTF-8, even after multi-byte
    // sequences were seen.
    multi_byte = multi_byte || pos - start > 1;
  }
  return multi_byte;
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out(ansi.size(), u'\0');
  for (std::size_t i = 0; i < ansi.size(); ++i)
    out[i] = static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(ansi[i])));
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) {
    unsigned char byte;
    out += CodePointToAnsi(c, byte) ? static_cast<char>(byte) : '?';
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) AppendUtf8(out, c);
  return out;
}

}  // namespace zel
