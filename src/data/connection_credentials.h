// The user and password each of the data module's connections logs in with: the credentials file's
// (config/design_credentials.h) where it names them, the design's (data/design.h) otherwise, and
// where each came from, for the support tool.
#pragma once

#include <string>

#include "config/design_credentials.h"
#include "data/design.h"
#include "platform/wipe_text.h"

namespace zel {

class TDM;

struct ConnectionLogin {
  std::string User;
  std::string Password;
  std::string UserSource;      // "<file> [SECTION] USUARIO" or "built-in"
  std::string PasswordSource;  // likewise with SENHA

  ~ConnectionLogin() { WipeText(Password); }
};

// The credentials file's section of a connection: its Admin.ini section, "ESTOQUE" for MyEstoque.
std::string CredentialsSectionOf(const ConnectionDesign& design);

ConnectionLogin LoginOf(const ConnectionDesign& design, const DesignCredentials& credentials);

// Sets the user and password of the five connections (before the creation handler opens them).
void ApplyCredentials(TDM& dm, const DesignCredentials& credentials);

}  // namespace zel
