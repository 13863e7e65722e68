#include "data/connection_credentials.h"

#include "config/admin_settings.h"
#include "data/data_module.h"

namespace zel {

std::string CredentialsSectionOf(const ConnectionDesign& design) {
  return *design.Section != '\0' ? std::string(design.Section) : std::string("ESTOQUE");
}

ConnectionLogin LoginOf(const ConnectionDesign& design, const DesignCredentials& credentials) {
  const std::string section = CredentialsSectionOf(design);
  ConnectionLogin login{design.Username, design.Password, std::string(kBuiltInSource),
                        std::string(kBuiltInSource)};
  if (auto user = credentials.Value(section, "USUARIO")) {
    login.User = std::move(*user);
    login.UserSource = credentials.SourceOf(section, "USUARIO");
  }
  if (auto password = credentials.Value(section, "SENHA")) {
    login.Password = std::move(*password);
    login.PasswordSource = credentials.SourceOf(section, "SENHA");
  }
  return login;
}

void ApplyCredentials(TDM& dm, const DesignCredentials& credentials) {
  const std::pair<TMyConnection*, const ConnectionDesign*> connections[] = {
      {&dm.MyConnection1, &MyConnection1Design()},
      {&dm.MyLoja, &MyLojaDesign()},
      {&dm.MyGerenciamento, &MyGerenciamentoDesign()},
      {&dm.MyQuorvan, &MyQuorvanDesign()},
      {&dm.MyEstoque, &MyEstoqueDesign()},
  };
  for (const auto& [connection, design] : connections) {
    const ConnectionLogin login = LoginOf(*design, credentials);
    connection->SetUsername(login.User);
    connection->SetPassword(login.Password);
    dm.SetUserSource(*connection, login.UserSource);
  }
}

}  // namespace zel
