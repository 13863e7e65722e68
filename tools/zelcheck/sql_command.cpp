// zelcheck sql: runs statements through the direct MySQL client (or, with --client-library, through
// the MySQL client library loaded at run time: --client-library-file names another file) and prints
// every result set the way the command-line client prints it in batch mode with raw output
// (sql_result_printer.h): a header line of column names, one line per row, values separated by
// tabs, NULL printed as NULL, bytes as the server sent them. A result set without rows prints
// nothing; statements without a result set print nothing. This file reads the command line and
// runs the statements.
//
// With --decoded every value is first decoded into the record buffer the way the data access
// components read it, and printed from there: integers in decimal, booleans as 1 or 0, floats in
// their shortest round-trip form (laid out as the server writes doubles), dates as YYYY-MM-DD,
// date-times as YYYY-MM-DD HH:MM:SS, times as
// [-]H:MM:SS, texts and bytes as stored, NULL as NULL (the zero date decodes to NULL). A value that
// cannot be decoded stops the run with "ERROR: <message>".
//
// The statements come from -e, or, without it, from standard input (as the command-line client
// reads a script). The text is split at ";" outside quotes and comments, as that client does, and
// each statement is sent on its own; an error is printed on stderr as the client prints it: the
// statement between two dashed lines, then "ERROR <code> (<state>) at line <n>: <message>" (n: the
// line where the statement begins), and ends the run with exit code 1; a connection error reads
// "ERROR <code> (<state>): <message>". With --force the run goes on with the next statement after
// an error (each error still printed) and ends with exit code 1 if any failed.
//
// The password follows the client's habits: attached to -p (-pSECRET) or given as --password=W it
// is the password (--password= an empty one); a bare -p or --password asks for it, and a word after
// it is the default database, as the client reads `-p WORD`. --connection LOCAL|LOJA|GERENCIA|
// QUORVAN takes server, port, database, user, password and mode (the online-service connection
// through the client library) from the program's own settings (--ini) and credentials, so that a
// technician never types a password; options given beside it win.
//
// --param NAME:TYPE=VALUE (repeatable) gives a value to the ":NAME" parameters of the statements,
// found and rendered as the datasets find and render them: TYPE is string, integer, float, date
// (YYYY-MM-DD), datetime (YYYY-MM-DD HH:MM:SS), time (HH:MM:SS) or null (no value). Values are
// UTF-8, converted to the system's text like every other command-line text; each statement is
// assembled right before it is sent, with the server's backslash mode of that moment. A parameter
// without a value, or a value that does not read as its type, ends the run with exit code 2
// before anything is sent. The connection character set follows the
// locale's code set the way that client's default does (UTF-8 locale: utf8, otherwise latin1), so
// the bytes of both agree.
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "data/connection_credentials.h"
#include "data/design.h"
#include "datacore/sql_literals.h"
#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "mysql/wire/server_version.h"
#include "mysql/wire/statement_split.h"
#include "password_prompt.h"
#include "platform/ansi_text.h"
#include "platform/wipe_text.h"
#include "site_settings.h"
#include "sql_output.h"
#include "sql_params.h"
#include "sql_result_printer.h"

namespace {

struct SqlOptions {
  std::string Host = "localhost";
  unsigned Port = 3306;
  std::string User, Password, Database, Socket, Statements, ServerPublicKey;
  bool Compress = false, Tls = false, ClientLibrary = false, Decoded = false, Force = false;
  bool GetServerPublicKey = false;
  // TLS as the command-line client names it: the CA file or directory, certificate checking (on
  // unless --skip-ssl-verify-server-cert, said on every run), a pinned SHA-256 fingerprint.
  std::string SslCa, SslCaPath, SslFingerprint;
  bool SslVerifyServerCert = true;
  // --skip-secure-auth: the pre-4.1 password method is allowed (old servers only).
  bool SecureAuth = true;
  std::vector<zelcheck::SqlParam> Params;
};

// The most a script on standard input may hold.
constexpr size_t kMaxScriptBytes = size_t{256} << 20;

// Everything on standard input, up to kMaxScriptBytes; false when there is more or it fails.
bool ReadStandardInput(std::string& text) {
  char buffer[65536];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    text.append(buffer, got);
    if (text.size() > kMaxScriptBytes) return false;
    if (got < sizeof buffer) return std::ferror(stdin) == 0;
  }
}

