#include "config/ini_file.h"

#include <algorithm>
#include <cstring>

#include "platform/ansi_text.h"
#include "platform/ascii_case.h"

namespace zel {
namespace {

// Walks the text line by line. Each line is returned without its line end and cut at its first
// NUL byte. The next CR and the next LF are searched for once each and remembered, so that a file
// with only one kind of line end is not searched to its end for the other kind on every line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    next_cr_ = Search('\r');
    next_lf_ = Search('\n');
  }

  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    if (next_cr_ < pos_) next_cr_ = Search('\r');
    if (next_lf_ < pos_) next_lf_ = Search('\n');
    const std::size_t end = std::min(next_cr_, next_lf_);
    line = text_.substr(pos_, end - pos_);
    if (const void* nul = std::memchr(line.data(), '\0', line.size()))
      line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
    pos_ = end;
    if (pos_ < text_.size()) {
      if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return true;
  }

 private:
  // The position of the next `c` at or after pos_, or the text's size when there is none.
  std::size_t Search(char c) const {
    const void* found = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                 : text_.size();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_cr_ = 0;
  std::size_t next_lf_ = 0;
};

// The section name of a header line, or nullopt when the line is not a header.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  if (close != std::string_view::npos) line = line.substr(0, close);
  return TrimBlanks(line);
}

std::string CleanValue(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxIniValueLength) value = value.substr(0, kMaxIniValueLength);
  return std::string(value);
}

}  // namespace

IniFile::IniFile(std::string bytes) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (std::string_view(bytes).starts_with(kUtf8Mark))
    bytes_ = Utf8ToAnsi(std::string_view(bytes).substr(kUtf8Mark.size()));
  else if (IsMultiByteUtf8(bytes))
    bytes_ = Utf8ToAnsi(bytes);
  else
    bytes_ = std::move(bytes);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  LineReader reader(bytes_);
  std::string_view line;
  bool in_section = false;
  while (reader.Next(line)) {
    if (const auto name = SectionName(line)) {
      // Only the first occurrence of the section counts: leaving it ends the search.
      if (in_section) return std::nullopt;
      in_section = SameTextIgnoreCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (SameTextIgnoreCase(TrimBlanks(line.substr(0, equals)), key))
      return CleanValue(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = Find(section, key);
  return value ? std::move(*value) : std::string(default_value);
}

}  // namespace zel
