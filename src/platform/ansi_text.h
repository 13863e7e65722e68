// Conversion between UTF-8 and the system's single-byte text, Windows-1252 (the "ANSI code page").
//
// Text inside the system is held as Windows-1252 bytes. Source files are UTF-8, so Portuguese
// literals pass through `Ansi()`; the window and the command-line tools convert at their boundary.
// Both directions are total: every Windows-1252 byte maps to one code point (the five bytes the
// code page leaves undefined map to the C1 controls U+0081, U+008D, U+008F, U+0090, U+009D, as the
// platform's own conversion does), so AnsiToUtf8 followed by Utf8ToAnsi gives back the same bytes.
// Code points the code page lacks, and malformed UTF-8 sequences, become '?'.
#pragma once

#include <string>
#include <string_view>

namespace zel {

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// A UTF-8 literal of the source code as system text: Ansi("não instalado").
inline std::string Ansi(std::string_view utf8_literal) { return Utf8ToAnsi(utf8_literal); }

// True when `text` is well-formed UTF-8 holding at least one multi-byte sequence: a file in that
// form is UTF-8 (plain ASCII reads the same either way, and Windows-1252 text with letters outside
// ASCII is almost never well-formed UTF-8).
bool IsMultiByteUtf8(std::string_view text);

// Windows-1252 bytes to UTF-16 and back (characters without a Windows-1252 form become '?').
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);

// UTF-16 code units to UTF-8, one unit at a time (a surrogate half is written as its own
// three-byte form, as the record buffer's wide strings hold no pairs).
std::string WideToUtf8(std::u16string_view wide);

// The Unicode code point of one Windows-1252 byte.
char32_t AnsiToCodePoint(unsigned char byte);
// The Windows-1252 byte for a code point; false when the code page has no such character.
bool CodePointToAnsi(char32_t code_point, unsigned char& byte);

}  // namespace zel
