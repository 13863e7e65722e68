/*
 * Stores profile text converted once by IniTextOf and answers each lookup with a fresh line scan.
 * Find tracks whether the scan is inside the first occurrence of the wanted section and returns
 * the first matching key line. ReadString adds the caller's default. The text is wiped when the
 * object goes.
 */
#include "config/ini_file.h"

#include "platform/wipe_text.h"

#include "config/ini_lines.h"
#include "platform/ascii_case.h"

namespace zel {

IniFile::IniFile(std::string bytes) : bytes_(IniTextOf(std::move(bytes))) {}

IniFile::~IniFile() { WipeText(bytes_); }

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  IniLineReader reader(bytes_);
  std::string_view line;
  bool in_section = false;
  while (reader.Next(line)) {
    if (const auto name = IniSectionName(line)) {
      // Only the first occurrence of the section counts: leaving it ends the search.
      if (in_section) return std::nullopt;
      in_section = SameTextIgnoreCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    const std::size_t equals = line.find('=');
    // Lines without '=' inside the section are ignored.
    if (equals == std::string_view::npos) continue;
    if (SameTextIgnoreCase(TrimBlanks(line.substr(0, equals)), key))
      return IniCleanValue(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = Find(section, key);
  // A present but empty key gives "", not the default.
  return value ? std::move(*value) : std::string(default_value);
}

}  // namespace zel