class SqlRun {
 public:
  explicit SqlRun(bool client_library, bool decoded)
      : client_library_(client_library),
        api_(client_library ? static_cast<zel::TMySQLAPI&>(zel::MySqlClientAPI()) : direct_),
        printer_(api_, decoded) {}
  ~SqlRun() {
    if (mysql_ != nullptr) api_.mysql_close(mysql_);
  }

  // Returns the exit code.
  int Run(const SqlOptions& o) {
    try {
      api_.Initialize();  // loads the client library; nothing to do for the direct mode
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ERROR: %s\n", e.what());
      return 1;
    }
    mysql_ = api_.mysql_init(nullptr);
    if (mysql_ == nullptr) return Fail();
    unsigned timeout = 15;
    api_.mysql_options(mysql_, zel::MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (o.Tls || !o.SslCa.empty() || !o.SslCaPath.empty() || !o.SslFingerprint.empty()) {
      api_.mysql_ssl_set(mysql_, "", "", o.SslCa, o.SslCaPath, "");
      const bool verify = o.SslVerifyServerCert;
      api_.mysql_options(mysql_, zel::MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
      if (!o.SslFingerprint.empty())
        api_.mysql_options(mysql_, zel::MARIADB_OPT_TLS_PEER_FP, o.SslFingerprint.c_str());
      if (!verify && o.SslFingerprint.empty())
        std::fprintf(stderr,
                     "AVISO: o certificado do servidor não será verificado "
                     "(--skip-ssl-verify-server-cert): a conexão TLS não garante com quem se fala, "
                     "e senhas que exigem TLS verificado não serão enviadas\n");
    }
    const bool secure_auth = o.SecureAuth;
    api_.mysql_options(mysql_, zel::MYSQL_SECURE_AUTH, &secure_auth);
    if (!o.ServerPublicKey.empty())
      api_.mysql_options(mysql_, zel::MYSQL_SERVER_PUBLIC_KEY, o.ServerPublicKey.c_str());
    api_.SetAllowPublicKeyRequest(mysql_, o.GetServerPublicKey);
    if (!o.Socket.empty()) {
      // The direct mode reaches a local socket path through its pipe transport; the library
      // calls the same thing the socket protocol.
      unsigned protocol = client_library_ ? zel::mpSocket : zel::mpPipe;
      api_.mysql_options(mysql_, zel::MYSQL_OPT_PROTOCOL, &protocol);
    }
    // The direct mode announces latin1 in its handshake; a client library may default to another
    // character set, so it is told the same.
    if (client_library_ && !LocaleIsUtf8()) api_.mysql_options(mysql_, 7, "latin1");
    unsigned long flags = zel::kFlagFoundRows | zel::kFlagMultiStatements;
    if (o.Compress) flags |= zel::kFlagCompress;
    if (api_.mysql_real_connect(mysql_, o.Host, o.User, o.Password, o.Database, o.Port, o.Socket,
                                flags) == nullptr)
      return Fail();
    api_.SetTimeout(mysql_, 0);
    if (LocaleIsUtf8() && api_.mysql_real_query(mysql_, "SET NAMES utf8") != 0) return Fail();
    int status = 0;
    for (const zel::SplitStatement& statement : zel::SplitStatementsWithLines(o.Statements)) {
      std::string text = statement.Text;
      bool ok = true;
      try {
        if (!o.Params.empty())
          text = zelcheck::WithParameters(statement.Text, o.Params, LiteralOptions());
      } catch (const std::exception& e) {
        decode_error_ = e.what();
        ok = false;
      }
      if (!ok || !RunStatement(text)) {
        status = Fail(&statement);
        if (!o.Force) return status;
        decode_error_.clear();
      }
    }
    return status;
  }

  // How literals are rendered right now: the server's version and backslash mode, and UTF-8 when
  // the connection talks UTF-8.
  zel::TLiteralOptions LiteralOptions() {
    zel::TLiteralOptions options;
    options.ServerMajorVersion = zel::ParseMySqlVersion(api_.mysql_get_server_info(mysql_)).Major;
    options.UseUnicode = LocaleIsUtf8();
    options.NoBackslashEscapes =
        (api_.ServerStatus(mysql_) & zel::kServerStatusNoBackslashEscapes) != 0;
    return options;
  }

 private:
  // The code set of the locale the program took from the environment at start.
  static bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }

  bool RunStatement(const std::string& statement) {
    if (!client_library_) direct_.SetStoredProcedureCall(mysql_, false);
    if (api_.mysql_real_query(mysql_, statement) != 0) return false;
    for (;;) {
      if (api_.mysql_field_count(mysql_) > 0) {
        zel::PMYSQL_RES result = api_.mysql_use_result(mysql_);
        if (result == nullptr) return false;
        bool ok = printer_.Print(mysql_, result, decode_error_);
        api_.mysql_free_result(result);
        if (!ok) return false;
      }
      if (!api_.mysql_more_results(mysql_)) return true;
      int next = api_.mysql_next_result(mysql_);
      if (next > 0) return false;
      if (next < 0) return true;
    }
  }

  // Prints the last error as the command-line client does; `statement` is the one that failed
  // (null: connecting failed).
  int Fail(const zel::SplitStatement* statement = nullptr) {
    printer_.Flush();
    if (!decode_error_.empty()) {
      std::fprintf(stderr, "ERROR: %s\n", decode_error_.c_str());
      return 1;
    }
    const std::string message = zelcheck::OneLineMessage(api_.mysql_error(mysql_));
    const std::string state = api_.mysql_sqlstate(mysql_);
    if (statement == nullptr) {
      std::fprintf(stderr, "ERROR %u (%s): %s\n", api_.mysql_errno(mysql_), state.c_str(),
                   message.c_str());
      return 1;
    }
    const std::string shown = "--------------\n" + statement->Text + "\n--------------\n\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fprintf(stderr, "ERROR %u (%s) at line %zu: %s\n", api_.mysql_errno(mysql_), state.c_str(),
                 statement->Line, message.c_str());
    return 1;
  }

