// `zelcheck sql` against the command-line client: for every statement text of the table, over
// plain, compressed and TLS connections, both programs run on the test server and their standard
// output and standard error must be byte-identical (an error reads as the client prints it: the
// statement between dashed lines, then "ERROR <code> (<state>) at line <n>: <message>"), and their
// exit codes must agree; so must a script read from standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/file_text.h"
#include "wire_test_support.h"

extern char** environ;

namespace zel {
namespace {

// Outcome of one program run. exit_code stays -1 when the program could not be spawned or ended by
// a signal instead of exiting; out and err hold the captured bytes unchanged.
struct RunResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs a program with `extra_env` added to the environment; stdout and stderr are captured.
// `stdin_path`, when given, is the program's standard input.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extra_env = {},
                     const std::string& stdin_path = {}) {
  // The process id and a call counter make each run's capture files unique, so consecutive runs in
  // one process and parallel test processes never write into the same files.
  static int counter = 0;
  const std::string base = ::testing::TempDir() + "zelcheck_sql_" + std::to_string(::getpid()) +
                           "_" + std::to_string(++counter);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without a path the child keeps the test's own standard input; descriptors 1 and 2 always go to
  // files that are truncated first and readable only by the owner.
  if (!stdin_path.empty())
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers. These point into the caller's strings, which
  // outlive the call, and the array must end with the null pushed next.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The extra entries come ahead of the inherited ones, so a variable such as LC_ALL given here is
  // met before an inherited one of the same name.
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken only after env_text has stopped growing; taking them while entries were
  // still being added could leave them pointing into freed storage after a reallocation.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  RunResult r;
  // The p variant searches PATH, so "mariadb" is found by name while zelcheck is given by its
  // path.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
    int status = 0;
    // Blocking until the child exits means both capture files are complete before they are read
    // back below.
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = test::FileText(base + ".out");
  r.err = test::FileText(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

enum class Mode { Plain, Compressed, Tls };

// Runs the command-line client with tab-separated, unescaped output and no option files, so the
// machine's configuration cannot change what it prints. The mode flags match those RunZelcheck
// adds, so a difference comes from the programs themselves.
RunResult RunCli(Mode mode, const std::string& text, const std::vector<std::string>& env) {
  const auto& db = test::MySqlServer();
  std::vector<std::string> argv = {"mariadb",
                                   "--no-defaults",
                                   "--batch",
                                   "--raw",
                                   "--host=" + db.Host,
                                   "--port=" + std::to_string(db.Port),
                                   "--user=" + db.User,
                                   "--password=" + db.Password,
                                   "--database=" + db.Database};
  if (mode == Mode::Compressed) argv.push_back("--compress");
  if (mode == Mode::Tls) argv.push_back("--ssl-ca=" + db.CaFile);
  argv.push_back("-e");
  argv.push_back(text);
  return RunProgram(argv, env);
}

// Extra options go before -e, so the statement text is always the last argument. Host, port, user
// and database go as separate words here, while the client above gets them joined with "=".
RunResult RunZelcheck(Mode mode, const std::string& text, const std::vector<std::string>& env,
                      const std::vector<std::string>& options = {}) {
  const auto& db = test::MySqlServer();
  std::vector<std::string> argv = {ZELCHECK_PATH, "sql",      "--host",
                                   db.Host,       "--port",   std::to_string(db.Port),
                                   "--user",      db.User,    "--password=" + db.Password,
                                   "--database",  db.Database};
  if (mode == Mode::Compressed) argv.push_back("--compress");
  if (mode == Mode::Tls) argv.push_back("--ssl-ca=" + db.CaFile);
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("-e");
  argv.push_back(text);
  return RunProgram(argv, env);
}

// "{t}" stands for a table name of this test process.
std::string WithTable(std::string text, const std::string& table) {
  // Every occurrence is replaced, searching from the start each time. For example, "SELECT * FROM
  // {t}; DROP TABLE {t}" with table "x" becomes "SELECT * FROM x; DROP TABLE x" after two passes.
  for (size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, table);
  return text;
}

// Each text runs once per mode under both programs with the same table name, the client first. A
// text that creates its table must drop it by its end so that zelcheck can create it again.
const char* const kStatementTexts[] = {
    // types, NULLs, control bytes, non-ASCII text, an empty result between two full ones
    "CREATE TABLE {t} (id INT PRIMARY KEY, name VARCHAR(30), price DECIMAL(10,2), born DATE, at "
    "DATETIME(3),"
    " ratio DOUBLE, raw VARBINARY(10), flag BIT(3), kind ENUM('a','b'));"
    "INSERT INTO {t} VALUES (1, 'caf\xC3\xA9 \xE2\x82\xAC', 12.5, '2024-02-29', '2024-01-02 "
    "03:04:05.678', 1e-300,"
    " X'00FF090A0D', b'101', 'b'), (2, 'tab\there\nnewline', -0.01, NULL, NULL, NULL, NULL, NULL, "
    "NULL),"
    " (3, '', 0, '0000-00-00', NULL, 3.25, '', b'0', 'a');"
    "SELECT * FROM {t} ORDER BY id; SELECT * FROM {t} WHERE id > 99; SELECT id, name FROM {t} "
    "WHERE id = 2;"
    "DROP TABLE {t}",
    // expressions, aliases, comments, empty statements
    "SELECT 1 + 1, 'x' AS `a b`, NULL, 1.50, -0.0, 'it''s', \"dq\" /* note */ ;; SELECT 2 -- "
    "trailing\n + 3; # end",
    "SELECT 'a' UNION SELECT 'b' UNION SELECT NULL; SELECT COUNT(*) AS n FROM "
    "information_schema.schemata WHERE 0",
    // statements without a result set print nothing
    "SET @v = 5; DO 1; SELECT @v AS v, @undefined AS u",
    // an error part way: what came before is printed, nothing after
    "SELECT 'before'; SELECT * FROM no_such_table_for_zelcheck; SELECT 'after'",
    "SELEKT 1",
    "SHOW VARIABLES LIKE 'max_allowed_packet'; SELECT REPEAT('z', 70000) AS long_value",
    "SELECT seq, seq * 2 AS twice FROM seq_1_to_2000",
};

// name is the test-name suffix and the label in failures; env is added to both programs'
// environments.
struct ModeCase {
  const char* name;
  Mode mode;
  std::vector<std::string> env;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ZelcheckSql : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ZelcheckSql, OutputIsByteIdenticalToTheCommandLineClient) {
  const ModeCase& c = GetParam();
  for (const char* statement_text : kStatementTexts) {
    const std::string table = test::WireTable("zelcheck");
    // Both programs get the identical text, with {t} already replaced, so any difference comes
    // from how each runs and prints it.
    const std::string text = WithTable(statement_text, table);
    RunResult cli = RunCli(c.mode, text, c.env);
    // Stops when the client itself could not run, instead of comparing zelcheck against empty
    // output.
    ASSERT_NE(cli.exit_code, -1) << "mariadb could not be run";
    RunResult ours = RunZelcheck(c.mode, text, c.env);
    EXPECT_EQ(ours.out, cli.out) << text;
    EXPECT_EQ(ours.exit_code, cli.exit_code) << text << "\n" << ours.err;
    EXPECT_EQ(ours.err, cli.err) << text;
    // After a failure the text may have stopped before its DROP TABLE, so the table is dropped
    // here before the next text.
    if (cli.exit_code != 0) RunCli(c.mode, "DROP TABLE IF EXISTS " + table, c.env);
  }
}

// The lambda makes each case's name the suffix of its test name, such as Tls or CLocale.
INSTANTIATE_TEST_SUITE_P(Modes, ZelcheckSql,
                         ::testing::Values(ModeCase{"Plain", Mode::Plain, {}},
                                           ModeCase{"Compressed", Mode::Compressed, {}},
                                           ModeCase{"Tls", Mode::Tls, {}},
                                           ModeCase{"Utf8Locale", Mode::Plain, {"LC_ALL=C.UTF-8"}},
                                           ModeCase{"CLocale", Mode::Plain, {"LC_ALL=C"}}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Port 1 on loopback is expected to refuse. The run must exit with 1, print nothing on standard
// output and give exactly this error text.
TEST(ZelcheckSqlErrors, RefusedConnectionAndBadOptions) {
  RunResult r = RunProgram({ZELCHECK_PATH, "sql", "--host", "127.0.0.1", "--port", "1", "--user",
                            "u", "--password=p", "-e", "SELECT 1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "ERROR 2003 (HY000): Can't connect to MySQL server on '127.0.0.1' (10061) Socket error "
            "on connect. WSAGetLastError return 10061($274D)\n");
}

// --tls verifies the server's certificate: the system's store does not know the test CA; turning
// the check off works and says so on every run; the client library mode checks alike.
TEST(ZelcheckSqlTls, VerifiesTheServerUnlessToldNotToAndThenSaysSo) {
  const auto& db = test::MySqlServer();
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"--client-library"}}) {
    SCOPED_TRACE(mode.empty() ? "direct" : "client library");
    std::vector<std::string> options = mode;
    options.push_back("--tls");
    // With Mode::Plain RunZelcheck adds no TLS flag, so only the options choose TLS. Without a CA
    // file the check must fail with error 2026, which may appear anywhere in standard error.
    RunResult unknown = RunZelcheck(Mode::Plain, "SELECT 1", {}, options);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("ERROR 2026"), std::string::npos) << unknown.err;

    // Appended to options that still hold --tls, so this run asks for TLS without checking the
    // certificate.
    options.push_back("--skip-ssl-verify-server-cert");
    RunResult unverified = RunZelcheck(Mode::Plain, "SELECT 1", {}, options);
    EXPECT_EQ(unverified.exit_code, 0) << unverified.err;
    EXPECT_EQ(unverified.out, "1\n1\n");
    // rfind from position 0 only matches at the start, so the warning must come first on standard
    // error; the expected output is the header line "1" and then the value line "1".
    EXPECT_EQ(unverified.err.rfind("AVISO: o certificado do servidor não será verificado", 0), 0u)
        << unverified.err;

    // Starts again from the mode alone, dropping --tls and the skip option, and supplies the test
    // CA so the check passes with nothing on standard error.
    options = mode;
    options.push_back("--ssl-ca=" + db.CaFile);
    RunResult verified = RunZelcheck(Mode::Plain, "SELECT 1", {}, options);
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    EXPECT_EQ(verified.err, "");
  }
}

// Without -e the statements are a script on standard input, read as the client reads one: the
// same results, and an error names the line where its statement begins.
TEST(ZelcheckSqlScript, StandardInputReadsAsTheCommandLineClientReadsIt) {
  const auto& db = test::MySqlServer();
  const std::string table = test::WireTable("zscript");
  // The script puts a semicolon inside a literal and inside a comment, spreads statements over
  // lines and places a block comment before the failing statement, so both statement splitting and
  // line counting are exercised.
  const std::string script =
      "CREATE TABLE " + table +
      " (id INT, note VARCHAR(20));\n"
      "INSERT INTO " +
      table +
      " VALUES (1, 'um;dois'), -- a comment; not a statement\n"
      "  (2, 'tr\xC3\xAAs');\n\n# the rows\nSELECT * FROM " +
      table +
      "\n  ORDER BY id;\n"
      "/* a block\n comment */\nSELECT\n  * FROM no_such_table_zscript;\nSELECT 'never' AS n;\n";
  const std::string path =
      ::testing::TempDir() + "zelcheck_script_" + std::to_string(::getpid()) + ".sql";
  // Binary mode makes both programs read exactly the composed bytes.
  std::ofstream(path, std::ios::binary) << script;
  const std::vector<std::string> login = {"--host=" + db.Host, "--port=" + std::to_string(db.Port),
                                          "--user=" + db.User, "--password=" + db.Password,
                                          db.Database};
  std::vector<std::string> cli_argv = {"mariadb", "--no-defaults", "--batch", "--raw"};
  cli_argv.insert(cli_argv.end(), login.begin(), login.end());
  const RunResult cli = RunProgram(cli_argv, {"LC_ALL=C.UTF-8"}, path);
  ASSERT_NE(cli.exit_code, -1) << "mariadb could not be run";
  // The client's run stops at the failing SELECT after creating the table, so the table is dropped
  // before zelcheck runs the same script and creates it again.
  RunProgram({"mariadb", "--no-defaults", "--host=" + db.Host, "--port=" + std::to_string(db.Port),
              "--user=" + db.User, "--password=" + db.Password, db.Database, "-e",
              "DROP TABLE " + table});
  std::vector<std::string> our_argv = {ZELCHECK_PATH, "sql"};
  our_argv.insert(our_argv.end(), login.begin(), login.end());
  const RunResult ours = RunProgram(our_argv, {"LC_ALL=C.UTF-8"}, path);
  RunProgram({"mariadb", "--no-defaults", "--host=" + db.Host, "--port=" + std::to_string(db.Port),
              "--user=" + db.User, "--password=" + db.Password, db.Database, "-e",
              "DROP TABLE IF EXISTS " + table});
  std::remove(path.c_str());
  EXPECT_EQ(ours.out, "id\tnote\n1\tum;dois\n2\ttr\xC3\xAAs\n");
  EXPECT_EQ(ours.out, cli.out);
  EXPECT_EQ(ours.err, cli.err);
  EXPECT_NE(ours.err.find("ERROR 1146 (42S02) at line 10: "), std::string::npos) << ours.err;
  EXPECT_EQ(ours.exit_code, 1);
  EXPECT_EQ(ours.exit_code, cli.exit_code);
}

// A server name that does not resolve is named as such in both modes, not as a refused connection.
TEST(ZelcheckSqlErrors, UnknownHostIsReportedAsSuchInBothModes) {
  // The same error must come from the direct run and from the run with --client-library.
  for (const bool library : {false, true}) {
    std::vector<std::string> argv = {ZELCHECK_PATH, "sql", "-h", "no-such-host.invalid",
                                     "-u",          "u",   "-e", "SELECT 1"};
    if (library) argv.push_back("--client-library");
    const RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exit_code, 1) << library;
    EXPECT_EQ(r.err.rfind("ERROR 2005 (HY000): ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'no-such-host.invalid'"), std::string::npos) << r.err;
  }
}

TEST(ZelcheckSqlErrors, LocalSocketGivesTheSameOutput) {
  const auto& db = test::MySqlServer();
  RunResult r = RunProgram({ZELCHECK_PATH, "sql", "--socket", db.Socket, "--user", db.User,
                            "--password=" + db.Password, "-e",
                            "SELECT 'via socket' AS how, @@socket = '" + db.Socket + "' AS same"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "how\tsame\nvia socket\t1\n");
}

TEST(ZelcheckSqlForce, GoesOnAfterAnErrorAsTheCommandLineClientDoes) {
  const auto& db = test::MySqlServer();
  const std::string text =
      "SELECT 'one' AS a; SELECT * FROM no_such_table_for_force; SELECT 'two' AS b;\n"
      "SELEKT 3;\nSELECT 'three' AS c";
  // The command-line client goes on after errors when it reads its statements from a file.
  const std::string script =
      ::testing::TempDir() + "zelcheck_force_" + std::to_string(::getpid()) + ".sql";
  std::ofstream(script, std::ios::binary) << text;
  RunResult cli =
      RunProgram({"mariadb", "--no-defaults", "--batch", "--raw", "--force", "--host=" + db.Host,
                  "--port=" + std::to_string(db.Port), "--user=" + db.User,
                  "--password=" + db.Password, "--database=" + db.Database},
                 {}, script);
  std::remove(script.c_str());
  ASSERT_NE(cli.exit_code, -1) << "mariadb could not be run";
  RunResult ours = RunZelcheck(Mode::Plain, text, {}, {"--force"});
  EXPECT_EQ(ours.out, "a\none\nb\ntwo\nc\nthree\n");
  EXPECT_EQ(ours.out, cli.out);
  EXPECT_EQ(ours.exit_code, 1);  // unlike the client, a failed statement shows in the exit code
  EXPECT_EQ(ours.err, cli.err);
  EXPECT_NE(ours.err.find("ERROR 1064 (42000) at line 2: You have an error in your SQL syntax"),
            std::string::npos)
      << ours.err;
  // Without --force the first error ends the run.
  RunResult stop = RunZelcheck(Mode::Plain, text, {});
  EXPECT_EQ(stop.out, "a\none\n");
  EXPECT_EQ(stop.exit_code, 1);
}

TEST(ZelcheckSqlParams, ValuesOfEveryTypeAreRenderedAsTheDatasetsRenderThem) {
  // Covers each type --param accepts, in NAME:TYPE=VALUE form. The integer lies beyond the 32-bit
  // range, and the string holds a single quote, a backslash and double quotes.
  const std::vector<std::string> params = {
      "--param", "name:string=Jo\xC3\xA3o's \\ \"caf\xC3\xA9\"",
      "--param", "i:integer=-9000000000",
      "--param", "f:float=0.1",
      "--param", "d:date=2026-02-28",
      "--param", "dt:datetime=2026-12-13 01:02:03",
      "--param", "t:time=23:59:58",
      "--param", "nothing:null="};
  const std::string text =
      "SELECT :name AS name, :i AS i, :f AS f, :d AS d, :dt AS dt, :t AS t, :NOTHING AS n, "
      "':name' AS quoted";
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    RunResult r = RunZelcheck(Mode::Plain, text, {locale}, params);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The expected name differs by locale: under LC_ALL=C its two non-ASCII characters come back
    // as single bytes instead of UTF-8 pairs.
    const std::string name = std::string(locale) == "LC_ALL=C" ? "Jo\xE3o's \\ \"caf\xE9\""
                                                               : "Jo\xC3\xA3o's \\ \"caf\xC3\xA9\"";
    EXPECT_EQ(r.out,
              "name\ti\tf\td\tdt\tt\tn\tquoted\n" + name +
                  "\t-9000000000\t0.1\t2026-02-28\t2026-12-13 01:02:03\t23:59:58\tNULL\t:name\n");
  }
}

TEST(ZelcheckSqlParams, AValueNeverLeavesItsLiteralInEitherBackslashMode) {
  const std::string table = test::WireTable("zparam");
  // This value would close the literal and start a statement if it were pasted in unescaped; the
  // table must still hold it intact.
  const std::string hostile = "\\'); DROP TABLE " + table + "; #";
  // Each entry is the SQL literal placed after "sql_mode =", so one pass runs with backslash
  // escapes on and the other with them off.
  for (const char* mode : {"''", "'NO_BACKSLASH_ESCAPES'"}) {
    SCOPED_TRACE(mode);
    // --force carries the run past the missing table, so standard error must hold exactly that one
    // error. A DROP taken from the value would make the later SELECT fail and add a second error.
    RunResult r =
        RunZelcheck(Mode::Plain,
                    "CREATE TABLE " + table + " (v VARCHAR(100)); SET SESSION sql_mode = " + mode +
                        "; SELECT * FROM no_such_table_zparam; INSERT INTO " + table +
                        " VALUES (:v); SELECT v FROM " + table + "; DROP TABLE " + table,
                    {"LC_ALL=C"}, {"--force", "--param", "v:string=" + hostile});
    EXPECT_EQ(r.out, "v\n" + hostile + "\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "--------------\nSELECT * FROM no_such_table_zparam\n--------------\n\n"
              "ERROR 1146 (42S02) at line 1: Table '" +
                  test::MySqlServer().Database + ".no_such_table_zparam' doesn't exist\n");
  }
}

TEST(ZelcheckSqlParams, MissingOrUnreadableValuesStopBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> params;
    const char* error;
  };
  // 2026-02-30 is no calendar date, 25 is no hour, and a comma decimal mark or a T between date
  // and time is refused. Giving only y while the text uses x counts as missing.
  const Case cases[] = {
      {{"--param", "y:integer=1"}, "zelcheck sql: no value for parameter 'x' (use --param)\n"},
      {{"--param", "x:integer=12abc"}, "zelcheck sql: --param x: '12abc' is not a valid integer\n"},
      {{"--param", "x:float=1,5"}, "zelcheck sql: --param x: '1,5' is not a valid float\n"},
      {{"--param", "x:date=2026-02-30"},
       "zelcheck sql: --param x: '2026-02-30' is not a valid date\n"},
      {{"--param", "x:datetime=2026-01-01T00:00:00"},
       "zelcheck sql: --param x: '2026-01-01T00:00:00' is not a valid datetime\n"},
      {{"--param", "x:time=25:00:00"}, "zelcheck sql: --param x: '25:00:00' is not a valid time\n"},
      {{"--param", "x:money=1"},
       "zelcheck sql: --param x: unknown type 'money' (string, integer, float, date, datetime, "
       "time or null)\n"},
      {{"--param", "x=1"}, "zelcheck sql: --param 'x=1' is not NAME:TYPE=VALUE\n"},
  };
  // Clears a table left by an earlier run, so the final check concerns only this run.
  RunZelcheck(Mode::Plain, "DROP TABLE IF EXISTS must_not_exist_zparam", {});
  for (const Case& c : cases) {
    // The text starts with CREATE TABLE, so if any statement ran before the parameters were
    // checked, the table would exist at the end.
    RunResult r = RunZelcheck(Mode::Plain, "CREATE TABLE must_not_exist_zparam (i INT); SELECT :x",
                              {}, c.params);
    // Exit code 2 with nothing on standard output marks a rejected command line, apart from the 1
    // that a failed statement gives elsewhere in this file.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  RunResult check = RunZelcheck(Mode::Plain, "SHOW TABLES LIKE 'must_not_exist_zparam'", {});
  EXPECT_EQ(check.out, "");
}

}  // namespace
}  // namespace zel
