// Text put into an HTML page: the markup characters (& < > ") written as entities; every other
// byte passes as it is (the caller's text is UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace zelcheck {

inline std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace zelcheck
