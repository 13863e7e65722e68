// The pieces of a profile (INI) text that both its reader (config/ini_file.h) and the settings
// check (config/admin_ini_check.h) walk: the lines, the section headers, the cleaned values and
// the text encoding the whole file is read in. The rules are those listed in config/ini_file.h.
// Pure functions over the bytes; nothing here allocates beyond the value it returns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

// Walks a text line by line. Each line is returned without its line end (CR LF, LF or a lone CR)
// and cut at its first NUL byte; `Number()` is the 1-based number of the line last returned.
class IniLineReader {
 public:
  explicit IniLineReader(std::string_view text);
  bool Next(std::string_view& line);
  std::size_t Number() const { return number_; }

 private:
  // The position of the next `c` at or after pos_, or the text's size when there is none.
  std::size_t Search(char c) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  // The next CR and the next LF are searched for once each and remembered, so that a file with
  // only one kind of line end is not searched to its end for the other kind on every line.
  std::size_t next_cr_ = 0;
  std::size_t next_lf_ = 0;
  std::size_t number_ = 0;
};

// The section name of a header line, or nullopt when the line is not a header.
std::optional<std::string_view> IniSectionName(std::string_view line);

// A value as a lookup returns it: blanks around it dropped, one matching pair of enclosing quotes
// removed, cut to kMaxIniValueLength characters.
std::string IniCleanValue(std::string_view value);

// How the bytes of a whole file are read: as Windows-1252, or as UTF-8 (marked by a byte-order
// mark, or well-formed UTF-8 holding multi-byte sequences) converted to Windows-1252.
enum class IniEncoding { Windows1252, Utf8WithMark, Utf8 };
IniEncoding IniEncodingOf(std::string_view bytes);

// The file's text in Windows-1252, as its lookups see it (the byte-order mark removed).
std::string IniTextOf(std::string bytes);

}  // namespace zel
