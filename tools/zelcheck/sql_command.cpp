// zelcheck sql: runs statements through the direct MySQL client (or, with --client-library, through
// the MySQL client library loaded at run time: --client-library-file names another file) and prints
// every result set the way the command-line client prints it in batch mode with raw output: a
// header line of column names, one line per row, values separated by tabs, NULL printed as NULL,
// bytes as the server sent them. A result set without rows prints nothing; statements without a
// result set print nothing.
//
// With --decoded every value is first decoded into the record buffer the way the data access
// components read it, and printed from there: integers in decimal, booleans as 1 or 0, floats in
// their shortest round-trip form (laid out as the server writes doubles), dates as YYYY-MM-DD,
// date-times as YYYY-MM-DD HH:MM:SS, times as
// [-]H:MM:SS, texts and bytes as stored, NULL as NULL (the zero date decodes to NULL). A value that
// cannot be decoded stops the run with "ERROR: <message>".
//
// The statement text is split at ";" outside quotes and comments, as the command-line client does,
// and each statement is sent on its own; the first error stops the run with
// "ERROR <code>: <message>" on stderr and exit code 1. With --force the run goes on with the next
// statement after an error (each error still printed) and ends with exit code 1 if any failed.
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

#include "command_registry.h"
#include "datacore/mem_records.h"
#include "datacore/sql_literals.h"
#include "mysql/facade/api_client.h"
#include "mysql/facade/api_direct.h"
#include "mysql/session/recordset.h"
#include "mysql/wire/column_values.h"
#include "mysql/wire/server_version.h"
#include "mysql/wire/statement_split.h"
#include "password_prompt.h"
#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "sql_output.h"
#include "sql_params.h"
#include "sql_value_text.h"

