// zelcheck sql --connection: each of the program's four connections opened from its own Admin.ini
// and credentials, so a technician types neither server nor password; options given beside it win.
#include <gtest/gtest.h>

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

TEST(SqlConnection, OpensTheProgramsOwnConnectionsFromItsSettings) {
  StoreDatabases store;
  const std::string dir = FreshCaseDirectory("zel-sql-connection");
  const std::string ini = store.WriteIni(dir, "", "");
  const auto sql = [&](const std::string& args) {
    return RunShell("'" + std::string(ZELCHECK_PATH) + "' sql --ini '" + ini + "' " + args +
                    " </dev/null");
  };
  const struct {
    const char* connection;
    StoreDb database;
  } kCases[] = {{"LOCAL", StoreDb::Local},
                {"LOJA", StoreDb::Store},
                {"gerencia", StoreDb::Management},
                {"QUORVAN", StoreDb::Online}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.connection);
    const ShellRun run =
        sql("--connection " + std::string(c.connection) + " -e 'SELECT DATABASE() AS d'");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "d\n" + store.Name(c.database) + "\n");
  }
  // A database given on the command line replaces the one of the settings.
  const ShellRun other =
      sql("--connection LOJA -e 'SELECT DATABASE() AS d' " + store.Name(StoreDb::Local));
  EXPECT_EQ(other.Out, "d\n" + store.Name(StoreDb::Local) + "\n") << other.Err;
  // The settings' server unreachable: the connection error, as the client prints one.
  const ShellRun refused = sql("--connection LOJA --port 1 -e 'SELECT 1'");
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Err.rfind("ERROR 2003 (HY000): ", 0), 0u) << refused.Err;
  // Without its settings file the connection is not guessed.
  const ShellRun missing = RunShell("'" + std::string(ZELCHECK_PATH) + "' sql --ini '" + dir +
                                    "/nowhere.ini' --connection LOJA -e 'SELECT 1' </dev/null");
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Err, "zelcheck sql: no settings file at " + dir +
                             "/nowhere.ini: give its path with --ini\n");
  fs::remove_all(dir);
}

// The pre-4.1 password method only where a section's SENHAANTIGA=S allows it, as the program's own
// connections do: a store server that still keeps such an account is reached once the technician
// says so, and any other login never falls back to that method.
TEST(SqlConnection, TheSectionsSenhaAntigaAloneAllowsThePreFourOneMethod) {
  StoreDatabases store;
  const auto& db = MySqlServer();
  const std::string dir = FreshCaseDirectory("zel-sql-old-password");
  const std::string ini = store.WriteIni(dir, "", "");
  std::ofstream(fs::path(dir) / "credenciais.ini")
      << "[LOJA]\r\nUSUARIO=" << db.OldAuthUser << "\r\nSENHA=" << db.OldAuthPassword << "\r\n";
  const auto select_user = [&] {
    return RunShell("'" + std::string(ZELCHECK_PATH) + "' sql --ini '" + ini +
                    "' --connection LOJA -e 'SELECT CURRENT_USER() LIKE \"" + db.OldAuthUser +
                    "@%\" AS old' " + db.Database + " </dev/null");
  };
  const ShellRun refused = select_user();
  EXPECT_EQ(refused.ExitCode, 1) << refused.Out;
  EXPECT_NE(refused.Err.find("pre-4.1"), std::string::npos) << refused.Err;

  std::stringstream text;
  text << std::ifstream(ini).rdbuf();
  std::string settings = text.str();
  const std::size_t loja = settings.find("[LOJA]");
  ASSERT_NE(loja, std::string::npos);
  settings.insert(settings.find('\n', loja) + 1, "SENHAANTIGA=S\r\n");
  std::ofstream(ini, std::ios::trunc) << settings;
  const ShellRun allowed = select_user();
  EXPECT_EQ(allowed.ExitCode, 0) << allowed.Err;
  EXPECT_EQ(allowed.Out, "old\n1\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zel::test
