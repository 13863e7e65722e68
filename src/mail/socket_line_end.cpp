/*
 * Finds the end of the first line in received data, either as an exact terminator or as any CR/LF
 * pairing, and flags a lone CR or LF that is the last byte.
 */
#include "mail/socket_line_end.h"

namespace zel {

TLineEnd FindLineEnd(std::string_view data, bool convert_line_end, std::string_view terminator) {
  TLineEnd end;
  if (!convert_line_end) {
    if (terminator.empty()) return end;
    const std::size_t at = data.find(terminator);
    if (at == std::string_view::npos) return end;
    end.Found = true;
    end.Position = at;
    end.Length = terminator.size();
    return end;
  }
  const std::size_t at = data.find_first_of("\r\n");
  if (at == std::string_view::npos) return end;
  end.Found = true;
  end.Position = at;
  end.Length = 1;
  const char first = data[at];
  // For "ab\r" the CR is the last byte, so the end is one byte long and LoneCrAtEnd is set.
  if (at + 1 < data.size()) {
    const char next = data[at + 1];
    if ((first == '\r' && next == '\n') || (first == '\n' && next == '\r')) end.Length = 2;
  } else if (first == '\r') {
    end.LoneCrAtEnd = true;
  } else {
    end.LoneLfAtEnd = true;
  }
  return end;
}

}  // namespace zel
