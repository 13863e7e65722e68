// The user and password each of the data module's connections logs in with: the credentials file's
// (config/design_credentials.h) where it names them, the design's (data/design.h) otherwise, and
// where each came from, for the support tool.
#pragma once

#include <string>

#include "config/design_credentials.h"
#include "data/connection_failure.h"
#include "data/design.h"
#include "platform/wipe_text.h"

namespace zel {

class TDM;

// Where a value came from, as `zelcheck settings` and the run log name it: "<file> [SECTION]
// USUARIO" when the file gives it; "built-in" when the file does not and the build carries one;
// otherwise "none (<file> [SECTION] USUARIO empty, none built in)" (or "... absent", or "no
// <file>"), since a value nobody gave is not the build's.
struct ConnectionLogin {
  std::string User;
  std::string Password;
  std::string UserSource;
  std::string PasswordSource;
  LoginOrigin UserOrigin = LoginOrigin::BuiltIn;

  ~ConnectionLogin() { WipeText(Password); }
};

// The credentials file's section of a connection: its Admin.ini section, "ESTOQUE" for MyEstoque.
std::string CredentialsSectionOf(const ConnectionDesign& design);

ConnectionLogin LoginOf(const ConnectionDesign& design, const DesignCredentials& credentials);

// Sets the user and password of the five connections and where the user came from (before the
// creation handler opens them).
void ApplyCredentials(TDM& dm, const DesignCredentials& credentials);

}  // namespace zel
