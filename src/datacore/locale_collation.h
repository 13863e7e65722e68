// Locale-aware comparison of system text (Windows-1252 bytes) for local sorting and Locate.
//
// The comparison follows the operator's locale, a process-wide setting that defaults to "pt_BR"
// (tests fix it so results do not depend on the machine). Case-sensitive comparison tells "a" from
// "A" only after letters and accents agree; case-insensitive comparison ignores case but not
// accents. Results are -1, 0 or 1. Collators are kept per thread, so comparisons may run on several
// threads.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// Sets the locale of string sorting (an ICU/POSIX-style name such as "pt_BR" or "en_US").
void SetSortLocale(const std::string& locale_name);
std::string SortLocale();

int AnsiCompareLocale(std::string_view a, std::string_view b, bool ignore_case);
// The same for UTF-16 text (wide string columns).
int WideCompareLocale(std::u16string_view a, std::u16string_view b, bool ignore_case);

// Byte-by-byte comparison (the binary sort type).
int CompareBytes(std::string_view a, std::string_view b);

}  // namespace zel