  bool client_library_;
  std::string decode_error_;
  zel::TMySQLAPIDirect direct_;
  zel::TMySQLAPI& api_;
  zel::PMYSQL mysql_ = nullptr;
  zelcheck::SqlResultPrinter printer_;
};

// What the command line said, before the parameters are read and the password is settled.
struct SqlCommandLine {
  SqlOptions Options;
  std::vector<std::string> Params;
  std::string ClientLibraryFile, Connection, IniPath, DatabaseWord;
  bool AskPassword = false, EmptyPassword = false;
  CLI::Option* Password = nullptr;
  CLI::Option* Execute = nullptr;
  // The options a --connection fills unless they were given.
  CLI::Option *Host = nullptr, *Port = nullptr, *User = nullptr, *Database = nullptr,
              *Socket = nullptr, *ClientLibrary = nullptr;
};

// The client's password habits in words the parser reads: a bare -p or --password asks (the word
// after it stays a word of its own: the database), -pSECRET is --password=SECRET. The values of
// the options that take one are passed over, so that "-e -p..." stays a statement.
void RewritePasswordWords(std::vector<std::string>& words) {
  static const char* const kTakingAValue[] = {
      "-h",      "--host",   "-P",           "--port",
      "-u",      "--user",   "-D",           "--database",
      "-S",      "--socket", "-e",           "--execute",
      "--param", "--ini",    "--connection", "--client-library-file"};
  for (size_t i = 0; i < words.size(); ++i) {
    std::string& word = words[i];
    if (word == "--") break;
    if (std::find(std::begin(kTakingAValue), std::end(kTakingAValue), word) !=
        std::end(kTakingAValue)) {
      ++i;
    } else if (word == "-p" || word == "--password") {
      word = "--ask-password";
    } else if (word == "--password=") {
      word = "--empty-password";  // the parser would not keep an empty value
    } else if (word.rfind("-p", 0) == 0 && word.rfind("--", 0) != 0) {
      word = "--password=" + word.substr(2);
    }
  }
}

// The password: given with the option; asked for by a bare -p or --password; else MYSQL_PWD when
// set; else none. False when it had to be asked for and could not be read.
bool SettlePassword(const SqlCommandLine& line, std::string& password) {
  if (line.AskPassword) return zel::ReadPasswordFromTerminal("Enter password: ", password);
  if (line.Password->count() > 0) return true;
  if (line.EmptyPassword) {
    password.clear();
    return true;
  }
  if (const char* env = std::getenv("MYSQL_PWD")) password = env;
  return true;
}

