// The data module's connections take the credentials file's users and passwords where it names
// them and keep the design's elsewhere.
#include "data/connection_credentials.h"

#include <gtest/gtest.h>

#include "data/data_module.h"

namespace zel {
namespace {

TEST(ConnectionCredentials, FileValuesOverTheDesign) {
  const DesignCredentials credentials(
      "/etc/zel/credenciais.ini", true,
      "[LOCAL]\nUSUARIO=caixa\nSENHA=um\n[GERENCIA]\nSENHA=dois\n[ESTOQUE]\nUSUARIO=estoque\n"
      "[QUORVAN]\nUSUARIO=\n");
  TDM dm;
  ApplyCredentials(dm, credentials);
  EXPECT_EQ(dm.MyConnection1.Username(), "caixa");
  EXPECT_EQ(dm.MyConnection1.Password(), "um");
  EXPECT_EQ(dm.MyLoja.Username(), MyLojaDesign().Username);
  EXPECT_EQ(dm.MyLoja.Password(), MyLojaDesign().Password);
  EXPECT_EQ(dm.MyGerenciamento.Username(), MyGerenciamentoDesign().Username);
  EXPECT_EQ(dm.MyGerenciamento.Password(), "dois");
  EXPECT_EQ(dm.MyQuorvan.Username(), MyQuorvanDesign().Username);  // empty value: the design's
  EXPECT_EQ(dm.MyEstoque.Username(), "estoque");

  const ConnectionLogin login = LoginOf(MyGerenciamentoDesign(), credentials);
  EXPECT_EQ(login.UserSource, "built-in");
  EXPECT_EQ(login.PasswordSource, "/etc/zel/credenciais.ini [GERENCIA] SENHA");
  EXPECT_EQ(login.UserOrigin, LoginOrigin::BuiltIn);
}

// A build without credentials (the package) has none to fall back on: an empty or absent value is
// reported as no value, never as the build's.
TEST(ConnectionCredentials, NoBuiltInValueIsReportedAsNone) {
  ConnectionDesign bare = MyQuorvanDesign();
  bare.Username.clear();
  bare.Password.clear();
  const DesignCredentials empty_user("/etc/zel/credenciais.ini", true,
                                     "[QUORVAN]\nUSUARIO=\nSENHA=s\n");
  ConnectionLogin login = LoginOf(bare, empty_user);
  EXPECT_EQ(login.User, "");
  EXPECT_EQ(login.UserOrigin, LoginOrigin::None);
  EXPECT_EQ(login.UserSource,
            "none (/etc/zel/credenciais.ini [QUORVAN] USUARIO empty, none built in)");
  EXPECT_EQ(login.PasswordSource, "/etc/zel/credenciais.ini [QUORVAN] SENHA");

  login = LoginOf(bare, DesignCredentials("/etc/zel/credenciais.ini", true, "[LOCAL]\n"));
  EXPECT_EQ(login.UserSource,
            "none (/etc/zel/credenciais.ini [QUORVAN] USUARIO absent, none built in)");
  login = LoginOf(bare, DesignCredentials("/etc/zel/credenciais.ini", false, ""));
  EXPECT_EQ(login.UserSource, "none (no /etc/zel/credenciais.ini, none built in)");
}

}  // namespace
}  // namespace zel
