// The design users and passwords of the program's five database connections and the vendor's mail
// account, read at start from the credentials file "credenciais.ini" beside Admin.ini
// (/etc/zel/credenciais.ini for the installed program, owned by root and the store operators'
// group, mode 0640: the operators' programs read it, nobody else).
//
// The file has the rules of Admin.ini (config/ini_file.h: Windows-1252 or UTF-8, case-insensitive
// names). One section per connection, named after its Admin.ini section, with USUARIO and SENHA:
//   [LOCAL] MyConnection1   [LOJA] MyLoja   [GERENCIA] MyGerenciamento   [QUORVAN] MyQuorvan
//   [ESTOQUE] MyEstoque (never opened; listed for completeness)
// and [EMAIL] with CONTA and SENHA, the SMTP account of the closing notification.
// A key that is absent or empty keeps the value the build supplies.
//
// Built-in values: a development build (CMake option ZEL_BUILTIN_CREDENTIALS, on by default)
// carries the design values and reads the file only when it is there. A build without them (the
// Debian package) needs the file. Reading raises zel::Exception, naming the file and what to do,
// when the file is required and missing, or whenever it exists and cannot be read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/ini_file.h"

namespace zel {

struct AdminSettings;

inline constexpr std::string_view kCredentialsFileName = "credenciais.ini";

// The sections and keys the file may hold, in file order; `Login` marks a database login name.
struct CredentialsKey {
  std::string_view Section;
  std::string_view Key;
  bool Login = false;
};
std::span<const CredentialsKey> CredentialsKeys();
// The key of that section and name (ASCII case ignored), or null.
const CredentialsKey* FindCredentialsKey(std::string_view section, std::string_view key);

// The operators' group that may read the installed file.
std::string_view OperatorsGroup();

// Whether this build carries the design credentials (development builds).
bool BuiltInCredentials();

// The credentials file beside the Admin.ini at `ini_path`.
std::string CredentialsPathBeside(const std::string& ini_path);

class DesignCredentials {
 public:
  DesignCredentials() = default;
  DesignCredentials(std::string path, bool found, std::string bytes);

  const std::string& Path() const { return path_; }
  bool Found() const { return found_; }

  // The value of `key` in `section`; nullopt when the file is missing, or the key absent or empty.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Whether the file has that key line, empty or not.
  bool Present(std::string_view section, std::string_view key) const;
  // How a value of the file is named to a technician: "<path> [SECTION] KEY".
  std::string SourceOf(std::string_view section, std::string_view key) const;

 private:
  std::string path_;
  bool found_ = false;
  IniFile file_;
};

// Why the program cannot start with the file that failed to read with errno `error` (Windows-1252,
// without the path): what went wrong, what to do, and what the program lacks without it.
std::string CredentialsFileFailure(int error);

// Reads the file at `path`. It raises when the file exists and cannot be read, and when it is
// missing and `required` (by default: when the build carries no credentials).
DesignCredentials ReadDesignCredentials(const std::string& path, bool required);
inline DesignCredentials ReadDesignCredentials(const std::string& path) {
  return ReadDesignCredentials(path, !BuiltInCredentials());
}

// Puts the file's [EMAIL] CONTA and SENHA, when present, into the settings' mail account.
void ApplyMailCredentials(const DesignCredentials& credentials, AdminSettings& settings);

}  // namespace zel
