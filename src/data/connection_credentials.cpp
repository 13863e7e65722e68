/*
 * Works out each data-module connection's login. The credentials file's value is used when the
 * file has one, otherwise the design's built-in value, and a source text records which applied.
 * ApplyCredentials runs LoginOf for every design and writes the user, the password and the user's
 * source into the TDM.
 */
#include "data/connection_credentials.h"

#include "config/admin_settings.h"
#include "data/data_module.h"

namespace zel {

std::string CredentialsSectionOf(const ConnectionDesign& design) {
  // A design with an empty Section is looked up under "ESTOQUE" in the credentials file.
  return *design.Section != '\0' ? std::string(design.Section) : std::string("ESTOQUE");
}

namespace {

// One value of the file or the build, and where it came from.
std::string Take(const DesignCredentials& credentials, const std::string& section,
                 std::string_view key, const std::string& built_in, std::string& value,
                 LoginOrigin* origin = nullptr) {
  // A value the file gives wins even over a non-empty built-in one, and its source text comes from
  // the file.
  if (auto given = credentials.Value(section, key)) {
    value = std::move(*given);
    if (origin) *origin = LoginOrigin::File;
    return credentials.SourceOf(section, key);
  }
  value = built_in;
  if (!built_in.empty()) {
    if (origin) *origin = LoginOrigin::BuiltIn;
    return std::string(kBuiltInSource);
  }
  if (origin) *origin = LoginOrigin::None;
  if (!credentials.Found()) return "none (no " + credentials.Path() + ", none built in)";
  const bool present = credentials.Present(section, key);
  return "none (" + credentials.SourceOf(section, key) + (present ? " empty" : " absent") +
         ", none built in)";
}

}  // namespace

ConnectionLogin LoginOf(const ConnectionDesign& design, const DesignCredentials& credentials) {
  const std::string section = CredentialsSectionOf(design);
  ConnectionLogin login;
  login.UserSource =
      Take(credentials, section, "USUARIO", design.Username, login.User, &login.UserOrigin);
  // No origin is passed for the password; only the user's origin is kept, for the access-denied
  // message.
  login.PasswordSource = Take(credentials, section, "SENHA", design.Password, login.Password);
  return login;
}

void ApplyCredentials(TDM& dm, const DesignCredentials& credentials) {
  for (const ConnectionDesign& design : ConnectionDesigns()) {
    TMyConnection& connection = dm.Connection(design);
    const ConnectionLogin login = LoginOf(design, credentials);
    connection.SetUsername(login.User);
    connection.SetPassword(login.Password);
    dm.SetUserSource(connection, login.UserSource, login.UserOrigin);
  }
}

}  // namespace zel
