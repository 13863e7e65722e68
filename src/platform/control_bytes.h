// Text from elsewhere (a server's error or version, a message bound for a log line) made safe for a
// terminal or a line-oriented file: every control character removed, so that no escape sequence
// reaches a terminal and no line is split or rewritten.
//
// Removed: the C0 controls (0x00-0x1F: ESC, CR, LF, TAB, BEL...), DEL (0x7F) and the C1 controls
// U+0080-U+009F, written as UTF-8 (C2 80 - C2 9F) or, in text that is not UTF-8 there, as the
// single bytes 0x80-0x9F. Every other byte is kept; a caller that wants line breaks kept as
// something turns them into it first, or keeps LF (`keep_line_breaks`: LF stays, a CR still goes).
// Never fails; the result is never longer than the input.
#pragma once

#include <string>
#include <string_view>

namespace zel {

std::string WithoutControlBytes(std::string_view text, bool keep_line_breaks = false);

}  // namespace zel
