// The credentials file: its values and where they are said to come from, the cases where reading
// it must stop the program (naming the file), and the settings directory under an /etc-like root.
#include "config/design_credentials.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/admin_ini_check.h"
#include "config/admin_settings.h"
#include "config/settings_location.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class DesignCredentialsTest : public testing::Test {
 protected:
  DesignCredentialsTest() {
    std::string pattern = (fs::temp_directory_path() / "zel-credentials-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~DesignCredentialsTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Write(const std::string& bytes) {
    const fs::path path = dir_ / "credenciais.ini";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The message of the error reading `path` raises, or "" when it raises none.
  static std::string ErrorOf(const std::string& path, bool required) {
    try {
      ReadDesignCredentials(path, required);
    } catch (const Exception& e) {
      return e.what();
    }
    return {};
  }

  fs::path dir_;
};

TEST_F(DesignCredentialsTest, ValuesAndTheirSources) {
  // Windows-1252 as Admin.ini; an empty value counts as absent (the build's value stays).
  const std::string path = Write(
      "[local]\r\nusuario=loja\r\nSENHA=S\xE9gredo 1\r\n[LOJA]\r\nUSUARIO=\r\n"
      "[EMAIL]\r\nCONTA=fin=loja.example\r\nSENHA=\"  m#il  \"\r\n");
  const DesignCredentials credentials = ReadDesignCredentials(path, true);
  EXPECT_TRUE(credentials.Found());
  EXPECT_EQ(credentials.Value("LOCAL", "USUARIO"), "loja");
  EXPECT_EQ(credentials.Value("LOCAL", "SENHA"), "S\xE9gredo 1");
  EXPECT_EQ(credentials.Value("LOJA", "USUARIO"), std::nullopt);
  EXPECT_EQ(credentials.Value("GERENCIA", "SENHA"), std::nullopt);
  EXPECT_EQ(credentials.SourceOf("LOCAL", "SENHA"), path + " [LOCAL] SENHA");

  AdminSettings settings = ParseAdminSettings("[GERAL]\r\nSMTPCONTA=from-admin-ini\r\n");
  ApplyMailCredentials(credentials, settings);
  EXPECT_EQ(settings.SmtpAccount, "fin=loja.example");
  EXPECT_EQ(settings.SmtpPassword, "  m#il  ");
  EXPECT_EQ(settings.SmtpAccountSource, path + " [EMAIL] CONTA");
  EXPECT_EQ(settings.SmtpPasswordSource, path + " [EMAIL] SENHA");
}

TEST_F(DesignCredentialsTest, WithoutTheFileTheOtherSourcesStay) {
  AdminSettings settings = ParseAdminSettings("[GERAL]\r\nSMTPCONTA=from-admin-ini\r\n");
  const std::string built_in_password = settings.SmtpPassword;
  const DesignCredentials credentials = ReadDesignCredentials((dir_ / "none.ini").string(), false);
  EXPECT_FALSE(credentials.Found());
  EXPECT_EQ(credentials.Value("LOCAL", "USUARIO"), std::nullopt);
  ApplyMailCredentials(credentials, settings);
  EXPECT_EQ(settings.SmtpAccount, "from-admin-ini");
  EXPECT_EQ(settings.SmtpAccountSource, "Admin.ini [GERAL] SMTPCONTA");
  EXPECT_EQ(settings.SmtpPassword, built_in_password);
  EXPECT_EQ(settings.SmtpPasswordSource, kBuiltInSource);
}

TEST_F(DesignCredentialsTest, FailuresNameTheFile) {
  const std::string missing = (dir_ / "credenciais.ini").string();
  // Missing: an error only where the build carries no credentials (the package).
  EXPECT_EQ(ErrorOf(missing, false), "");
  const std::string required = ErrorOf(missing, true);
  EXPECT_NE(required.find(missing), std::string::npos) << required;
  EXPECT_NE(required.find("n\xE3o existe"), std::string::npos) << required;  // Windows-1252
  // Something that is there but cannot be read as a file is an error in every build.
  fs::create_directory(missing);
  for (bool req : {false, true}) {
    const std::string error = ErrorOf(missing, req);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("arquivo comum"), std::string::npos) << error;
  }
}