// --connection NAME: the server, database, login and mode of that connection of the program, from
// its settings and credentials; what the command line gives itself stays. Returns the usage status
// when NAME names no connection and 1 when there is no settings file, saying why; errors reading
// the credentials propagate.
int ApplyConnection(SqlCommandLine& line) {
  const zel::ConnectionDesign* design = zel::ConnectionDesignOfSection(line.Connection);
  if (design == nullptr) {
    std::fprintf(stderr,
                 "zelcheck sql: --connection %s names no connection (LOCAL, LOJA, GERENCIA or "
                 "QUORVAN)\n",
                 line.Connection.c_str());
    return zelcheck::kUsageError;
  }
  // Without the settings file the defaults would name some other server: an error here.
  const std::string ini = line.IniPath.empty() ? zel::AdminIniPath() : line.IniPath;
  if (!zelcheck::IniFileFound(ini, false)) {
    std::fprintf(stderr, "zelcheck sql: no settings file at %s: give its path with --ini\n",
                 ini.c_str());
    return 1;
  }
  const zelcheck::SiteSettings site = zelcheck::LoadSiteSettings(ini);
  const zel::ConnectionLogin login = zel::LoginOf(*design, site.Credentials);
  SqlOptions& o = line.Options;
  // The settings are the system's Windows-1252 text; the server, database and login go out as
  // the program sends them.
  if (line.Host->count() == 0 && line.Socket->count() == 0) o.Host = site.Settings.*design->Server;
  if (line.Port->count() == 0) o.Port = static_cast<unsigned>(site.Settings.*design->Port);
  if (line.Database->count() == 0 && line.DatabaseWord.empty())
    o.Database = site.Settings.*design->Database;
  if (line.User->count() == 0) o.User = login.User;
  if (line.Password->count() == 0 && !line.AskPassword && !line.EmptyPassword)
    o.Password = login.Password;
  if (line.ClientLibrary->count() == 0) o.ClientLibrary = !design->Direct;
  // The section's SENHAANTIGA allows the pre-4.1 method as the program allows it.
  if (site.Settings.*design->AllowOldPassword == "S") o.SecureAuth = false;
  return 0;
}

int RunSql(SqlCommandLine& line) {
  SqlOptions& options = line.Options;
  if (!line.DatabaseWord.empty() && line.Database->count() == 0)
    options.Database = line.DatabaseWord;
  if (!line.Connection.empty()) {
    if (const int status = ApplyConnection(line); status != 0) return status;
  } else if (!line.IniPath.empty()) {
    std::fprintf(stderr, "zelcheck sql: --ini goes with --connection\n");
    return zelcheck::kUsageError;
  }
  for (const std::string& text : line.Params) {
    zelcheck::SqlParam param;
    std::string problem;
    if (!zelcheck::ParseParam(text, param, problem)) {
      std::fprintf(stderr, "zelcheck sql: %s\n", problem.c_str());
      return zelcheck::kUsageError;
    }
    options.Params.push_back(std::move(param));
  }
  if (!line.ClientLibraryFile.empty()) {
    zel::SetMySqlClientLibraryName(line.ClientLibraryFile);
    options.ClientLibrary = true;
  }
  if (!SettlePassword(line, options.Password)) {
    std::fprintf(stderr,
                 "zelcheck sql: no password read (no terminal and nothing on standard input)\n");
    return zelcheck::kUsageError;
  }
  // Without -e the statements are a script on standard input (after the password line, when the
  // password was read there).
  if (line.Execute->count() == 0 && !ReadStandardInput(options.Statements)) {
    std::fprintf(stderr,
                 "zelcheck sql: standard input could not be read or holds more than %zu MiB of "
                 "statements\n",
                 kMaxScriptBytes >> 20);
    return 1;
  }
  if (!options.Params.empty()) {
    // Every parameter needs a value before anything is sent.
    try {
      for (const std::string& statement : zel::SplitStatements(options.Statements))
        zelcheck::WithParameters(statement, options.Params, zel::TLiteralOptions{});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelcheck sql: %s\n", e.what());
      return zelcheck::kUsageError;
    }
  }
  SqlRun run(options.ClientLibrary, options.Decoded);
  const int status = run.Run(options);
  zel::WipeText(options.Password);
  return status;
}

