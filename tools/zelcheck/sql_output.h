// zelcheck sql's output: a buffered writer of raw bytes to standard output, and server error texts
// put on one line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/control_bytes.h"

namespace zelcheck {

// The error text without the leading line break and the server's "#" + SQL state marker, on one
// line, without control bytes (a server's text may carry escape sequences for the terminal).
inline std::string OneLineMessage(std::string text) {
  if (text.rfind("\r\n", 0) == 0) text.erase(0, 2);
  if (text.size() >= 6 && text[0] == '#') text.erase(0, 6);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return zel::WithoutControlBytes(out);
}

// Buffered raw writer for stdout.
class Output {
 public:
  ~Output() { Flush(); }
  void Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kLimit) Flush();
    buffer_.append(bytes);
  }
  void Put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kLimit) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
    std::fflush(stdout);
  }

 private:
  static constexpr size_t kLimit = 1 << 20;
  std::string buffer_;
};

}  // namespace zelcheck
