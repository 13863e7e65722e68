// zelcheck connections [--ini PATH]: opens the program's four database connections from the
// settings (by default Admin.ini beside this program) in the program's order and with its design
// settings — MyConnection1 (LOCAL, pooled), MyLoja (LOJA), MyQuorvan (QUORVAN, client library),
// MyGerenciamento (GERENCIA) — and prints one line for each: name, server:port/database, mode, and
// either the server version, the time the connect took and the login method, or the error code
// and message followed by a line "  [SECTION] servidor ..., porta ...: <cause and next step>" in
// Portuguese. Unlike the program it goes on after a failure, so every unreachable server shows. For
// each connection that opened it then checks what the program needs of that server:
// `lower_case_table_names` 1 (the program names some tables in more than one letter case), the
// tables its datasets and routines read, and on LOJA the stock-history table (TABELAESTOQUE); one
// line each, "ok" or the error. Then it closes the local connection, opens it again and says
// whether the pooled session was reused. Exit status 1 when any connection or check failed, 2 for a
// usage error. Texts are shown in UTF-8.
//
// zelcheck connections --batch prints, for scripts, only one line per connection (no server
// checks, no reopening), its fields separated by tabs: name, server, port, database (as used:
// an empty server is localhost, port 0 is 3306), state ("open" or "failed"), error code (empty
// when open), login method (empty when unknown), cause (the Portuguese cause, empty when open or
// unknown). Tabs and line breaks inside a field become blanks. Same exit status.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "data/connection_credentials.h"
#include "data/connection_failure.h"
#include "data/design.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "platform/ansi_text.h"
#include "platform/control_bytes.h"
#include "site_settings.h"