// The options of the command-line client where it has them (-h -P -u -p -D -S -e -C -f) and its
// word for the database, so that its habits carry over (see RewritePasswordWords); a password
// never has to stand on the command line.
zelcheck::CommandRun SetupSql(CLI::App& command) {
  auto line = std::make_shared<SqlCommandLine>();
  SqlOptions& o = line->Options;
  command.set_help_flag("--help", "Print this help message and exit");  // -h is the host
  line->Host =
      command.add_option("-h,--host", o.Host, "Server host (default localhost)")->type_name("H");
  line->Port = command.add_option("-P,--port", o.Port, "Server port (default 3306)")
                   ->type_name("P")
                   ->check(CLI::Range(0, 65535));
  line->User = command.add_option("-u,--user", o.User, "User name")->type_name("U");
  line->Password = command
                       .add_option("-p,--password", o.Password,
                                   "Password, attached: -pW or --password=W; a bare -p or "
                                   "--password asks for it (a word after it is the database); "
                                   "none given: MYSQL_PWD")
                       ->type_name("W");
  command.add_flag("--ask-password", line->AskPassword)->group("");      // a bare -p, rewritten
  command.add_flag("--empty-password", line->EmptyPassword)->group("");  // --password=
  line->Database =
      command.add_option("-D,--database", o.Database, "Default database")->type_name("D");
  command.add_option("database", line->DatabaseWord, "Default database, as the client takes it")
      ->type_name("DATABASE");
  line->Socket =
      command.add_option("-S,--socket", o.Socket, "Local socket file")->type_name("PATH");
  line->Execute =
      command
          .add_option("-e,--execute", o.Statements,
                      "Statements to run, separated by ; (default: read from standard input)")
          ->type_name("STATEMENTS");
  command.add_flag("-C,--compress", o.Compress, "Compressed protocol");
  command.add_flag("--tls,--ssl", o.Tls,
                   "TLS connection that verifies the server's certificate and host name");
  command.add_option("--ssl-ca", o.SslCa, "CA certificates (PEM) for TLS (default: the system's)")
      ->type_name("FILE");
  command.add_option("--ssl-capath", o.SslCaPath, "Directory of CA certificates for TLS")
      ->type_name("DIR");
  command
      .add_option("--ssl-fp", o.SslFingerprint,
                  "SHA-256 fingerprint of the server's certificate (a self-signed server)")
      ->type_name("HEX");
  command.add_flag("--ssl-verify-server-cert,!--skip-ssl-verify-server-cert", o.SslVerifyServerCert,
                   "Verify the server's certificate (on by default; the skip form warns on every "
                   "run)");
  command.add_flag("--secure-auth,!--skip-secure-auth", o.SecureAuth,
                   "Refuse the pre-4.1 password method (on by default; skip only for old servers)");
  command
      .add_option("--server-public-key-path", o.ServerPublicKey,
                  "PEM file with the server's RSA public key, for SHA-256 logins without TLS")
      ->type_name("FILE");
  command.add_flag("--get-server-public-key", o.GetServerPublicKey,
                   "Let a SHA-256 login without TLS ask the server for its RSA public key");
  line->ClientLibrary =
      command.add_flag("--client-library", o.ClientLibrary, "Through the MySQL client library");
  command
      .add_option("--client-library-file", line->ClientLibraryFile,
                  "Through this client library file")
      ->type_name("FILE");
  command
      .add_option("--connection", line->Connection,
                  "That connection of the program, with its settings and credentials")
      ->type_name("LOCAL|LOJA|GERENCIA|QUORVAN");
  zelcheck::AddIniOption(command, line->IniPath);
  command.add_flag("--decoded", o.Decoded,
                   "Print values as the data access components decode them");
  command.add_flag("-f,--force", o.Force, "Go on after an error");
  command.add_option("--param", line->Params, "Value of the parameter :NAME, repeatable")
      ->type_name("NAME:TYPE=VALUE");
  return [line] { return RunSql(*line); };
}

const zelcheck::RegisterCommand kSql{
    "sql", "Run SQL statements and print the results as the command-line client does", &SetupSql,
    &RewritePasswordWords};

}  // namespace