namespace {

struct SqlOptions {
  std::string Host = "localhost";
  unsigned Port = 3306;
  std::string User, Password, Database, Socket, Statements, ServerPublicKey;
  bool Compress = false, Tls = false, ClientLibrary = false, Decoded = false, Force = false;
  bool GetServerPublicKey = false;
  std::vector<zelcheck::SqlParam> Params;
};

class SqlRun {
 public:
  explicit SqlRun(bool client_library, bool decoded)
      : client_library_(client_library),
        decoded_(decoded),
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
    if (!o.ServerPublicKey.empty())
      api_.mysql_options(mysql_, zel::MYSQL_SERVER_PUBLIC_KEY, o.ServerPublicKey.c_str());
    // The client library asks a server for its key on its own; the direct mode only when told.
    if (o.GetServerPublicKey && !client_library_) direct_.SetAllowPublicKeyRequest(mysql_, true);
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
    for (const std::string& statement : zel::SplitStatements(o.Statements)) {
      std::string text = statement;
      bool ok = true;
      try {
        if (!o.Params.empty())
          text = zelcheck::WithParameters(statement, o.Params, LiteralOptions());
      } catch (const std::exception& e) {
        decode_error_ = e.what();
        ok = false;
      }
      if (!ok || !RunStatement(text)) {
        status = Fail();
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
    if (decoded_) return PrintDecoded(result);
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

  void PrintHeader(zel::PMYSQL_RES result, unsigned columns) {
    for (unsigned i = 0; i < columns; ++i) {
      if (i > 0) out_.Put('\t');
      out_.Write(api_.FieldInfo(result, i, false).Name);
    }
    out_.Put('\n');
  }

  void WriteDecoded(const zel::TMemRecords& records, const std::uint8_t* record,
                    const zel::TFieldDesc& field) {
    if (zel::TMemRecords::GetNull(record, field)) {
      out_.Write("NULL");
      return;
    }
    if (zel::IsBlobType(field.DataType)) {
      const zel::TBlob* blob = records.GetBlob(record, field);
      if (blob != nullptr) out_.Write(blob->AsString());
      return;
    }
    const zel::TVariant value = records.GetValue(record, field);
    if (value.IsNull()) {
      out_.Write("NULL");
    } else if (const bool* b = value.If<bool>()) {
      out_.Put(*b ? '1' : '0');
    } else if (const std::int64_t* i = value.If<std::int64_t>()) {
      out_.Write(std::to_string(*i));
    } else if (const double* f = value.If<double>()) {
      out_.Write(zelcheck::FloatText(*f));
    } else if (const zel::TDateValue* d = value.If<zel::TDateValue>()) {
      if (field.DataType == zel::dtDate)
        out_.Write(zel::IsoDateText(d->Days));
      else if (field.DataType == zel::dtTime)
        out_.Write(zelcheck::DurationText(d->Days));
      else
        out_.Write(zel::IsoDateTimeText(d->Days));
    } else if (const std::string* s = value.If<std::string>()) {
      out_.Write(*s);
    } else if (const std::u16string* w = value.If<std::u16string>()) {
      out_.Write(zel::WideToUtf8(*w));
    }
  }

  // Decodes the rows block by block into a record buffer and prints each block from there.
  bool PrintDecoded(zel::PMYSQL_RES result) {
    const unsigned columns = api_.mysql_num_fields(result);
    const zel::TMySqlFieldOptions options;
    zel::TMemRecords records;
    records.EnableEmptyStrings = true;
    records.TrimFixedChar = false;
    std::vector<const zel::TMySQLFieldDesc*> fields;
    try {
      for (unsigned i = 0; i < columns; ++i) {
        auto field =
            zel::DescribeMySqlColumn(zel::ColumnFromFieldInfo(api_.FieldInfo(result, i, false)),
                                     static_cast<int>(i), options);
        fields.push_back(field.get());
        records.AddField(std::move(field));
      }
      records.Open();
      std::vector<std::optional<std::string_view>> values(columns);
      const zel::TMySqlRowSource next_row = [&](zel::TMySqlRowValues& row) {
        zel::PMYSQL_ROW raw = api_.mysql_fetch_row(result);
        if (raw == nullptr) return false;
        for (unsigned i = 0; i < columns; ++i) {
          if (fields[i]->IsNullType || api_.IsNull(result, raw, i))
            values[i].reset();
          else
            values[i] = api_.ValuePointer(result, raw, i);
        }
        row = values;
        return true;
      };
      bool header_printed = false;
      while (zel::FetchMySqlBlock(records, fields, 256, next_row, options)) {
        if (!header_printed) PrintHeader(result, columns);
        header_printed = true;
        for (const zel::TItemHeader* item = records.FirstItem(); item != nullptr;
             item = item->Next) {
          for (unsigned i = 0; i < columns; ++i) {
            if (i > 0) out_.Put('\t');
            WriteDecoded(records, item->Record(), *fields[i]);
          }
          out_.Put('\n');
        }
        records.Close();
        records.Open();
      }
    } catch (const std::exception& e) {
      decode_error_ = e.what();
      return false;
    }
    return api_.mysql_errno(mysql_) == 0;
  }

  int Fail() {
    out_.Flush();
    if (!decode_error_.empty()) {
      std::fprintf(stderr, "ERROR: %s\n", decode_error_.c_str());
      return 1;
    }
    std::fprintf(stderr, "ERROR %u: %s\n", api_.mysql_errno(mysql_),
                 zelcheck::OneLineMessage(api_.mysql_error(mysql_)).c_str());
    return 1;
  }

  bool client_library_;
  bool decoded_;
  std::string decode_error_;
  zel::TMySQLAPIDirect direct_;
  zel::TMySQLAPI& api_;
  zel::PMYSQL mysql_ = nullptr;
  zelcheck::Output out_;
};

// What the command line said, before the parameters are read and the password is settled.
struct SqlCommandLine {
  SqlOptions Options;
  std::vector<std::string> Params;
  std::string ClientLibraryFile;
  CLI::Option* Password = nullptr;
  CLI::Option* Execute = nullptr;
};

// The password: given with the option; asked for when the option came without a value (-p,
// --password); else MYSQL_PWD when set; else none. False when it had to be asked for and could not
// be read.
bool SettlePassword(const SqlCommandLine& line, std::string& password) {
  if (line.Password->count() > 0) {
    if (!line.Password->results().empty() && !line.Password->results().front().empty()) return true;
    return zel::ReadPasswordFromTerminal("Enter password: ", password);
  }
  if (const char* env = std::getenv("MYSQL_PWD")) password = env;
  return true;
}

int RunSql(SqlCommandLine& line) {
  SqlOptions& options = line.Options;
  // Checked here rather than by the parser, which would report it before an unknown option.
  if (line.Execute->count() == 0) {
    std::fprintf(stderr, "zelcheck sql: missing -e STATEMENTS (see zelcheck sql --help)\n");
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
  if (!line.ClientLibraryFile.empty()) {
    zel::SetMySqlClientLibraryName(line.ClientLibraryFile);
    options.ClientLibrary = true;
  }
  if (!SettlePassword(line, options.Password)) {
    std::fprintf(stderr,
                 "zelcheck sql: no password read (no terminal and nothing on standard input)\n");
    return zelcheck::kUsageError;
  }
  SqlRun run(options.ClientLibrary, options.Decoded);
  return run.Run(options);
}

// The options of the command-line client where it has them (-h -P -u -p -D -S -e -C -f), so that
// its habits carry over; -p without a value asks for the password, and MYSQL_PWD is read when no
// password option is given, so a password never has to stand on the command line.
zelcheck::CommandRun SetupSql(CLI::App& command) {
  auto line = std::make_shared<SqlCommandLine>();
  SqlOptions& o = line->Options;
  command.set_help_flag("--help", "Print this help message and exit");  // -h is the host
  command.add_option("-h,--host", o.Host, "Server host (default localhost)")->type_name("H");
  command.add_option("-P,--port", o.Port, "Server port (default 3306)")
      ->type_name("P")
      ->check(CLI::Range(0, 65535));
  command.add_option("-u,--user", o.User, "User name")->type_name("U");
  line->Password =
      command
          .add_option("-p,--password", o.Password,
                      "Password; without a value (-p, --password) it is asked for on the terminal; "
                      "none given: MYSQL_PWD")
          ->type_name("[W]")
          ->expected(0, 1);
  command.add_option("-D,--database", o.Database, "Default database")->type_name("D");
  command.add_option("-S,--socket", o.Socket, "Local socket file")->type_name("PATH");
  line->Execute =
      command.add_option("-e,--execute", o.Statements, "Statements to run, separated by ;")
          ->type_name("STATEMENTS");
  command.add_flag("-C,--compress", o.Compress, "Compressed protocol");
  command.add_flag("--tls,--ssl", o.Tls, "TLS connection");
  command
      .add_option("--server-public-key-path", o.ServerPublicKey,
                  "PEM file with the server's RSA public key, for SHA-256 logins without TLS")
      ->type_name("FILE");
  command.add_flag("--get-server-public-key", o.GetServerPublicKey,
                   "Let a SHA-256 login without TLS ask the server for its RSA public key");
  command.add_flag("--client-library", o.ClientLibrary, "Through the MySQL client library");
  command
      .add_option("--client-library-file", line->ClientLibraryFile,
                  "Through this client library file")
      ->type_name("FILE");
  command.add_flag("--decoded", o.Decoded,
                   "Print values as the data access components decode them");
  command.add_flag("-f,--force", o.Force, "Go on after an error");
  command.add_option("--param", line->Params, "Value of the parameter :NAME, repeatable")
      ->type_name("NAME:TYPE=VALUE");
  return [line] { return RunSql(*line); };
}

const zelcheck::RegisterCommand kSql{
    "sql", "Run SQL statements and print the results as the command-line client does", &SetupSql};

}  // namespace
