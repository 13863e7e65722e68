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
//   - a password kept in Admin.ini when the credentials file is where it belongs, an address
//     without "@";
//   - then, for the file as a whole: a key the program needs left empty or absent (the keys
//     table's `Need`: BANCO, TABELAESTOQUE, [GERENCIA] SERVIDOR and TABELA always, EMAIL1 and
//     CONTATO1 when ENVIAEMAIL is S), pointed at its line, or its section's when absent; no mail
//     server, or one with an example name (RFC 2606), while ENVIAEMAIL is S;
//   - a file in UTF-16 is one problem on its own (line 0): the program cannot read it.
// Comment lines begin with ";" or "#". The line problems come in line order, the file's after
// them; texts are Windows-1252, naming the key and quoting the value (control characters shown
// as "?", long values cut). At most `max_problems` are kept, whatever the input; `More` counts the
// rest, so memory stays bounded by the file itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct IniProblem {
  std::size_t Line = 0;  // 1-based; 0 for the file as a whole
  std::string Text;      // Windows-1252
};

struct AdminIniCheck {
  std::vector<IniProblem> Problems;
  std::size_t More = 0;  // problems found past the limit, not kept
};

inline constexpr std::size_t kMaxReportedIniProblems = 50;

// Said in place of a settings line that is not quoted, as a source literal (UTF-8: it goes through
// Ansi() with the rest of its message): a line the program cannot read whole may well hold a
// password.
inline constexpr std::string_view kIniLineNotShown =
    "o texto não é mostrado: pode conter uma senha";

AdminIniCheck CheckAdminIni(std::string_view bytes,
                            std::size_t max_problems = kMaxReportedIniProblems);

// The credentials file (config/design_credentials.h): UTF-16, unknown sections and keys (with the
// known key it most looks like: USUARO, seria USUARIO), lines outside a section; and, when the
// build carries no credentials (`built_in` false), every database login (USUARIO of [LOCAL],
// [LOJA], [GERENCIA], [QUORVAN]) left empty or absent. Same form and bound as above.
AdminIniCheck CheckCredentialsIni(std::string_view bytes, bool built_in,
                                  std::size_t max_problems = kMaxReportedIniProblems);

// What is wrong with who may open the credentials file, from its mode bits and owner: readable or
// more by others, writable by the group, owned by a user other than root and `current_user`. Each
// text says what to run (`group`: the operators' group).
std::vector<std::string> CredentialsAccessProblems(unsigned mode, unsigned owner,
                                                   unsigned current_user, std::string_view group);

}  // namespace zel