namespace {

// One of the program's connections as this command opens it: its design (data/design.h) with the
// address of the settings and the login of the credentials file (data/connection_credentials.h).
struct ConnectionToOpen {
  const zel::ConnectionDesign* design;
  zel::ConnectionPlace place;
  std::string password;
  bool allow_old_password = false;  // SENHAANTIGA=S in its section
};

std::vector<ConnectionToOpen> ConnectionsToOpen(const zel::AdminSettings& s,
                                                const zel::DesignCredentials& credentials) {
  std::vector<ConnectionToOpen> connections;
  for (const zel::ConnectionDesign& d : zel::OpenedConnectionDesigns()) {
    const zel::ConnectionLogin login = zel::LoginOf(d, credentials);
    zel::ConnectionPlace place{d.Section,  s.*d.Server,      s.*d.Port,       s.*d.Database,
                               login.User, login.UserSource, login.UserOrigin};
    connections.push_back({&d, std::move(place), login.Password, s.*d.AllowOldPassword == "S"});
  }
  return connections;
}

// One line of terminal text: UTF-8, line breaks of server messages as spaces, no other control
// byte (a server's version or error may carry escape sequences).
std::string Terminal(const std::string& ansi) {
  std::string text = zel::AnsiToUtf8(ansi);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  text = zel::WithoutControlBytes(text);
  const size_t begin = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::unique_ptr<zel::TMyConnection> Create(const ConnectionToOpen& o) {
  const zel::ConnectionDesign& d = *o.design;
  auto c = std::make_unique<zel::TMyConnection>(d.Name);
  c->SetUsername(o.place.User);
  c->SetPassword(o.password);
  c->SetConnectionTimeout(d.ConnectionTimeout);
  c->SetPooling(d.Pooling);
  c->AllowOldPassword = o.allow_old_password;
  c->Options().SetDirect(d.Direct);
  // As the data module's creation handler: close, Port, Server, Database, open.
  c->Close();
  c->SetPort(o.place.Port);
  c->SetServer(o.place.Server);
  c->SetDatabase(o.place.Database);
  return c;
}

std::string Where(const zel::TMyConnection& c) {
  return Terminal(c.Server()) + ":" + std::to_string(c.Port()) + "/" + Terminal(c.Database());
}

std::string Mode(const zel::TMyConnection& c) {
  std::string mode = c.Options().Direct() ? "direct" : "client library";
  mode += c.Options().Protocol() == zel::mpSSL ? ", TLS" : ", no TLS";
  return mode;
}

// The method the server accepted (as servers name it), which the direct mode knows; empty for the
// client library, which keeps its choice to itself.
std::string LoginMethodName(const zel::TMyConnection& c) {
  zel::TMySQLConnection* s = c.Session();
  return s == nullptr || s->Handle() == nullptr ? std::string() : s->API().LoginMethod(s->Handle());
}

// How the account logged in.
std::string LoginMethod(const zel::TMyConnection& c) {
  const std::string method = LoginMethodName(c);
  return method.empty() ? "login chosen by the client library" : "login " + Terminal(method);
}

// What opening a connection gave.
struct OpenOutcome {
  bool Ok = false;
  std::string Text;   // the outcome as the report line says it
  int Code = 0;       // the error code (0 when open or unknown)
  std::string Note;   // the Portuguese line (Windows-1252), empty when open
  std::string Cause;  // its cause alone (UTF-8)
};

OpenOutcome Open(zel::TMyConnection& c, const zel::ConnectionPlace& place) {
  const auto start = std::chrono::steady_clock::now();
  OpenOutcome o;
  try {
    c.Open();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    o.Text = "server " + Terminal(c.Session()->ServerVersionFull()) + ", connected in " +
             std::to_string(ms) + " ms, " + LoginMethod(c);
    o.Ok = true;
  } catch (const zel::EDbError& e) {
    const auto* my = dynamic_cast<const zel::EMyError*>(&e);
    const std::string message = my != nullptr ? my->RawMessage : std::string(e.what());
    o.Text = "error " + std::to_string(e.ErrorCode) + ": " + Terminal(message);
    o.Code = e.ErrorCode;
    o.Note = zel::ConnectionFailureNote(place, e.ErrorCode, message);
    o.Cause = zel::ConnectionFailureCause(place, e.ErrorCode, message);
  } catch (const std::exception& e) {
    o.Text = "error: " + Terminal(e.what());
  }
  return o;
}

// Opens the connection and describes the outcome; false on failure.
bool OpenAndReport(zel::TMyConnection& c, const zel::ConnectionPlace& place) {
  const OpenOutcome o = Open(c, place);
  PrintLine(std::string(c.Name) + "  " + Where(c) + "  " + Mode(c) + "  " + o.Text);
  if (!o.Note.empty()) PrintLine("  " + Terminal(o.Note));
  return o.Ok;
}

// A field of a --batch line: one line of UTF-8 without tabs or any other control byte (a server's
// text may carry escape sequences).
std::string BatchField(const std::string& utf8) {
  std::string text = utf8;
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return zel::WithoutControlBytes(text);
}

// The --batch line of one connection; false on failure.
bool OpenAndReportBatch(zel::TMyConnection& c, const zel::ConnectionPlace& place) {
  const OpenOutcome o = Open(c, place);
  const std::string method = o.Ok ? zel::AnsiToUtf8(LoginMethodName(c)) : std::string();
  const std::string fields[] = {
      c.Name,
      zel::AnsiToUtf8(place.Server.empty() ? std::string("localhost") : place.Server),
      std::to_string(place.Port == 0 ? 3306 : place.Port),
      zel::AnsiToUtf8(place.Database),
      o.Ok ? "open" : "failed",
      o.Ok ? std::string() : std::to_string(o.Code),
      method,
      o.Cause,
  };
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + BatchField(field);
  PrintLine(line);
  return o.Ok;
}

// The first column of the first row of `sql` on `c`, as text.
std::string ReadValue(zel::TMyConnection& c, const std::string& sql) {
  zel::TMyQuery query("tbCheck");
  query.SetConnection(&c);
  query.SQL().SetText(sql);
  query.Open();
  const std::string value = query.Eof() ? std::string() : query.Field(0).AsString();
  query.Close();
  return value;
}

// One check line: "<name>  <what> ok" or "<name>  <what>: <problem>"; false on a problem.
bool Check(const zel::TMyConnection& c, const std::string& what,
           const std::function<std::string()>& problem_of) {
  std::string problem;
  try {
    problem = problem_of();
  } catch (const zel::EDbError& e) {
    const auto* my = dynamic_cast<const zel::EMyError*>(&e);
    problem = "error " + std::to_string(e.ErrorCode) + ": " +
              Terminal(my != nullptr ? my->RawMessage : std::string(e.what()));
  } catch (const std::exception& e) {
    problem = "error: " + Terminal(e.what());
  }
  PrintLine(std::string(c.Name) + "  " + what + (problem.empty() ? " ok" : ": " + problem));
  return problem.empty();
}

// The tables the program reads on each connection: its datasets' and its routines' statements.
std::vector<std::string> TablesOf(const std::string& name) {
  if (name == "MyConnection1")
    return {"configuracao", "Filial", "Fornecedor", "Pagar", "produto", "Turno", "abrefechacaixa"};
  if (name == "MyLoja") return {"lancapagarfixa", "Trabalhos", "numerocaixaLoja"};
  if (name == "MyGerenciamento") return {"estoquecliente", "movimentacao"};
  return {};
}

// What the program needs of the server behind an open connection; false when something is missing.
bool CheckServer(zel::TMyConnection& c, const zel::AdminSettings& settings) {
  bool ok = Check(c, "lower_case_table_names", [&c] {
    const std::string value = ReadValue(c, "select @@lower_case_table_names");
    return value == "1" ? std::string()
                        : "is " + Terminal(value) +
                              ", must be 1 (set in the server's settings before its data "
                              "directory is made; the program names tables in mixed case)";
  });
  std::vector<std::pair<std::string, std::string>> tables;
  for (const std::string& table : TablesOf(c.Name)) tables.emplace_back("table " + table, table);
  if (std::string(c.Name) == "MyLoja")
    tables.emplace_back(
        "stock-history table " + Terminal(settings.TabelaEstoque) + " (TABELAESTOQUE)",
        settings.TabelaEstoque);
  for (const auto& check : tables) {
    ok = Check(c, check.first,
               [&c, &check] {
                 zel::CheckTableName(check.second, check.first);
                 c.ExecSQL("select 1 from " + check.second + " limit 0");
                 return std::string();
               }) &&
         ok;
  }
  return ok;
}

unsigned long SessionThread(const zel::TMyConnection& c) {
  zel::TMySQLConnection* s = c.Session();
  return s == nullptr || s->Handle() == nullptr ? 0 : s->API().mysql_thread_id(s->Handle());
}

// The checks of every open connection, then the local connection closed and opened again (is its
// pooled session reused?); false when something failed.
bool CheckAndReopen(std::vector<std::unique_ptr<zel::TMyConnection>>& connections,
                    const zel::ConnectionPlace& local_place, const zel::AdminSettings& settings) {
  bool all_ok = true;
  for (auto& c : connections)
    if (c->Connected()) all_ok = CheckServer(*c, settings) && all_ok;
  zel::TMyConnection& local = *connections.front();
  if (!local.Connected()) {
    PrintLine(std::string(local.Name) + "  not reopened: it did not connect");
    return all_ok;
  }
  const zel::TMySQLConnection* before = local.Session();
  const unsigned long thread = SessionThread(local);
  local.Close();
  if (!OpenAndReport(local, local_place)) return false;
  const bool reused = local.Session() == before && SessionThread(local) == thread;
  PrintLine(std::string(local.Name) + "  reopened: pooled session " +
            (reused ? "reused" : "not reused (new login)"));
  return all_ok;
}

int RunConnections(std::string path, bool batch) {
  const zelcheck::SiteSettings site = zelcheck::LoadSiteSettings(std::move(path));

  bool all_ok = true;
  std::vector<std::unique_ptr<zel::TMyConnection>> connections;
  const std::vector<ConnectionToOpen> to_open = ConnectionsToOpen(site.Settings, site.Credentials);
  for (const ConnectionToOpen& o : to_open) {
    connections.push_back(Create(o));
    const bool ok = batch ? OpenAndReportBatch(*connections.back(), o.place)
                          : OpenAndReport(*connections.back(), o.place);
    all_ok = ok && all_ok;
  }
  if (!batch) all_ok = CheckAndReopen(connections, to_open.front().place, site.Settings) && all_ok;
  for (auto& c : connections) {
    try {
      c->Close();
    } catch (const std::exception&) {
    }
  }
  return all_ok ? 0 : 1;
}

zelcheck::CommandRun SetupConnections(CLI::App& command) {
  auto path = std::make_shared<std::string>();
  auto batch = std::make_shared<bool>(false);
  zelcheck::AddIniOption(command, *path);
  command.add_flag("--batch", *batch,
                   "One tab-separated line per connection: name, server, port, database, state, "
                   "code, login method, cause");
  return [path, batch] { return RunConnections(*path, *batch); };
}

const zelcheck::RegisterCommand kConnections{
    "connections", "Open the program's database connections and report each one",
    &SetupConnections};

}  // namespace
