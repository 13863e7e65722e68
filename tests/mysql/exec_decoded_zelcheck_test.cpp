// `zelcheck sql --decoded` against the server's own formatting: a table holding the edge values of
// every common column type is printed once decoded through the record buffer and once as texts the
// server formats itself (CAST ... AS CHAR and friends, shaped like the decoded forms); both outputs
// must be byte-identical, through the direct mode and the client library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "session_support.h"
#include "support/file_text.h"

// Declared here for building the child's environment; POSIX does not promise it in a header.
extern char** environ;

namespace zel {
namespace {

// exit_code stays -1 when the spawn fails or the child does not exit normally.
struct Output {
  int exit_code = -1;
  std::string out, err;
};

// The temporary file is removed once read, so repeated runs leave nothing behind.
std::string Slurp(const std::string& path) {
  std::string text = test::FileText(path);
  std::remove(path.c_str());
  return text;
}

// The binary runs with the test server's login, then the extra flags, then "-e" and the
// statements. Stdout and stderr go to temporary files, which are read back after the child ends.
Output Zelcheck(const std::vector<std::string>& extra, const std::string& statements) {
  const auto& db = test::MySqlServer();
  std::vector<std::string> argv = {ZELCHECK_PATH, "sql",      "--host",
                                   db.Host,       "--port",   std::to_string(db.Port),
                                   "--user",      db.User,    "--password=" + db.Password,
                                   "--database",  db.Database};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("-e");
  argv.push_back(statements);
  static int counter = 0;
  // The process id and the call counter make each pair of output files distinct from other calls
  // and processes.
  const std::string base = ::testing::TempDir() + "exec_decoded_" + std::to_string(::getpid()) +
                           "_" + std::to_string(++counter);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptors 1 and 2 are opened onto the files, truncated and owner-only, before it
  // starts.
  posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // LANG and LC_ALL are forced to C.UTF-8 and the inherited values dropped, so both runs format
  // under the same locale whatever the parent has. Every other variable is passed through.
  std::vector<std::string> env_text = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LANG=", 5) != 0 && std::strncmp(*e, "LC_ALL=", 7) != 0)
      env_text.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  Output r;
  pid_t pid = 0;
  // posix_spawn does no PATH search, so ZELCHECK_PATH must be a path. If the spawn fails, the
  // files are still read and the exit code stays -1.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as -1, not as a status.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  return r;
}

class DecodedOutput : public ::testing::TestWithParam<test::Facade> {
 protected:
  // The client-library run adds "--client-library"; the direct run uses "--decoded" alone.
  std::vector<std::string> Mode() const {
    return GetParam() == test::Facade::ClientLibrary
               ? std::vector<std::string>{"--decoded", "--client-library"}
               : std::vector<std::string>{"--decoded"};
  }
};

TEST_P(DecodedOutput, MatchesTheServersOwnFormatting) {
  // The table is built through the direct mode whatever the parameter, so only the decoded run
  // varies by facade.
  auto connection = test::NewConnection(test::Facade::Direct);
  connection->Connect();
  const std::string t = test::UniqueTable("decoded");
  // The empty sql_mode lets row 5's zero dates be stored.
  connection->ExecuteInternal("SET SESSION sql_mode=''");
  connection->ExecuteInternal(
      "CREATE TABLE " + t +
      " (id INT, b TINYINT(1), s SMALLINT, u INT UNSIGNED, i INT, big BIGINT, "
      "f FLOAT, dbl DOUBLE, dec2 DECIMAL(10,2), d DATE, dt DATETIME, ts TIMESTAMP NULL, tm TIME, "
      "yr YEAR, c CHAR(5), v20 VARCHAR(20), v100 VARCHAR(100), tx TEXT, bl BLOB, e ENUM('x','y'))");
  connection->ExecuteInternal(
      "INSERT INTO " + t +
      " VALUES "
      "(1, 0, -32768, 4294967295, -2147483648, -9223372036854775808, 1.5, 0.1, 1234.50, "
      "'2024-02-29', '1899-12-29 06:30:01', '2038-01-19 03:14:07', '-838:59:59', 1901, 'ab', "
      "'twenty', REPEAT('w', 100), 'some text', 'bytes', 'x'),"
      "(2, 7, 32767, 0, 2147483647, 9223372036854775807, -3.25, 1e300, -0.01, '0001-01-01', "
      "'9999-12-31 23:59:59', '1970-01-02 00:00:00', '838:59:59', 2155, 'abcde', '', 'v', '', '', "
      "'y'),"
      "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, "
      "NULL, NULL, NULL, NULL),"
      "(4, 1, 0, 1, 0, 0, 0, -1.25e-7, 99999999.99, '1970-01-01', '2000-02-29 12:00:00', NULL, "
      "'00:00:01', 2000, 'z', 'caf\xC3\xA9', 'x', 'it''s', 'b', NULL),"
      "(5, 1, 1, 1, 1, 1, 3e38, 123456789012345678, 0.5, '0000-00-00', '0000-00-00 00:00:00', "
      "NULL, "
      "'-00:00:01', 0, '', 'a', 'b', 'c', 'd', 'x'),"
      "(6, 1, 1, 1, 1, 1, 1, 5e-324, 0, '2000-01-01', '1899-12-30 00:00:00', NULL, '100:00:00', "
      "NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL)");
  const std::string decoded_query =
      "SELECT b, s, u, i, big, f, dbl, dec2, d, dt, ts, tm, yr, c, v20, v100, tx, bl, e FROM " + t +
      " ORDER BY id";
  // The server's own texts, shaped like the decoded forms: booleans 1/0, decimals as doubles,
  // zero dates as NULL, times with unpadded hours, years as numbers.
  const std::string server_query =
      "SELECT b <> 0 AS b, s, u, i, big, f, dbl, CAST(dec2 AS DOUBLE) AS dec2, "
      "NULLIF(CAST(d AS CHAR), '0000-00-00') AS d, NULLIF(CAST(dt AS CHAR), '0000-00-00 00:00:00') "
      "AS dt, "
      "CAST(ts AS CHAR) AS ts, CONCAT(IF(tm < 0, '-', ''), HOUR(tm), "
      "SUBSTRING(CAST(tm AS CHAR), LOCATE(':', CAST(tm AS CHAR)))) AS tm, yr + 0 AS yr, c, v20, "
      "v100, tx, bl, e FROM " +
      t + " ORDER BY id";
  // The server-formatted run never gets the mode flags, so it is the same reference for both
  // parameters.
  const Output server = Zelcheck({}, server_query);
  const Output decoded = Zelcheck(Mode(), decoded_query);
  // The table is dropped before the assertions, so a failing ASSERT does not leave it behind.
  connection->ExecuteInternal("DROP TABLE " + t);
  ASSERT_EQ(server.exit_code, 0) << server.err;
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  // Six rows are inserted, so seven newlines leave exactly one line beyond the rows.
  EXPECT_EQ(std::count(decoded.out.begin(), decoded.out.end(), '\n'), 7);
  EXPECT_EQ(decoded.out, server.out);
}

// FacadeName turns the parameter into the case name, so a failure shows which facade ran.
INSTANTIATE_TEST_SUITE_P(Facades, DecodedOutput,
                         ::testing::Values(test::Facade::Direct, test::Facade::ClientLibrary),
                         [](const auto& param_info) { return test::FacadeName(param_info.param); });

}  // namespace
}  // namespace zel