// A file saved as UTF-16 would give no value at all: reading it stops with what it is and what to
// do, as an unreadable file does.
TEST_F(DesignCredentialsTest, AUtf16FileIsRefusedAndNamed) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[LOCAL]\r\nUSUARIO=caixa\r\n")) utf16 += std::string{c, '\0'};
  const std::string path = Write(utf16);
  const std::string error = ErrorOf(path, false);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("UTF-16"), std::string::npos) << error;
}

// The check of the credentials file: names it does not know, logins left empty when the build has
// none of its own (not when it has), and who may open the file.
TEST(CredentialsCheck, UnknownNamesEmptyLoginsAndAccess) {
  const std::string file =
      "; comentário\n[LOCAL]\nUSUARO=caixa\nSENHA=s\n[LOJA]\nUSUARIO=\n[GERENCIA]\n"
      "USUARIO=g\n[QUORVAN]\nUSUARIO=q\n[ESTOQUE]\n[XPTO]\nA=1\n";
  const auto texts = [](const AdminIniCheck& check) {
    std::vector<std::string> lines;
    for (const IniProblem& p : check.Problems)
      lines.push_back(std::to_string(p.Line) + ": " + AnsiToUtf8(p.Text));
    return lines;
  };
  const std::vector<std::string> common = {
      "3: chave 'USUARO' desconhecida em [LOCAL]: o programa a ignora (seria USUARIO?)",
      "12: seção '[XPTO]' desconhecida: o programa não a lê (as seções são LOCAL, LOJA, GERENCIA, "
      "QUORVAN, ESTOQUE, EMAIL)"};
  EXPECT_EQ(texts(CheckCredentialsIni(file, true)), common);
  std::vector<std::string> without = common;
  without.push_back(
      "2: USUARIO de [LOCAL] vazio: o programa entra nesse banco sem usuário e o servidor recusa; "
      "escreva o usuário do banco");
  without.push_back(
      "6: USUARIO de [LOJA] vazio: o programa entra nesse banco sem usuário e o servidor recusa; "
      "escreva o usuário do banco");
  EXPECT_EQ(texts(CheckCredentialsIni(file, false)), without);
  EXPECT_EQ(CheckCredentialsIni(file, false, 1).More, 3u);

  EXPECT_TRUE(CredentialsAccessProblems(0100640, 0, 1000, "zel-operadores").empty());
  EXPECT_TRUE(CredentialsAccessProblems(0100600, 1000, 1000, "zel-operadores").empty());
  const auto problems = CredentialsAccessProblems(0100664, 1001, 1000, "zel-operadores");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(AnsiToUtf8(problems[0]),
            "qualquer usuário da máquina pode abrir o arquivo das senhas (modo 0664); corrija "
            "com: chown root:zel-operadores ARQUIVO && chmod 0640 ARQUIVO");
  EXPECT_EQ(AnsiToUtf8(problems[1]).rfind("o arquivo pertence ao usuário 1001, que pode trocar", 0),
            0u);
  EXPECT_EQ(AnsiToUtf8(CredentialsAccessProblems(0100660, 0, 0, "g")[0])
                .rfind("o grupo pode alterar as senhas (modo 0660)", 0),
            0u);
}

TEST_F(DesignCredentialsTest, CredentialsLieBesideAdminIni) {
  EXPECT_EQ(CredentialsPathBeside("/etc/zel/Admin.ini"), "/etc/zel/credenciais.ini");
  EXPECT_EQ(CredentialsPathBeside("Admin.ini"), "credenciais.ini");
}

TEST_F(DesignCredentialsTest, ConfigRootMovesTheSettingsDirectory) {
  ASSERT_EQ(setenv("ZEL_CONFIG_ROOT", (dir_.string() + "/").c_str(), 1), 0);
  const std::string directory = SettingsDirectory();
  const std::string admin_ini = AdminIniPath();
  unsetenv("ZEL_CONFIG_ROOT");
  EXPECT_EQ(directory.rfind(dir_.string() + "/", 0), 0u) << directory;
  EXPECT_EQ(directory.find("//"), std::string::npos) << directory;
  EXPECT_TRUE(directory.ends_with("/zel/")) << directory;
  EXPECT_EQ(admin_ini, directory + "Admin.ini");
  // Without it, a test program (not installed) reads beside itself.
  EXPECT_FALSE(RunningInstalled());
  EXPECT_EQ(SettingsDirectory(), fs::canonical("/proc/self/exe").parent_path().string() + "/");
}

}  // namespace
}  // namespace zel
