// The command-line rules of both programs, run as processes: help on standard output with status
// 0, the release with --version, --opt=value and --opt value alike, an unknown option named on
// standard error with status 2, and the password of `zelcheck sql` that never has to stand on the
// command line (-p asks for it, MYSQL_PWD is read). The window program runs without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/program_version.h"
#include "support/file_text.h"
#include "support/test_services.h"

extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `argv` in a new session (no controlling terminal, no display), its environment this
// process's without DISPLAY, WAYLAND_DISPLAY and MYSQL_PWD, plus `env`; `input` is its standard
// input.
Outcome Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& input = {}) {
  static int counter = 0;
  const fs::path base = fs::temp_directory_path() / ("zel-cmdline-" + std::to_string(::getpid()) +
                                                     "-" + std::to_string(++counter));
  std::ofstream(base.string() + ".in", std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (base.string() + ".in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (base.string() + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (base.string() + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
        entry.rfind("MYSQL_PWD=", 0) != 0)
      env_text.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  Outcome outcome;
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = test::FileText(base.string() + ".out");
  outcome.err = test::FileText(base.string() + ".err");
  for (const char* ext : {".in", ".out", ".err"}) fs::remove(base.string() + ext);
  return outcome;
}

struct CommandLineCase {
  std::vector<std::string> argv;
  int status;
  std::string out_has;  // standard output holds this ("" : standard output is empty)
  std::string err_has;  // standard error holds this ("" : standard error is empty)
  std::vector<std::string> env = {};
  std::string input = {};
};

void Check(const CommandLineCase& c) {
  std::string line;
  for (const std::string& a : c.argv) line += a + " ";
  SCOPED_TRACE(line);
  const Outcome o = Run(c.argv, c.env, c.input);
  EXPECT_EQ(o.status, c.status) << o.err;
  if (c.out_has.empty())
    EXPECT_EQ(o.out, "");
  else
    EXPECT_NE(o.out.find(c.out_has), std::string::npos) << o.out;
  if (c.err_has.empty())
    EXPECT_EQ(o.err, "");
  else
    EXPECT_NE(o.err.find(c.err_has), std::string::npos) << o.err;
}

const std::string kZelcheck = ZELCHECK_PATH;
const std::string kFechamento = FECHAMENTO_PATH;
const std::string kVersion = ProgramVersion();

TEST(CommandLine, HelpVersionAndUsageErrors) {
  const fs::path ini =
      fs::temp_directory_path() / ("zel-cmdline-" + std::to_string(::getpid()) + ".ini");
  std::ofstream(ini) << "[LOCAL]\r\nSERVIDOR=servidor-da-loja\r\n";
  const CommandLineCase cases[] = {
      {{kZelcheck, "--help"}, 0, "Usage: zelcheck", ""},
      {{kZelcheck, "-h"}, 0, "Usage: zelcheck", ""},
      {{kZelcheck, "--version"}, 0, "zelcheck " + kVersion + "\n", ""},
      {{kZelcheck, "settings", "--help"}, 0, "Usage: zelcheck settings", ""},
      {{kZelcheck, "connections", "--help"}, 0, "Usage: zelcheck connections", ""},
      {{kZelcheck, "mail", "--help"}, 0, "Usage: zelcheck mail", ""},
      {{kZelcheck, "closing", "--help"}, 0, "Usage: zelcheck closing", ""},
      {{kZelcheck, "history", "--help"}, 0, "Usage: zelcheck history", ""},
      {{kZelcheck, "history", "--days=x"}, 2, "", "--days"},
      {{kZelcheck, "sql", "--help"}, 0, "-p,--password", ""},
      {{kZelcheck, "sql", "--version"}, 0, "zelcheck " + kVersion + "\n", ""},
      {{kZelcheck, "settings", "--ini", ini.string()}, 0, "LocalServidor=servidor-da-loja\n", ""},
      {{kZelcheck, "settings", "--ini=" + ini.string()}, 0, "LocalServidor=servidor-da-loja\n", ""},
      {{kZelcheck}, 2, "", "subcommand is required"},
      {{kZelcheck, "bogus"}, 2, "", "unknown command 'bogus'"},
      {{kZelcheck, "--bogus"}, 2, "", "--bogus"},
      {{kZelcheck, "settings", "--bogus"}, 2, "", "--bogus"},
      {{kZelcheck, "settings", "stray"}, 2, "", "stray"},
      {{kZelcheck, "settings", "--ini"}, 2, "", "--ini"},
      {{kZelcheck, "closing", "--yes", "--no"}, 2, "", "--no"},
      {{kZelcheck, "mail", "--timeout", "abc"}, 2, "", "--timeout"},
      {{kZelcheck, "mail", "--port=0"}, 2, "", "--port"},
      // An unknown option is named even when a required one is missing too.
      {{kZelcheck, "sql", "-x"}, 2, "", "-x"},
      {{kZelcheck, "sql", "--connection", "CAIXA", "-e", "SELECT 1"}, 2, "", "names no connection"},
      {{kZelcheck, "sql", "--ini", ini.string(), "-e", "SELECT 1"}, 2, "", "--connection"},
      {{kZelcheck, "sql", "banco", "outro"}, 2, "", "outro"},
      // The mail password never stands on the command line.
      {{kZelcheck, "mail", "--password=segredo"}, 2, "", "shows in the process list"},
      {{kZelcheck, "mail", "--password", "segredo"}, 2, "", "segredo"},
      {{kZelcheck, "sql", "--port", "65536", "-e", "SELECT 1"}, 2, "", "--port"},
      {{kFechamento, "--help"}, 0, "Uso: fechamento", ""},
      {{kFechamento, "-h"}, 0, "Uso: fechamento", ""},
      {{kFechamento, "--version"}, 0, "fechamento " + kVersion + "\n", ""},
      {{kFechamento, "--bogus"}, 2, "", "'--bogus'"},
      {{kFechamento, "-x"}, 2, "", "'-x'"},
      {{kFechamento, "stray"}, 2, "", "'stray'"},
      // Without a display: a Portuguese message and status 1, not the toolkit's abort.
      {{kFechamento}, 1, "", "nenhuma tela disponível", {"QT_QPA_PLATFORM="}},
  };
  for (const CommandLineCase& c : cases) Check(c);
  fs::remove(ini);
}

// The client's short options and its password habits: attached to -p, or --password=W; a bare -p
// or --password asks (read from standard input here: the program runs without a terminal) and a
// word after it is the database; --password= is an empty password, whatever MYSQL_PWD says;
// MYSQL_PWD without a password option. Without -e the statements come from standard input, after
// the password line when the password is read there. A second --port wins over the first, as with
// the usual tools.
TEST(CommandLine, SqlTakesTheClientsOptionsAndKeepsThePasswordOffTheCommandLine) {
  const auto& db = test::MySqlServer();
  const std::vector<std::string> server = {
      kZelcheck, "sql", "-h", db.Host, "-P", std::to_string(db.Port), "-u", db.User};
  auto with = [&](std::vector<std::string> extra, bool database = true) {
    std::vector<std::string> argv = server;
    if (database) argv.insert(argv.end(), {"-D", db.Database});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  };
  const std::string denied = "ERROR 1045 (28000): Access denied for user '" + db.User + "'";

  const CommandLineCase cases[] = {
      {with({"-p" + db.Password, "-e", "SELECT DATABASE() AS d"}), 0, "d\n" + db.Database + "\n",
       ""},
      {with({"--password=" + db.Password, "--execute=SELECT 2 AS n"}), 0, "n\n2\n", ""},
      {with({"--port=1", "--port", std::to_string(db.Port), "--password=" + db.Password, "-e",
             "SELECT 3 AS n"}),
       0, "n\n3\n", ""},
      {with({"-p", "-e", "SELECT 4 AS n"}), 0, "n\n4\n", "", {}, db.Password + "\n"},
      {with({"--password", "-e", "SELECT 5 AS n"}), 0, "n\n5\n", "", {}, db.Password + "\n"},
      {with({"-p", "-e", "SELECT 6 AS n"}), 2, "", "no password read", {}, ""},
      {with({"-e", "SELECT 7 AS n"}), 0, "n\n7\n", "", {"MYSQL_PWD=" + db.Password}},
      {with({"-e", "SELECT 8 AS n"}), 1, "", denied + "@'" + db.Host + "' (using password: NO)"},
      {with({"-p", "-e", "SELECT 9 AS n"}), 1, "", denied, {}, "wrong\n"},
      {with({"-p", db.Database, "-e", "SELECT DATABASE() AS d"}, false),
       0,
       "d\n" + db.Database + "\n",
       "",
       {},
       db.Password + "\n"},
      {with({"--password", db.Database, "-e", "SELECT DATABASE() AS d"}, false),
       0,
       "d\n" + db.Database + "\n",
       "",
       {},
       db.Password + "\n"},
      {with({"--password=", "-e", "SELECT 10 AS n"}),
       1,
       "",
       denied + "@'" + db.Host + "' (using password: NO)",
       {"MYSQL_PWD=" + db.Password}},
      {with({"-p" + db.Password}),
       0,
       "n\n11\nm\n12\n",
       "",
       {},
       "SELECT 11 AS n;\nSELECT 12 AS m\n"},
      {with({"-p"}), 0, "n\n13\n", "", {}, db.Password + "\nSELECT 13 AS n;\n"},
  };
  for (const CommandLineCase& c : cases) Check(c);
}

// On a terminal, -p asks without echo and puts the echo back afterwards, also when the technician
// breaks off with Ctrl-C at the prompt.
class PasswordPrompt : public ::testing::Test {
 protected:
  // Starts `zelcheck sql -p` on a new pseudo-terminal, against a port where nothing listens.
  void Start() {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::execl(kZelcheck.c_str(), "zelcheck", "sql", "-h", "127.0.0.1", "-P", "1", "-u", "u", "-p",
              "-e", "SELECT 1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }
  // Everything the program writes to the terminal until `text` has appeared or the output ends.
  std::string ReadUntil(const std::string& text) {
    std::string seen;
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<size_t>(got));
    }
    return seen;
  }
  bool Echoes() const {
    termios settings{};
    return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  int master_ = -1;
  pid_t pid_ = -1;
};

TEST_F(PasswordPrompt, AsksWithoutEchoAndRestoresTheTerminal) {
  Start();
  ASSERT_NE(ReadUntil("Enter password: ").find("Enter password: "), std::string::npos);
  EXPECT_FALSE(Echoes());
  ASSERT_EQ(::write(master_, "segredo\n", 8), 8);
  const std::string rest = ReadUntil("ERROR 2003");
  EXPECT_NE(rest.find("ERROR 2003"), std::string::npos) << rest;
  EXPECT_EQ(rest.find("segredo"), std::string::npos) << rest;
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(Echoes());
}

TEST_F(PasswordPrompt, InterruptAtThePromptRestoresTheEcho) {
  Start();
  ASSERT_NE(ReadUntil("Enter password: ").find("Enter password: "), std::string::npos);
  EXPECT_FALSE(Echoes());
  ASSERT_EQ(::write(master_, "\x03", 1), 1);  // Ctrl-C
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(Echoes());
}

}  // namespace
}  // namespace zel
