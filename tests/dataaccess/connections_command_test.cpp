// Runs `zelcheck connections` on a settings file pointing at the test server, once with every
// connection reachable and once with the management server on a port nobody listens on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel {
namespace {

struct CommandRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

CommandRun RunConnections(int gerencia_port) {
  const auto& db = test::MySqlServer();
  const std::filesystem::path ini = std::filesystem::temp_directory_path() /
                                    ("zel_connections_" + std::to_string(::getpid()) + ".ini");
  {
    std::ofstream out(ini);
    for (const char* section : {"LOCAL", "LOJA", "GERENCIA", "QUORVAN"}) {
      const int port = std::string(section) == "GERENCIA" ? gerencia_port : db.Port;
      out << "[" << section << "]\nPORTA=" << port << "\nSERVIDOR=" << db.Host
          << "\nBANCO=" << db.Database << "\n";
    }
  }
  const test::ShellRun shell =
      test::RunShell(std::string(ZELCHECK_PATH) + " connections --ini '" + ini.string() + "'");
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

TEST(ZelcheckConnections, AllReachableInTheProgramsOrder) {
  const auto& db = test::MySqlServer();
  const CommandRun run = RunConnections(db.Port);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 6u);
  const std::string where = db.Host + ":" + std::to_string(db.Port) + "/" + db.Database;
  const char* names[] = {"MyConnection1  ", "MyLoja  ", "MyQuorvan  ", "MyGerenciamento  ",
                         "MyConnection1  "};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(StartsWith(run.lines[i], names[i] + where)) << run.lines[i];
    EXPECT_NE(run.lines[i].find("MariaDB"), std::string::npos) << run.lines[i];
    EXPECT_NE(run.lines[i].find(" ms"), std::string::npos) << run.lines[i];
  }
  EXPECT_NE(run.lines[2].find("client library, no TLS"), std::string::npos) << run.lines[2];
  EXPECT_NE(run.lines[1].find("direct, no TLS"), std::string::npos) << run.lines[1];
  EXPECT_EQ(run.lines[5], "MyConnection1  reopened: pooled session reused");
  // Each line ends with the login method: the one the server accepted in the direct mode.
  for (int i : {0, 1, 3, 4}) {
    EXPECT_TRUE(run.lines[i].ends_with(" ms, login mysql_native_password")) << run.lines[i];
  }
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

TEST(ZelcheckConnections, UnreachableServerIsNamedAndFailsTheRun) {
  const CommandRun run = RunConnections(1);
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_TRUE(StartsWith(run.lines[3], "MyGerenciamento  ")) << run.lines[3];
  EXPECT_NE(run.lines[3].find(":1/"), std::string::npos) << run.lines[3];
  EXPECT_NE(run.lines[3].find("error 2003: Can't connect to MySQL server"), std::string::npos)
      << run.lines[3];
  for (int i : {0, 1, 2, 4})
    EXPECT_EQ(run.lines[i].find("error"), std::string::npos) << run.lines[i];
}

}  // namespace
}  // namespace zel
