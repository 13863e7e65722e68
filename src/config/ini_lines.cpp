/*
 * Turns a profile file's bytes into Windows-1252 text, then splits that text into lines and
 * extracts section names and cleaned values from single lines. IniTextOf picks the encoding with
 * IniEncodingOf and converts UTF-8 input. The other functions work on text already in that form.
 * IniLineReader keeps its position and the next CR and LF between calls, so lines come out one at
 * a time in order.
 */
#include "config/ini_lines.h"

#include <algorithm>
#include <cstring>

#include "config/ini_file.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/wipe_text.h"

namespace zel {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

IniLineReader::IniLineReader(std::string_view text) : text_(text) {
  // Both searches start at pos_, which is still 0, so they find the first CR and the first LF of
  // the whole text.
  next_cr_ = Search('\r');
  next_lf_ = Search('\n');
}

bool IniLineReader::Next(std::string_view& line) {
  // A text that ends with a line end yields no empty last line, and an empty text yields no line
  // at all.
  if (pos_ >= text_.size()) return false;
  // A cached position below pos_ was consumed by an earlier line, and only then is it searched
  // again. Each kind of line end is therefore scanned across the text once, not once per line.
  if (next_cr_ < pos_) next_cr_ = Search('\r');
  if (next_lf_ < pos_) next_lf_ = Search('\n');
  // The nearer of the two ends the line. When neither is left, both equal the size and the line
  // runs to the end of the text.
  const std::size_t end = std::min(next_cr_, next_lf_);
  line = text_.substr(pos_, end - pos_);
  if (const void* nul = std::memchr(line.data(), '\0', line.size()))
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
  pos_ = end;
  if (pos_ < text_.size()) {
    // A CR directly followed by LF is skipped as one line end: in "a\r\nb" the first line ends at
    // 1 and pos_ moves to 3, so "b" comes next rather than an empty line.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  ++number_;
  return true;
}

std::size_t IniLineReader::Search(char c) const {
  const void* found = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
               : text_.size();
}

std::optional<std::string_view> IniSectionName(std::string_view line) {
  line = TrimBlanks(line);
  // A blank line, or one not starting with "[" after trimming, is not a header. "[]" is a header
  // with an empty name.
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  // "[ Loja ] ; x" gives "Loja". Without a "]" the rest of the line becomes the name, so "[ Loja"
  // gives "Loja".
  if (close != std::string_view::npos) line = line.substr(0, close);
  return TrimBlanks(line);
}

std::string IniCleanValue(std::string_view value) {
  value = TrimBlanks(value);
  // Only one pair of the same quote character is removed, and a single quote character stays:
  // "'a'" gives a, while "\"a'" is kept whole.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // The cut comes after unquoting, so the removed quotes do not count toward kMaxIniValueLength.
  if (value.size() > kMaxIniValueLength) value = value.substr(0, kMaxIniValueLength);
  return std::string(value);
}

IniEncoding IniEncodingOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return IniEncoding::Utf8WithMark;
  return IsMultiByteUtf8(bytes) ? IniEncoding::Utf8 : IniEncoding::Windows1252;
}

std::string IniTextOf(std::string bytes) {
  const IniEncoding encoding = IniEncodingOf(bytes);
  // Bytes read as Windows-1252 already are the text and are returned unchanged.
  if (encoding == IniEncoding::Windows1252) return bytes;
  std::string text =
      Utf8ToAnsi(std::string_view(bytes).substr(encoding == IniEncoding::Utf8WithMark ? 3 : 0));
  // The file's own bytes may hold passwords (the credentials file).
  WipeText(bytes);
  return text;
}

}  // namespace zel
