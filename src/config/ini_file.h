// Reading of profile (INI) files: `[section]` headers and `key=value` lines in single-byte text.
//
// The rules are those of the store's profile files:
//   - lines end with CR LF, LF or a lone CR; the last line needs no line end;
//   - a line whose first non-blank character is "[" is a section header; the name runs to the first
//     "]" (or to the end of the line when there is none), blanks around it dropped;
//   - any other line with an "=" is a key line: the key is the text before the first "=", the value
//     the text after it, blanks (space, tab) around both dropped; lines without "=" and key lines
//     before the first section are ignored;
//   - section and key names compare case-insensitively (ASCII letters);
//   - a value enclosed in one matching pair of single or double quotes loses that pair;
//   - a value is at most `kMaxIniValueLength` (2047) characters; longer values are cut;
//   - when a section name repeats, only its first occurrence is read; when a key repeats within it,
//     the first one wins;
//   - a NUL byte ends the text of its line: the rest of that line up to the line end is ignored
//   (the
//     value a consumer of C strings would see anyway); the next line is read normally;
//   - the text is Windows-1252; a file that starts with a UTF-8 byte-order mark, or that is
//     well-formed UTF-8 holding multi-byte sequences (as editors on Linux save it), is read as
//     UTF-8 and converted to Windows-1252 (characters the code page lacks become '?').
// Any byte sequence is accepted: reading never fails and each lookup is one pass over the text,
// linear in its size, with no memory beyond the value it returns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

inline constexpr std::size_t kMaxIniValueLength = 2047;

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string bytes);
  // The text may hold passwords (the credentials file): it is wiped with the object.
  ~IniFile();
  IniFile(const IniFile&) = default;
  IniFile& operator=(const IniFile&) = default;
  IniFile(IniFile&&) = default;
  IniFile& operator=(IniFile&&) = default;

  // The value of `key` in `section`; nullopt when the section or key is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // The value, or `default_value` when the key is absent. A key present with an empty value gives
  // the empty text.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;

 private:
  std::string bytes_;
};

}  // namespace zel
