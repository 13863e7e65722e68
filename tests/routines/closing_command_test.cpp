// zelcheck closing against the test store: the whole start-up and closing from a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store_databases.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// zelcheck closing with both of its streams in one text, as the technician reads them.
ShellRun RunShellJoined(const std::string& command) { return RunShell(command + " 2>&1"); }

class ClosingCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("zel-closing-cmd-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_.Exec(StoreDb::Local, "INSERT INTO configuracao (Nome) VALUES ('Loja Centro')");
    store_.Exec(
        StoreDb::Local,
        "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
        "ativo) VALUES (1, 'Arroz', 10, 7, 3, 'S'), (2, 'Feijao', 8, 5, 4, 'S')");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Command(const std::string& ini, const std::string& args) const {
    return std::string("'") + ZELCHECK_PATH + "' closing --ini '" + ini + "' " + args;
  }

  StoreDatabases store_;
  std::string dir_;
};

TEST_F(ClosingCommandTest, TypedYesRunsTheWholeClosingAndLogsIt) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const ShellRun run = RunShellJoined("printf 's\\n' | " + Command(ini, ""));
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_NE(run.Out.find("[ZEL SISTEMAS, Atenção]  Confirma o Dovazodudo ra Vazazud Neste "
                         "Momento!!!\n(s/n)? "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Numero de Registro Filtrados : 2\n"), std::string::npos);
  EXPECT_NE(run.Out.find("progresso 100% (2/2)\n"), std::string::npos);
  EXPECT_NE(run.Out.find("[Atenção] O Formulario jà pode ser Fechado\n"), std::string::npos);
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"2"});
  std::ifstream log(dir_ + "/zel-closing.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("rows: estoque=2"), std::string::npos) << text.str();
}

TEST_F(ClosingCommandTest, NoCopiesNothingAndAnErrorEndsWithStatusOne) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const ShellRun refused = RunShellJoined(Command(ini, "--no --log -") + " < /dev/null");
  EXPECT_EQ(refused.ExitCode, 0) << refused.Out;
  EXPECT_NE(refused.Out.find("> não\n"), std::string::npos) << refused.Out;
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"0"});

  store_.Exec(StoreDb::Store, "DROP TABLE estoque");
  const ShellRun failed = RunShellJoined(Command(ini, "--yes --log -") + " < /dev/null");
  EXPECT_EQ(failed.ExitCode, 1) << failed.Out;
  EXPECT_NE(failed.Out.find("zelcheck closing: start-up (bookkeeping) ended by an error: "),
            std::string::npos)
      << failed.Out;

  EXPECT_EQ(RunShellJoined(Command(ini, "--maybe")).ExitCode, 2);
}

// Without Admin.ini the start-up goes on with the defaults, which name no server: the run log says
// so first, and the error of the first connection names the file looked for.
TEST_F(ClosingCommandTest, MissingAdminIniIsNamedWithThePathLookedFor) {
  const std::string ini = dir_ + "/sem-config/Admin.ini";
  const std::string log = dir_ + "/run.log";
  const ShellRun run = RunShellJoined(Command(ini, "--no --log '" + log + "'") + " < /dev/null");
  EXPECT_EQ(run.ExitCode, 1) << run.Out;
  EXPECT_NE(run.Out.find("zelcheck closing: start-up (data module) ended by an error: "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Admin.ini não encontrado: " + ini + " (usando os valores padrão)"),
            std::string::npos)
      << run.Out;
  std::ifstream file(log);
  std::string first, second;
  std::getline(file, first);
  std::getline(file, second);
  EXPECT_NE(first.find("start-up (data module): start"), std::string::npos) << first;
  EXPECT_NE(second.find("Admin.ini não encontrado: " + ini), std::string::npos) << second;
}

// The program logs in with the credentials file beside Admin.ini: a wrong password there stops the
// start-up with the server's refusal for the file's user; the right one (the test server's own
// account, not the built-in one) runs the closing.
TEST_F(ClosingCommandTest, CredentialsFileBesideAdminIniIsUsed) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const std::string& user = MySqlServer().User;
  const std::string& password = MySqlServer().Password;
  std::string sections;
  for (const char* section : {"LOCAL", "LOJA", "GERENCIA", "QUORVAN"})
    sections += "[" + std::string(section) + "]\r\nUSUARIO=" + user + "\r\nSENHA=%s\r\n";
  struct Case {
    std::string password;
    int exit_code;
    std::string output;
  };
  for (const Case& c : {Case{"wrong-" + password, 1, "Access denied for user '" + user + "'"},
                        Case{password, 0, "progresso 100% (2/2)\n"}}) {
    std::string text = sections;
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, c.password);
    std::ofstream(dir_ + "/credenciais.ini", std::ios::binary) << text;
    const ShellRun run = RunShellJoined(Command(ini, "--yes --log -") + " < /dev/null");
    EXPECT_EQ(run.ExitCode, c.exit_code) << run.Out;
    EXPECT_NE(run.Out.find(c.output), std::string::npos) << run.Out;
  }
}

}  // namespace
}  // namespace zel::test
