// zelcheck sql --connection: each of the program's four connections opened from its own Admin.ini
// and credentials, so a technician types neither server nor password; options given beside it win.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store_databases.h"
#include "support/shell_run.h"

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

}  // namespace
}  // namespace zel::test
