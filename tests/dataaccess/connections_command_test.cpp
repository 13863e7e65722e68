// Runs `zelcheck connections` on a settings file pointing at the test server's store databases:
// every connection reachable with what the program needs of each server, then one section on a
// port nobody listens on and one on a port that drops connection attempts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/dropping_listener.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel {
namespace {

struct CommandRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

// `zelcheck connections` on the services' store databases, with one section's port replaced when
// `section` is given. The connect bound is shortened to 3 s (a port that drops attempts costs that,
// not the 25 s of a store).
CommandRun RunConnections(const std::string& section = {}, int port = 0,
                          const std::string& options = {}) {
  const auto& db = test::MySqlServer();
  const std::filesystem::path ini = std::filesystem::temp_directory_path() /
                                    ("zel_connections_" + std::to_string(::getpid()) + ".ini");
  {
    std::ofstream out(ini);
    const std::pair<const char*, const char*> sections[] = {{"LOCAL", "zel_local"},
                                                            {"LOJA", "zel_store"},
                                                            {"GERENCIA", "zel_management"},
                                                            {"QUORVAN", "zel_online"}};
    for (const auto& [name, database] : sections) {
      out << "[" << name << "]\nPORTA=" << (section == name ? port : db.Port)
          << "\nSERVIDOR=" << db.Host << "\nBANCO=" << database << "\n";
      if (std::string(name) == "LOJA") out << "TABELAESTOQUE=estoque\n";
    }
  }
  const test::ShellRun shell =
      test::RunShell("ZEL_MYSQL_REPLY_LIMIT_SECONDS=3 " + std::string(ZELCHECK_PATH) +
                     " connections " + options + " --ini '" + ini.string() + "'");
  CommandRun run;
  run.exit_code = shell.ExitCode;
  std::istringstream in(shell.Out);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  std::filesystem::remove(ini);
  return run;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The line right after the one starting with `prefix` ("" when there is none).
std::string LineAfter(const CommandRun& run, const std::string& prefix) {
  for (size_t i = 0; i + 1 < run.lines.size(); ++i)
    if (StartsWith(run.lines[i], prefix)) return run.lines[i + 1];
  return {};
}

TEST(ZelcheckConnections, AllReachableInTheProgramsOrderWithWhatTheProgramNeeds) {
  const auto& db = test::MySqlServer();
  const CommandRun run = RunConnections();
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_GE(run.lines.size(), 6u);
  const std::string where = db.Host + ":" + std::to_string(db.Port) + "/";
  const char* names[] = {"MyConnection1  ", "MyLoja  ", "MyQuorvan  ", "MyGerenciamento  "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(StartsWith(run.lines[i], names[i] + where)) << run.lines[i];
    EXPECT_NE(run.lines[i].find("MariaDB"), std::string::npos) << run.lines[i];
    EXPECT_NE(run.lines[i].find(" ms"), std::string::npos) << run.lines[i];
  }
  EXPECT_NE(run.lines[2].find("client library, no TLS"), std::string::npos) << run.lines[2];
  EXPECT_NE(run.lines[1].find("direct, no TLS"), std::string::npos) << run.lines[1];
  // Then what each server must hold, one line per check, each ending in "ok".
  const std::vector<std::string> checks(run.lines.begin() + 4, run.lines.end() - 2);
  for (const std::string& line : checks)
    EXPECT_TRUE(line.size() > 3 && line.substr(line.size() - 3) == " ok") << line;
  for (const char* expected :
       {"MyConnection1  lower_case_table_names ok", "MyConnection1  table Filial ok",
        "MyConnection1  table abrefechacaixa ok", "MyLoja  table numerocaixaLoja ok",
        "MyLoja  stock-history table estoque (TABELAESTOQUE) ok",
        "MyGerenciamento  table estoquecliente ok", "MyQuorvan  lower_case_table_names ok"})
    EXPECT_NE(std::find(checks.begin(), checks.end(), expected), checks.end()) << expected;
  EXPECT_TRUE(StartsWith(run.lines[run.lines.size() - 2], "MyConnection1  " + where));
  EXPECT_EQ(run.lines.back(), "MyConnection1  reopened: pooled session reused");
  // Each connection line ends with the login method: the one the server accepted in the direct
  // mode.
  for (size_t i : {size_t{0}, size_t{1}, size_t{3}, run.lines.size() - 2})
    EXPECT_TRUE(run.lines[i].ends_with(" ms, login mysql_native_password")) << run.lines[i];
  EXPECT_TRUE(run.lines[2].ends_with(" ms, login chosen by the client library")) << run.lines[2];
  // The direct and the client-library connections name the server with the same text.
  auto server = [](const std::string& line) {
    const size_t from = line.find("  server ");
    return from == std::string::npos ? std::string()
                                     : line.substr(from, line.find(", connected") - from);
  };
  EXPECT_NE(server(run.lines[2]), "");
  for (int i : {0, 1, 3}) EXPECT_EQ(server(run.lines[i]), server(run.lines[2])) << run.lines[i];
}

TEST(ZelcheckConnections, AFailedConnectionIsExplainedAndFailsTheRun) {
  test::DroppingListener dropping;
  ASSERT_FALSE(::testing::Test::HasFailure());
  struct Case {
    const char* section;
    const char* name;
    int port;
    std::string error;  // on the connection's line
    std::string note;   // the line after it
  };
  const Case cases[] = {
      {"GERENCIA", "MyGerenciamento  ", 1,
       "error 2003: Can't connect to MySQL server on '127.0.0.1' (10061)",
       "  [GERENCIA] servidor 127.0.0.1, porta 1: o servidor MySQL não está ligado nessa porta?"},
      {"LOJA", "MyLoja  ", dropping.Port(),
       "error 2003: Can't connect to MySQL server on '127.0.0.1' (10060)",
       "  [LOJA] servidor 127.0.0.1, porta " + std::to_string(dropping.Port()) +
           ": o servidor não respondeu a tempo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const CommandRun run = RunConnections(c.section, c.port);
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_GE(run.lines.size(), 4u);
    std::string failed;
    for (const std::string& line : run.lines)
      if (StartsWith(line, c.name) &&
          line.find(":" + std::to_string(c.port) + "/") != std::string::npos)
        failed = line;
    EXPECT_NE(failed.find(c.error), std::string::npos) << failed;
    EXPECT_TRUE(StartsWith(LineAfter(run, failed), c.note)) << LineAfter(run, failed);
    // The other connections open and pass their checks.
    int errors = 0;
    for (const std::string& line : run.lines) errors += line.find("error") != std::string::npos;
    EXPECT_EQ(errors, 1);
  }
}

// --batch: one tab-separated line per connection for scripts, in the program's order, a failed one
// with its code and Portuguese cause, and nothing else.
TEST(ZelcheckConnections, BatchPrintsOneTabSeparatedLinePerConnection) {
  const auto& db = test::MySqlServer();
  const CommandRun run = RunConnections("LOJA", 1, "--batch");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.lines.size(), 4u);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : run.lines) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (line.ends_with('\t')) fields.emplace_back();
    ASSERT_EQ(fields.size(), 8u) << line;
    rows.push_back(fields);
  }
  const std::string port = std::to_string(db.Port);
  EXPECT_EQ(rows[0][0], "MyConnection1");
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 1, rows[0].begin() + 6),
            (std::vector<std::string>{db.Host, port, "zel_local", "open", ""}));
  EXPECT_FALSE(rows[0][6].empty());  // the direct mode knows the login method
  EXPECT_EQ(rows[0][7], "");
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 7),
            (std::vector<std::string>{"MyLoja", db.Host, "1", "zel_store", "failed", "2003", ""}));
  EXPECT_TRUE(StartsWith(rows[1][7],
                         "o servidor MySQL não está ligado nessa porta? Confira "
                         "SERVIDOR e PORTA em [LOJA]"))
      << rows[1][7];
  EXPECT_EQ(rows[2][0], "MyQuorvan");
  EXPECT_EQ(rows[2][4], "open");
  EXPECT_EQ(rows[2][6], "");  // the client library keeps its choice to itself
  EXPECT_EQ(rows[3][0], "MyGerenciamento");
  EXPECT_EQ(rows[3][3], "zel_management");
}

}  // namespace
}  // namespace zel
