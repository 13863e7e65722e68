// The client error table: code 2000 to 2047 and its fixed English text with printf-style
// placeholders (%s, %d, %X, %-.64s). Texts are used byte for byte as they stand.
#pragma once

#include <string>
#include <vector>

namespace zel {

// The raw table text of `code`, or nullptr when the code is outside the table.
const char* MySqlClientErrorText(int code);

// The table text of `code` with its placeholders filled from `args` in order (a missing argument
// fills as empty text; a precision such as %-.64s truncates); empty for codes outside the table.
std::string FormatMySqlClientError(int code, const std::vector<std::string>& args);

}  // namespace zel
