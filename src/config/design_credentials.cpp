/*
 * Locates, reads and queries the credentials file and applies its mail account to the settings.
 * ReadDesignCredentials loads the bytes once. It throws when a file that exists cannot be read or
 * is UTF-16 text, and when a required file is missing; the messages are Windows-1252.
 * DesignCredentials wraps the parsed IniFile and answers Value, Present and SourceOf from it. The
 * build must define both macros: the operators' group appears in advice texts, and the built-in
 * flag decides whether a missing file is an error.
 */
#include "config/design_credentials.h"

#include <cerrno>
#include <utility>

#include "config/admin_settings.h"
#include "config/settings_file.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"

#ifndef ZEL_BUILTIN_CREDENTIALS
#error "ZEL_BUILTIN_CREDENTIALS must be set by the build"
#endif
#ifndef ZEL_OPERATORS_GROUP
#error "ZEL_OPERATORS_GROUP must be set by the build"
#endif

namespace zel {

namespace {

// What went wrong, in the operator's words; a file the operator may not read names the group.
std::string Reason(int error) {
  // Permission errors add advice to join the group; logging in again is needed for new group
  // membership to take effect.
  if (error == EACCES || error == EPERM)
    return SettingsFileFailure(error) +
           Ansi(": o usuário precisa pertencer ao grupo " + std::string(ZEL_OPERATORS_GROUP) +
                " (adduser USUARIO " + ZEL_OPERATORS_GROUP + ", depois entrar de novo)");
  return SettingsFileFailure(error);
}

}  // namespace

// Appends what the program lacks without the file to the reason and its advice.
std::string CredentialsFileFailure(int error) {
  return Reason(error) + Ansi(
                             ". Sem ele o programa não tem os usuários e senhas dos bancos de "
                             "dados e do e-mail.");
}

namespace {

// Login marks only the four database USUARIO keys checked when the build has no credentials;
// [ESTOQUE] USUARIO is listed but not marked.
const CredentialsKey kCredentialsKeys[] = {
    {"LOCAL", "USUARIO", true},
    {"LOCAL", "SENHA"},
    {"LOJA", "USUARIO", true},
    {"LOJA", "SENHA"},
    {"GERENCIA", "USUARIO", true},
    {"GERENCIA", "SENHA"},
    {"QUORVAN", "USUARIO", true},
    {"QUORVAN", "SENHA"},
    {"ESTOQUE", "USUARIO"},
    {"ESTOQUE", "SENHA"},
    {"EMAIL", "CONTA"},
    {"EMAIL", "SENHA"},
};

}  // namespace

std::span<const CredentialsKey> CredentialsKeys() { return kCredentialsKeys; }

const CredentialsKey* FindCredentialsKey(std::string_view section, std::string_view key) {
  for (const CredentialsKey& k : kCredentialsKeys)
    if (SameTextIgnoreCase(k.Section, section) && SameTextIgnoreCase(k.Key, key)) return &k;
  return nullptr;
}

std::string_view OperatorsGroup() { return ZEL_OPERATORS_GROUP; }

// The macro must expand to an integer expression; zero means no built-in credentials.
bool BuiltInCredentials() { return ZEL_BUILTIN_CREDENTIALS != 0; }

// Keeps everything up to and including the last '/': "/etc/zel/Admin.ini" gives
// "/etc/zel/credenciais.ini". A path without '/' gives the bare file name.
std::string CredentialsPathBeside(const std::string& ini_path) {
  const size_t slash = ini_path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string() : ini_path.substr(0, slash + 1);
  return directory + std::string(kCredentialsFileName);
}

DesignCredentials::DesignCredentials(std::string path, bool found, std::string bytes)
    : path_(std::move(path)), found_(found), file_(std::move(bytes)) {}

std::optional<std::string> DesignCredentials::Value(std::string_view section,
                                                    std::string_view key) const {
  // A file not found answers nullopt for every key, so the build's values stay.
  if (!found_) return std::nullopt;
  std::optional<std::string> value = file_.Find(section, key);
  // An empty value counts as absent, so "SENHA=" keeps the built-in password instead of blanking
  // it.
  if (value && value->empty()) return std::nullopt;
  return value;
}

bool DesignCredentials::Present(std::string_view section, std::string_view key) const {
  // Unlike Value, a key line with an empty value counts as present.
  return found_ && file_.Find(section, key).has_value();
}

std::string DesignCredentials::SourceOf(std::string_view section, std::string_view key) const {
  return path_ + " [" + std::string(section) + "] " + std::string(key);
}

DesignCredentials ReadDesignCredentials(const std::string& path, bool required) {
  std::string bytes;
  int error = 0;
  if (ReadSettingsFile(path, bytes, error)) {
    // UTF-16 is refused even when the file is optional, since its values would read as garbage.
    if (IsUtf16Text(bytes))
      throw Exception(Ansi("Arquivo de credenciais " + path + ": ") + Utf16FileProblem());
    return DesignCredentials(path, true, std::move(bytes));
  }
  // Only ENOENT and ENOTDIR count as missing; any other error, such as EACCES, throws even when
  // the file is not required.
  const bool missing = error == ENOENT || error == ENOTDIR;
  if (missing && !required) return DesignCredentials(path, false, {});
  // The message is the operator's text: Windows-1252 (the path as the file system spells it).
  throw Exception(Ansi("Arquivo de credenciais " + path + ": ") + CredentialsFileFailure(error));
}

void ApplyMailCredentials(const DesignCredentials& credentials, AdminSettings& settings) {
  // Value already skips empty entries, so each override applies only to a non-empty value and
  // overwrites whatever Admin.ini or the build set.
  if (auto account = credentials.Value("EMAIL", "CONTA")) {
    settings.SmtpAccount = std::move(*account);
    settings.SmtpAccountSource = credentials.SourceOf("EMAIL", "CONTA");
  }
  if (auto password = credentials.Value("EMAIL", "SENHA")) {
    settings.SmtpPassword = std::move(*password);
    settings.SmtpPasswordSource = credentials.SourceOf("EMAIL", "SENHA");
  }
}

}  // namespace zel
