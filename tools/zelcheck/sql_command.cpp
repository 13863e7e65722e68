// zelcheck sql: runs statements through the direct MySQL client (or, with --client-library, through
// the MySQL client library loaded at run time: --client-library-file names another file) and prints every result set the
// way the command-line client prints it in batch mode with raw output: a header line of column
// names, one line per row, values separated by tabs, NULL printed as NULL, bytes as the server sent
// them. A result set without rows prints nothing; statements without a result set print nothing.
//
// The statement text is split at ";" outside quotes and comments, as the command-line client does,
// and each statement is sent on its own; the first error stops the run with
// "ERROR <code>: <message>" on stderr and exit code 1. The connection character set follows the
// locale's code set the way that client's default does (UTF-8 locale: utf8, otherwise latin1), so
// the bytes of both agree.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command_registry.h"
#include "mysql/mysql_api_client.h"
#include "mysql/mysql_api_direct.h"
#include "mysql/mysql_statement_split.h"

namespace {

struct SqlOptions {
  std::string Host = "localhost";
  unsigned Port = 3306;
  std::string User, Password, Database, Socket, Statements;
  bool Compress = false, Tls = false, HaveStatements = false, ClientLibrary = false;
};

bool ParseOptions(const std::vector<std::string>& args, SqlOptions& o, std::string& problem) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        problem = "option " + a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string port;
    if (a == "--host") {
      if (!value(o.Host)) return false;
    } else if (a == "--port") {
      if (!value(port)) return false;
      char* end = nullptr;
      unsigned long n = std::strtoul(port.c_str(), &end, 10);
      if (port.empty() || *end != '\0' || n > 65535) {
        problem = "invalid port '" + port + "'";
        return false;
      }
      o.Port = static_cast<unsigned>(n);
    } else if (a == "--user") {
      if (!value(o.User)) return false;
    } else if (a == "--password") {
      if (!value(o.Password)) return false;
    } else if (a == "--database") {
      if (!value(o.Database)) return false;
    } else if (a == "--socket") {
      if (!value(o.Socket)) return false;
    } else if (a == "-e") {
      if (!value(o.Statements)) return false;
      o.HaveStatements = true;
    } else if (a == "--client-library") {
      o.ClientLibrary = true;
    } else if (a == "--client-library-file") {
      std::string file;
      if (!value(file)) return false;
      zel::SetMySqlClientLibraryName(file);
      o.ClientLibrary = true;
    } else if (a == "--compress") {
      o.Compress = true;
    } else if (a == "--tls") {
      o.Tls = true;
    } else {
      problem = "unknown option '" + a + "'";
      return false;
    }
  }
  if (!o.HaveStatements) {
    problem = "missing -e STATEMENTS";
    return false;
  }
  return true;
}

// The error text without the leading line break and the server's "#" + SQL state marker, on one line.
std::string OneLineMessage(std::string text) {
  if (text.rfind("\r\n", 0) == 0) text.erase(0, 2);
  if (text.size() >= 6 && text[0] == '#') text.erase(0, 6);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Buffered raw writer for stdout.
class Output {
 public:
  ~Output() { Flush(); }
  void Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kLimit) Flush();
    buffer_.append(bytes);
  }
  void Put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kLimit) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
    std::fflush(stdout);
  }

 private:
  static constexpr size_t kLimit = 1 << 20;
  std::string buffer_;
};

class SqlRun {
 public:
  explicit SqlRun(bool client_library)
      : client_library_(client_library),
        api_(client_library ? static_cast<zel::TMySQLAPI&>(zel::MySqlClientAPI()) : direct_) {}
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
    if (o.Tls) api_.mysql_ssl_set(mysql_, "", "", "", "", "");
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
    for (const std::string& statement : zel::SplitStatements(o.Statements)) {
      if (!RunStatement(statement)) return Fail();
    }
    return 0;
  }

 private:
  static bool LocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }

  bool RunStatement(const std::string& statement) {
    if (!client_library_) direct_.SetStoredProcedureCall(mysql_, false);
    if (api_.mysql_real_query(mysql_, statement) != 0) return false;
    for (;;) {
      if (api_.mysql_field_count(mysql_) > 0) {
        zel::PMYSQL_RES result = api_.mysql_use_result(mysql_);
        if (result == nullptr) return false;
        bool ok = PrintResult(result);
        api_.mysql_free_result(result);
        if (!ok) return false;
      }
      if (!api_.mysql_more_results(mysql_)) return true;
      int next = api_.mysql_next_result(mysql_);
      if (next > 0) return false;
      if (next < 0) return true;
    }
  }

  bool PrintResult(zel::PMYSQL_RES result) {
    const unsigned columns = api_.mysql_num_fields(result);
    bool header_printed = false;
    while (zel::PMYSQL_ROW row = api_.mysql_fetch_row(result)) {
      if (!header_printed) {
        for (unsigned i = 0; i < columns; ++i) {
          if (i > 0) out_.Put('\t');
          out_.Write(api_.FieldInfo(result, i, false).Name);
        }
        out_.Put('\n');
        header_printed = true;
      }
      for (unsigned i = 0; i < columns; ++i) {
        if (i > 0) out_.Put('\t');
        if (api_.IsNull(result, row, i))
          out_.Write("NULL");
        else
          out_.Write(api_.ValuePointer(result, row, i));
      }
      out_.Put('\n');
    }
    return api_.mysql_errno(mysql_) == 0;
  }

  int Fail() {
    out_.Flush();
    std::fprintf(stderr, "ERROR %u: %s\n", api_.mysql_errno(mysql_),
                 OneLineMessage(api_.mysql_error(mysql_)).c_str());
    return 1;
  }

  bool client_library_;
  zel::TMySQLAPIDirect direct_;
  zel::TMySQLAPI& api_;
  zel::PMYSQL mysql_ = nullptr;
  Output out_;
};

int RunSql(const std::vector<std::string>& args) {
  SqlOptions options;
  std::string problem;
  if (!ParseOptions(args, options, problem)) {
    std::fprintf(stderr, "zelcheck sql: %s\n", problem.c_str());
    return 2;
  }
  SqlRun run(options.ClientLibrary);
  return run.Run(options);
}

const zelcheck::RegisterCommand kSql{
    "sql",
    "--host H --port P --user U --password W [--database D] [--compress] [--tls] [--socket PATH] "
    "[--client-library] [--client-library-file FILE] "
    "-e \"STATEMENTS\"",
    &RunSql};

}  // namespace
