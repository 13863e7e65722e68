// The settings check: what in an Admin.ini text the program would read other than a technician
// probably meant. It never changes how the file is read (config/admin_settings.h); it only points
// at the lines, against the key table of config/admin_ini_keys.h:
//   - a line in UTF-8 inside a file read as Windows-1252, or bytes that are not UTF-8 in a file
//     marked as UTF-8;
//   - an unknown section, a section or key given twice (only the first counts), a key line outside
//     any section, a line that is neither a section, a key line nor a comment, an unknown key (with
//     the known key it most looks like, or the section it belongs to);
//   - a value that is not a number where one is read, a port outside 1-65535, a flag or choice the
//     program reads as off or as nothing, a value cut at its length limit;
//   - a password kept in Admin.ini when the credentials file is where it belongs.
// Comment lines begin with ";" or "#". The problems come in line order; texts are Windows-1252,
// naming the key and quoting the value (control characters shown as "?", long values cut).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct IniProblem {
  std::size_t Line = 0;  // 1-based
  std::string Text;      // Windows-1252
};

std::vector<IniProblem> CheckAdminIni(std::string_view bytes);

}  // namespace zel
