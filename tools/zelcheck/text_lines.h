// The lines of a text, for a mail body given as lines: line ends (CR LF, LF or a lone CR) removed;
// a last line without an end is kept, an empty text gives no line.
#pragma once

#include <string>
#include <vector>

namespace zelcheck {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(text[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace zelcheck
