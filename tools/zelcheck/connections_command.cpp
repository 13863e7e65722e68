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

struct ConnectionDesign {
  const char* name;
  zel::ConnectionPlace place;
  int port;
  std::string server, database;
  std::string username;
  std::string password;
  int timeout;
  bool pooling;
  bool direct;
};

// The data module's design settings (data/design.h) with the addresses of the settings and the
// logins of the credentials file (data/connection_credentials.h).
std::vector<ConnectionDesign> Designs(const zel::AdminSettings& s,
                                      const zel::DesignCredentials& credentials) {
  auto with = [&credentials](const zel::ConnectionDesign& d, int port, const std::string& server,
                             const std::string& database) {
    const zel::ConnectionLogin login = zel::LoginOf(d, credentials);
    const zel::ConnectionPlace place{d.Section, server,     port,
                                     database,  login.User, login.UserSource};
    return ConnectionDesign{d.Name,    place,      port,           server,
                            database,  login.User, login.Password, d.ConnectionTimeout,
                            d.Pooling, d.Direct};
  };
  return {
      with(zel::MyConnection1Design(), s.LocalPorta, s.LocalServidor, s.LocalBanco),
      with(zel::MyLojaDesign(), s.LojaPorta, s.LojaServidor, s.LojaBanco),
      with(zel::MyQuorvanDesign(), s.QuorvanPorta, s.QuorvanServidor, s.QuorvanBanco),
      with(zel::MyGerenciamentoDesign(), s.GerenciaPorta, s.GerenciaServidor, s.GerenciaBanco),
  };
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

std::unique_ptr<zel::TMyConnection> Create(const ConnectionDesign& d) {
  auto c = std::make_unique<zel::TMyConnection>(d.name);
  c->SetUsername(d.username);
  c->SetPassword(d.password);
  c->SetConnectionTimeout(d.timeout);
  c->SetPooling(d.pooling);
  c->Options().SetDirect(d.direct);
  // As the data module's creation handler: close, Port, Server, Database, open.
  c->Close();
  c->SetPort(d.port);
  c->SetServer(d.server);
  c->SetDatabase(d.database);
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

// How the account logged in: the method the server accepted (as servers name it), which the direct
// mode knows; the client library keeps its choice to itself.
std::string LoginMethod(const zel::TMyConnection& c) {
  zel::TMySQLConnection* s = c.Session();
  const std::string method =
      s == nullptr || s->Handle() == nullptr ? std::string() : s->API().LoginMethod(s->Handle());
  return method.empty() ? "login chosen by the client library" : "login " + Terminal(method);
}

// Opens the connection and describes the outcome; false on failure.
bool OpenAndReport(zel::TMyConnection& c, const zel::ConnectionPlace& place) {
  const auto start = std::chrono::steady_clock::now();
  std::string outcome, note;
  bool ok = false;
  try {
    c.Open();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    outcome = "server " + Terminal(c.Session()->ServerVersionFull()) + ", connected in " +
              std::to_string(ms) + " ms, " + LoginMethod(c);
    ok = true;
  } catch (const zel::EDbError& e) {
    const auto* my = dynamic_cast<const zel::EMyError*>(&e);
    const std::string message = my != nullptr ? my->RawMessage : std::string(e.what());
    outcome = "error " + std::to_string(e.ErrorCode) + ": " + Terminal(message);
    note = zel::ConnectionFailureNote(place, e.ErrorCode, message);
  } catch (const std::exception& e) {
    outcome = "error: " + Terminal(e.what());
  }
  PrintLine(std::string(c.Name) + "  " + Where(c) + "  " + Mode(c) + "  " + outcome);
  if (!note.empty()) PrintLine("  " + Terminal(note));
  return ok;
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

int RunConnections(std::string path) {
  const zelcheck::SiteSettings site = zelcheck::LoadSiteSettings(std::move(path));

  bool all_ok = true;
  std::vector<std::unique_ptr<zel::TMyConnection>> connections;
  const std::vector<ConnectionDesign> designs = Designs(site.Settings, site.Credentials);
  for (const ConnectionDesign& design : designs) {
    connections.push_back(Create(design));
    all_ok = OpenAndReport(*connections.back(), design.place) && all_ok;
  }
  for (auto& c : connections)
    if (c->Connected()) all_ok = CheckServer(*c, site.Settings) && all_ok;

  zel::TMyConnection& local = *connections.front();
  if (local.Connected()) {
    const zel::TMySQLConnection* before = local.Session();
    const unsigned long thread = SessionThread(local);
    local.Close();
    const bool ok = OpenAndReport(local, designs.front().place);
    all_ok = ok && all_ok;
    if (ok) {
      const bool reused = local.Session() == before && SessionThread(local) == thread;
      PrintLine(std::string(local.Name) + "  reopened: pooled session " +
                (reused ? "reused" : "not reused (new login)"));
    }
  } else {
    PrintLine(std::string(local.Name) + "  not reopened: it did not connect");
  }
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
  zelcheck::AddIniOption(command, *path);
  return [path] { return RunConnections(*path); };
}

const zelcheck::RegisterCommand kConnections{
    "connections", "Open the program's database connections and report each one",
    &SetupConnections};

}  // namespace
