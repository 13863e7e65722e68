// The Portuguese line under a connection error (a table of causes), and the data module's use of
// it: a failed connection names its section, server and port; the vendor's online service, used by
// no routine, does not stop the start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/admin_settings.h"
#include "data/connection_failure.h"
#include "data/data_module.h"
#include "mysql/session/my_error.h"
#include "platform/ansi_text.h"
#include "support/dropping_listener.h"
#include "support/test_services.h"

namespace zel {
namespace {

// Each case pins only the part of the note it names, since the check is a substring search. Cases
// with code 2003 share that code and differ only in the number in parentheses at the end of the
// message, so that number picks the cause. 10061 and 111 give the refused-port text, 10060 and 110
// the timeout text.
TEST(ConnectionFailureNote, NamesThePlaceTheCauseAndTheNextStep) {
  // loja gives section, server, port, database and user, then where the user name came from and
  // how. The variants below copy it and change only the login fields, so in a 1045 note only the
  // user part differs.
  const ConnectionPlace loja{
      "LOJA",           "10.0.0.5", 3307,
      "loja",           "caixa",    "/etc/zel/credenciais.ini [LOJA] USUARIO",
      LoginOrigin::File};
  // With the BuiltIn origin, the 1045 note uses the compiled-in wording instead of showing a file
  // path from UserSource.
  ConnectionPlace built_in = loja;
  built_in.UserSource = "built-in";
  built_in.UserOrigin = LoginOrigin::BuiltIn;
  // An empty login name in a build without one: a client library sends the system's user.
  ConnectionPlace nobody = loja;
  // With an empty user and origin None, the note must explain which user the server actually saw,
  // taken from the message ('tecnico'), not the empty name.
  nobody.User = "";
  nobody.UserSource = "none (/etc/zel/credenciais.ini [LOJA] USUARIO empty, none built in)";
  nobody.UserOrigin = LoginOrigin::None;
  // With an empty server and port 0, the note of the case that uses this place expects localhost
  // and 3306, so empty and zero fall back to those values.
  ConnectionPlace defaults{"LOCAL", "", 0, "", "root", "built-in"};
  // place is a reference, so the cases borrow loja, built_in, nobody and defaults, which all live
  // until the loop ends.
  struct Case {
    const ConnectionPlace& place;
    int code;
    std::string message;
    std::string expected;  // UTF-8, part of the line
  };
  // Every loja note starts with this prefix. Cases that prepend it also check that section, server
  // and port come before the cause, in that order.
  const std::string where = "[LOJA] servidor 10.0.0.5, porta 3307: ";
  const Case cases[] = {
      {loja, 2003, "Can't connect to MySQL server on '10.0.0.5' (10061)",
       where + "o servidor MySQL não está ligado nessa porta? Confira SERVIDOR e PORTA em [LOJA]"},
      {loja, 2003, "Can't connect to server on '10.0.0.5' (111)",
       "o servidor MySQL não está ligado nessa porta?"},
      {loja, 2003, "Can't connect to MySQL server on '10.0.0.5' (10060)",
       where + "o servidor não respondeu a tempo"},
      {loja, 2003, "Can't connect to server on '10.0.0.5' (110)", "não respondeu a tempo"},
      {loja, 2003, "Can't connect to MySQL server on '10.0.0.5' (10065)",
       "não pôde ser alcançado pela rede"},
      {loja, 2005, "Unknown MySQL Server Host 'servidro' (11001)",
       where + "o nome do servidor não foi encontrado"},
      {loja, 2002, "Can't connect to local MySQL server through socket '/run/x.sock' (2)",
       "o arquivo de socket local não existe"},
      {loja, 2002, "Can't connect to local MySQL server through socket '/run/x.sock' (10061)",
       "ninguém atende no socket local"},
      {loja, 1045, "#28000Access denied for user 'caixa'@'10.0.0.9' (using password: YES)",
       "acesso negado ao usuário 'caixa' (de /etc/zel/credenciais.ini [LOJA] USUARIO). Confira "
       "USUARIO e SENHA na seção [LOJA] do credenciais.ini"},
      {built_in, 1045, "Access denied", "(embutido no programa na compilação)"},
      {nobody, 1045, "Access denied for user 'tecnico'@'localhost' (using password: NO)",
       "acesso negado ao usuário 'tecnico' (nenhum usuário: o credenciais.ini não o informa em "
       "[LOJA] USUARIO e o programa não traz um embutido); com USUARIO vazio a biblioteca "
       "cliente enviou o usuário do sistema"},
      {loja, 1049, "#42000Unknown database 'loja'", "o banco 'loja' não existe nesse servidor"},
      {loja, 2013, "Lost connection to MySQL server during query", "parou de responder"},
      {loja, 1146, "#42S02Table 'loja.x' doesn't exist", where + "erro ao usar essa conexão."},
      {defaults, 2003, "(10061)", "[LOCAL] servidor localhost, porta 3306: "},
      // The direct mode's detail line follows the message; the number is read from the first.
      {loja, 2003,
       "Can't connect to MySQL server on '10.0.0.5' (10060)\r\nSocket error on connect. "
       "WSAGetLastError return 10060($274C)",
       "não respondeu a tempo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The note is built from place, code and message alone; no connection is opened here.
    const std::string note = ConnectionFailureNote(c.place, c.code, c.message);
    // expected is UTF-8 while the note is in the ANSI code page. So expected is converted with
    // Ansi before the search, and the note is converted back only for the failure output.
    EXPECT_NE(note.find(Ansi(c.expected)), std::string::npos) << AnsiToUtf8(note);
    // The note must stay one line, even when the message carries a CR LF, as in the last case.
    EXPECT_EQ(note.find_first_of("\r\n"), std::string::npos);
  }
}

// The fixture points all four connections of a TDM and all four settings sections at the one test
// server. Each test then breaks exactly one place by changing its port.
class DataModuleFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& db = test::MySqlServer();
    for (TMyConnection* c :
         {&dm_.MyConnection1, &dm_.MyLoja, &dm_.MyGerenciamento, &dm_.MyQuorvan}) {
      c->SetUsername(db.User);
      c->SetPassword(db.Password);
    }
    settings_.LocalServidor = settings_.LojaServidor = settings_.GerenciaServidor =
        settings_.QuorvanServidor = db.Host;
    settings_.LocalPorta = settings_.LojaPorta = settings_.GerenciaPorta = settings_.QuorvanPorta =
        db.Port;
    settings_.LocalBanco = settings_.LojaBanco = settings_.GerenciaBanco = settings_.QuorvanBanco =
        db.Database;
    // The process id in the table name keeps parallel runs on the same server from sharing or
    // dropping each other's table.
    settings_.GerenciaTabela = "zel_note_history_" + std::to_string(::getpid());
    // OnStep gathers the module's start-up log lines, which the online-service test searches
    // afterwards.
    dm_.OnStep = [this](const std::string& step) { steps_.push_back(step); };
  }
  void TearDown() override {
    // The drop runs only when MyGerenciamento is connected, since a start-up that failed early may
    // never have opened it.
    if (dm_.MyGerenciamento.Connected())
      dm_.MyGerenciamento.ExecSQL("DROP TABLE IF EXISTS " + settings_.GerenciaTabela);
  }
  TDM dm_;
  AdminSettings settings_;
  std::vector<std::string> steps_;
};

TEST_F(DataModuleFailure, ARefusedStoreConnectionNamesItsSectionServerAndPort) {
  // Only [LOJA] gets the refusing port, so the error can only come from that connection; the test
  // expects code 2003.
  settings_.LojaPorta = test::RefusingPort();
  try {
    dm_.Create(settings_);
    // Reaching this line means Create went on past the refused store connection instead of
    // throwing.
    FAIL() << "the start-up went on past a refused [LOJA]";
  } catch (const EMyError& e) {
    EXPECT_EQ(e.ErrorCode, 2003);
    // e.what() is in the ANSI code page, so it is converted before the Portuguese note is compared
    // as UTF-8.
    const std::string text = AnsiToUtf8(e.what());
    EXPECT_NE(text.find("Can't connect to MySQL server on '127.0.0.1' (10061)"), std::string::npos)
        << text;
    // The client's own message comes first, and the note follows after a newline. So the error
    // text is message, newline, note.
    EXPECT_NE(
        text.find("\n[LOJA] servidor 127.0.0.1, porta " + std::to_string(settings_.LojaPorta) +
                  ": o servidor MySQL não está ligado nessa porta?"),
        std::string::npos)
        << text;
  }
}

TEST_F(DataModuleFailure, AnUnreachableOnlineServiceIsLoggedAndTheStartUpGoesOn) {
  // Only the online service's port is broken. Create must still finish, with management open and
  // MyQuorvan closed.
  settings_.QuorvanPorta = test::RefusingPort();
  ASSERT_NO_THROW(dm_.Create(settings_));
  EXPECT_TRUE(dm_.MyGerenciamento.Connected());
  EXPECT_FALSE(dm_.MyQuorvan.Connected());
  bool logged = false;
  // rfind with position 0 tests that the step starts with "MyQuorvan not open". The step must also
  // carry the section, server and port from the note.
  for (const std::string& step : steps_)
    logged = logged || (step.rfind("MyQuorvan not open", 0) == 0 &&
                        step.find("[QUORVAN] servidor 127.0.0.1, porta " +
                                  std::to_string(settings_.QuorvanPorta)) != std::string::npos);
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace zel
