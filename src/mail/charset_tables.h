// The generated upper halves of the 25 one-byte character sets of the built-in converter (the
// first 25 `TMimeChar` values, ISO_8859_1 to CP852), bytes 80-FF hex in order. Positions a code
// page leaves undefined hold U+FFFD. The CP1252 row is empty: Windows-1252, the system's own text,
// is read through platform/ansi_text.h. Read-only; produced by scripts/gen_charset_tables.py.
#pragma once

namespace zel {

inline constexpr int kOneByteTableCount = 25;
extern const char16_t kOneByteTables[kOneByteTableCount][128];

}  // namespace zel
