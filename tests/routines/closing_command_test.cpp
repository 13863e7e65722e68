// zelcheck closing against the test store: the whole start-up and closing from a terminal, and the
// unattended closing (--auto) that runs only when today's closing is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../mail/smtp_spool.h"
#include "platform/day_count.h"
#include "routines/clock.h"
#include "store_databases.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// zelcheck closing with both of its streams in one text, as the technician reads them.
ShellRun RunShellJoined(const std::string& command) { return RunShell(command + " 2>&1"); }

class ClosingCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("zel-closing-cmd-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_.AddStoreWithRiceAndBeans();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Command(const std::string& ini, const std::string& args) const {
    return std::string("'") + ZELCHECK_PATH + "' closing --ini '" + ini + "' " + args;
  }
  std::string LogText() const {
    std::ifstream log(dir_ + "/zel-closing.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }
  // Today's rows of the history table for branch 0 (the closing's without a branch row): how many
  // products have how many copies, "copies|products" lines.
  std::vector<std::string> TodaysCopies() {
    return store_.Rows(StoreDb::Store,
                       "SELECT n, COUNT(*) FROM (SELECT Codigoproduto, COUNT(*) AS n FROM estoque "
                       "WHERE Data = CURDATE() AND codigofilial = 0 GROUP BY Codigoproduto) AS c "
                       "GROUP BY n ORDER BY n");
  }

  StoreDatabases store_;
  std::string dir_;
};

TEST_F(ClosingCommandTest, TypedYesRunsTheWholeClosingAndLogsIt) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const ShellRun run = RunShellJoined("printf 's\\n' | " + Command(ini, ""));
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_NE(run.Out.find("[ZEL SISTEMAS, Atenção]  Confirma o Dovazodudo ra Vazazud Neste "
                         "Momento!!!\n(s/n)? "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Numero de Registro Filtrados : 2\n"), std::string::npos);
  EXPECT_NE(run.Out.find("progresso 100% (2/2)\n"), std::string::npos);
  EXPECT_NE(run.Out.find("[Atenção] O Formulario jà pode ser Fechado\n"), std::string::npos);
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"2"});
  std::ifstream log(dir_ + "/zel-closing.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("rows: estoque=2"), std::string::npos) << text.str();
}

TEST_F(ClosingCommandTest, NoCopiesNothingAndAnErrorEndsWithStatusOne) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const ShellRun refused = RunShellJoined(Command(ini, "--no --log -") + " < /dev/null");
  EXPECT_EQ(refused.ExitCode, 0) << refused.Out;
  EXPECT_NE(refused.Out.find("> não\n"), std::string::npos) << refused.Out;
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"0"});

  store_.Exec(StoreDb::Store, "DROP TABLE estoque");
  const ShellRun failed = RunShellJoined(Command(ini, "--yes --log -") + " < /dev/null");
  EXPECT_EQ(failed.ExitCode, 1) << failed.Out;
  EXPECT_NE(failed.Out.find("zelcheck closing: start-up (bookkeeping) ended by an error: "),
            std::string::npos)
      << failed.Out;

  EXPECT_EQ(RunShellJoined(Command(ini, "--maybe")).ExitCode, 2);
}

// The confirmation read from a terminal that closes (end of input) is a refusal: nothing is copied,
// the not-done notice reaches the test SMTP server, and the command and the run log say so.
TEST_F(ClosingCommandTest, EndOfInputIsARefusalToldAsNotDone) {
  const auto& smtp = test::SmtpServer();
  const std::string from = "eof-" + std::to_string(::getpid()) + "@zel.test";
  const std::string ini = store_.WriteIni(
      dir_, "ATIVO=T",
      "ENVIAEMAIL=S\r\nEMAIL1=dono@loja.test\r\nCONTATO1=Dono\r\nSSL=0\r\nTLS=1\r\n"
      "SMTPSERVIDOR=" +
          smtp.Host + "\r\nSMTPPORTA=" + std::to_string(smtp.Port) + "\r\nSMTPREMETENTE=" + from +
          "\r\nSMTPCONTA=" + smtp.User + "\r\nSMTPSENHA=" + smtp.Password);
  const test::SpoolWatch spool(smtp.SpoolDir);
  const ShellRun run =
      RunShellJoined(Command(ini, "--log '" + dir_ + "/zel-closing.log'") + " < /dev/null");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_NE(run.Out.find("zelcheck closing: fechamento recusado (resposta Não): nada foi copiado"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"0"});
  const auto messages = spool.NewMessages(from);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].Data.find("Subject: =?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?="),
            std::string::npos)
      << messages[0].Data;
  const std::string log = LogText();
  EXPECT_NE(log.find("closing: refused by the operator; nothing copied"), std::string::npos) << log;
  EXPECT_NE(log.find("(the not-done notice)"), std::string::npos) << log;
}

// Without Admin.ini the start-up goes on with the defaults, which name no server: the run log says
// so first, and the error of the first connection names the file looked for.
TEST_F(ClosingCommandTest, MissingAdminIniIsNamedWithThePathLookedFor) {
  const std::string ini = dir_ + "/sem-config/Admin.ini";
  const std::string log = dir_ + "/run.log";
  const ShellRun run = RunShellJoined(Command(ini, "--no --log '" + log + "'") + " < /dev/null");
  EXPECT_EQ(run.ExitCode, 1) << run.Out;
  EXPECT_NE(run.Out.find("zelcheck closing: start-up (data module) ended by an error: "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Admin.ini não encontrado: " + ini + " (usando os valores padrão)"),
            std::string::npos)
      << run.Out;
  std::ifstream file(log);
  std::string first, second;
  std::getline(file, first);
  std::getline(file, second);
  EXPECT_NE(first.find("start-up (data module): start"), std::string::npos) << first;
  EXPECT_NE(second.find("Admin.ini não encontrado: " + ini), std::string::npos) << second;
}

// The program logs in with the credentials file beside Admin.ini: a wrong password there stops the
// start-up with the server's refusal for the file's user; the right one (the test server's own
// account, not the built-in one) runs the closing.
TEST_F(ClosingCommandTest, CredentialsFileBesideAdminIniIsUsed) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  const std::string& user = MySqlServer().User;
  const std::string& password = MySqlServer().Password;
  std::string sections;
  for (const char* section : {"LOCAL", "LOJA", "GERENCIA", "QUORVAN"})
    sections += "[" + std::string(section) + "]\r\nUSUARIO=" + user + "\r\nSENHA=%s\r\n";
  struct Case {
    std::string password;
    int exit_code;
    std::string output;
  };
  for (const Case& c : {Case{"wrong-" + password, 1, "Access denied for user '" + user + "'"},
                        Case{password, 0, "progresso 100% (2/2)\n"}}) {
    std::string text = sections;
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, c.password);
    std::ofstream(dir_ + "/credenciais.ini", std::ios::binary) << text;
    const ShellRun run = RunShellJoined(Command(ini, "--yes --log -") + " < /dev/null");
    EXPECT_EQ(run.ExitCode, c.exit_code) << run.Out;
    EXPECT_NE(run.Out.find(c.output), std::string::npos) << run.Out;
  }
}

// The unattended closing never reads the terminal (a typed "n" would refuse), closes a day without
// a closing with one copy per product and logs it as automatic with every box; run again, it finds
// today's closing complete, says when it was done and writes nothing; the operator's closing still
// adds a copy of its own, logged as manual. The history page tells the two apart. The closing's
// notification goes out as the window sends it, only for the run that closed.
TEST_F(ClosingCommandTest, AutoClosesADayOnceThenHasNothingToDo) {
  const auto& smtp = SmtpServer();
  const std::string from = "auto-" + std::to_string(::getpid()) + "@zel.test";
  const std::string ini = store_.WriteIni(
      dir_, "ATIVO=T",
      "ENVIAEMAIL=S\r\nEMAIL1=ana@store.test\r\nCONTATO1=Ana\r\nSSL=0\r\nTLS=1\r\nSMTPSERVIDOR=" +
          smtp.Host + "\r\nSMTPPORTA=" + std::to_string(smtp.Port) + "\r\nSMTPREMETENTE=" + from +
          "\r\nSMTPCONTA=" + smtp.User + "\r\nSMTPSENHA=" + smtp.Password);
  const SpoolWatch spool(smtp.SpoolDir);
  const ShellRun first =
      RunShellJoined("printf 'n\\n' | " + Command(ini, "--auto --evening 00:00"));
  EXPECT_EQ(first.ExitCode, 0) << first.Out;
  EXPECT_EQ(spool.NewMessages(from).size(), 1u) << first.Out;
  EXPECT_NE(first.Out.find("Momento!!!\n> sim\n"), std::string::npos) << first.Out;
  EXPECT_NE(first.Out.find("[Atenção] O Formulario jà pode ser Fechado\n"), std::string::npos);
  EXPECT_EQ(TodaysCopies(), std::vector<std::string>{"1|2"});
  const std::string log = LogText();
  for (const char* line :
       {"closing (automatic): start", "closing: confirmed (automatico, ATIVO T)",
        "box [ZEL SISTEMAS, Atenção]  Confirma o Dovazodudo ra Vazazud Neste Momento!!! -> yes",
        "box [Atenção] O Formulario jà pode ser Fechado", "closing (automatic): done"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  const std::vector<std::string> done_at =
      store_.Rows(StoreDb::Store, "SELECT TIME_FORMAT(MAX(Hora), '%H:%i') FROM estoque");
  const ShellRun second = RunShellJoined(Command(ini, "--auto --evening 00:00") + " < /dev/null");
  EXPECT_EQ(second.ExitCode, 0) << second.Out;
  EXPECT_NE(second.Out.find("* fechamento de " + FormatDate(SystemClock().Today()) +
                            " já feito às " + done_at.at(0) + "; nada a fazer\n"),
            std::string::npos)
      << second.Out;
  EXPECT_EQ(second.Out.find("Confirma"), std::string::npos) << second.Out;
  EXPECT_EQ(TodaysCopies(), std::vector<std::string>{"1|2"});
  EXPECT_EQ(spool.NewMessages(from).size(), 1u) << second.Out;
  EXPECT_NE(LogText().find("note: fechamento de "), std::string::npos) << LogText();
  // The history page marks today's closing with its mode, from the journal of copies.
  const std::string page = dir_ + "/historico.html";
  auto todays_note = [&] {
    const ShellRun history =
        RunShellJoined(std::string("'") + ZELCHECK_PATH + "' history --batch --days 1 --ini '" +
                       ini + "' --html '" + page + "'");
    EXPECT_EQ(history.ExitCode, 0) << history.Out;
    std::ifstream in(page, std::ios::binary);
    std::stringstream html;
    html << in.rdbuf();
    const std::string text = html.str();
    // The day table's only row (--days 1): its note cell.
    const std::string cell = "<td data-rotulo=\"Observação\">";
    const size_t note = text.find(cell, text.find("<table id=\"tabela\""));
    return note == std::string::npos
               ? text
               : text.substr(note + cell.size(), text.find("</td>", note) - note - cell.size());
  };
  EXPECT_EQ(todays_note(), "automático");

  const ShellRun manual = RunShellJoined(Command(ini, "--yes") + " < /dev/null");
  EXPECT_EQ(manual.ExitCode, 0) << manual.Out;
  EXPECT_EQ(TodaysCopies(), std::vector<std::string>{"2|2"});
  EXPECT_NE(LogText().find("closing: confirmed (manual, ATIVO T)"), std::string::npos);
  EXPECT_EQ(todays_note(),
            "fechado 2 vezes (valor contado uma vez por produto); automático e manual");

  EXPECT_EQ(RunShellJoined(Command(ini, "--auto --yes")).ExitCode, 2);
  EXPECT_EQ(RunShellJoined(Command(ini, "--auto --no")).ExitCode, 2);
}

// What today's history already holds decides: a copy of every selected product, today, whatever
// branch code its rows carry (a start that generated the fixed payables stamps another), is a
// closing; anything less is closed again (one more copy of each product).
TEST_F(ClosingCommandTest, AutoClosesUnlessTodayHoldsEveryProductWhateverItsBranchCode) {
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  struct Case {
    const char* what;
    const char* rows;  // (Codigoproduto, Data, codigofilial, Hora) already in the history
    std::vector<std::string> copies_after;  // of branch 0, today
    const char* done_at;                    // "HH:MM" when there is nothing to do
  };
  const Case cases[] = {
      {"yesterday's closing",
       "(1, CURDATE() - INTERVAL 1 DAY, 0, '20:00'), "
       "(2, CURDATE() - INTERVAL 1 DAY, 0, '20:00')",
       {"1|2"},
       nullptr},
      {"a closing stamped with another branch code",
       "(1, CURDATE(), 7, '20:00'), (2, CURDATE(), 7, '20:00')",
       {},
       "20:00"},
      {"one product of two", "(1, CURDATE(), 0, '20:00')", {"1|1", "2|1"}, nullptr},
      {"another machine's complete closing",
       "(1, CURDATE(), 0, '07:05'), (2, CURDATE(), 0, '07:06')",
       {"1|2"},
       "07:06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.Exec(StoreDb::Store, "DELETE FROM estoque");
    store_.Exec(StoreDb::Store,
                "INSERT INTO estoque (Codigoproduto, Data, codigofilial, Hora) VALUES " +
                    std::string(c.rows));
    const std::vector<std::string> before =
        store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque");
    const ShellRun run =
        RunShellJoined(Command(ini, "--auto --evening 00:00 --log -") + " < /dev/null");
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_EQ(TodaysCopies(), c.copies_after) << run.Out;
    const bool nothing_to_do = c.done_at != nullptr;
    EXPECT_EQ(run.Out.find("já feito às " + std::string(nothing_to_do ? c.done_at : "") +
                           (nothing_to_do ? "; nada a fazer" : "")) != std::string::npos,
              nothing_to_do)
        << run.Out;
    if (nothing_to_do) {
      EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), before);
    }
  }
}

// A day closed by the day's first start, which generated the month's fixed payables and so
// stamped its rows with branch code 0, is closed for the unattended run that follows, whose start
// reads the branch's own code: it copies nothing.
TEST_F(ClosingCommandTest, AutoDoesNotCopyADayClosedByTheStartThatGeneratedTheFixedPayables) {
  store_.Exec(StoreDb::Local, "INSERT INTO Filial (Codigofilial, Nomefilial) VALUES (4, 'Centro')");
  store_.Exec(StoreDb::Local,
              "INSERT INTO Fornecedor (CodigoFornecedor, Nome, CodigoGerencial, Gerencial, valor, "
              "diavenc) VALUES (7, 'Aluguel Ltda', 12, 'Aluguel', 1500, '5')");
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T\r\nLANCAPAGARFIXA=S", "ENVIAEMAIL=N");
  const ShellRun first = RunShellJoined(Command(ini, "--yes") + " < /dev/null");
  ASSERT_EQ(first.ExitCode, 0) << first.Out;
  ASSERT_EQ(store_.Rows(StoreDb::Local, "SELECT COUNT(*) FROM Pagar"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(TodaysCopies(), std::vector<std::string>{"1|2"});  // branch 0
  const std::vector<std::string> rows =
      store_.Rows(StoreDb::Store, "SELECT Controle, codigofilial FROM estoque ORDER BY Controle");

  const ShellRun night =
      RunShellJoined(Command(ini, "--auto --evening 00:00 --log -") + " < /dev/null");
  EXPECT_EQ(night.ExitCode, 0) << night.Out;
  EXPECT_NE(night.Out.find("já feito às"), std::string::npos) << night.Out;
  EXPECT_EQ(
      store_.Rows(StoreDb::Store, "SELECT Controle, codigofilial FROM estoque ORDER BY Controle"),
      rows);
}

// A store server that refuses the connection: the unattended closing ends at once with status 1
// and the error, without asking anything.
TEST_F(ClosingCommandTest, AutoOnAServerThatRefusesEndsWithStatusOneAndTheError) {
  // A port nobody listens on: bound once to learn a free number, then closed.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(probe);
  const std::string ini = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  std::string text;
  {
    std::ifstream in(ini, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::string port = "PORTA=" + std::to_string(MySqlServer().Port);
  for (size_t at; (at = text.find(port)) != std::string::npos;)
    text.replace(at, port.size(), "PORTA=" + std::to_string(ntohs(address.sin_port)));
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;

  const ShellRun run = RunShellJoined("printf 's\\n' | " + Command(ini, "--auto --evening 00:00"));
  EXPECT_EQ(run.ExitCode, 1) << run.Out;
  EXPECT_NE(run.Out.find("zelcheck closing: start-up (data module) ended by an error: "),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("zelcheck closing: closing ended by an error: "), std::string::npos)
      << run.Out;
  EXPECT_NE(LogText().find("closing (automatic): ended by an error"), std::string::npos)
      << LogText();
}

// A closing process killed in the middle of its copy leaves its rows and its record behind; the
// unattended closing removes that copy first, then writes one copy of every product.
TEST_F(ClosingCommandTest, AutoAfterAClosingProcessWasKilledLeavesOneCopyOfEachProduct) {
  constexpr int kProducts = 300, kSlowProduct = 120;
  store_.Exec(StoreDb::Local,
              "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
              "ativo) SELECT seq, CONCAT('Produto ', seq), 10, 7, seq, 'S' FROM seq_3_to_" +
                  std::to_string(kProducts));
  // The server holds the copy at one product for a while, so that the process is killed with the
  // rows before that one written.
  store_.Exec(StoreDb::Store,
              "CREATE TRIGGER slow_copy BEFORE INSERT ON estoque FOR EACH ROW "
              "IF NEW.Codigoproduto = " +
                  std::to_string(kSlowProduct) + " THEN DO SLEEP(3); END IF");
  const std::string ini = store_.WriteIni(dir_, "ATIVO=A", "ENVIAEMAIL=N");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(ZELCHECK_PATH, "zelcheck", "closing", "--yes", "--ini", ini.c_str(), "--log", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::stoi(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque").at(0)) <
             kSlowProduct - 1 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the closing ended before it was killed";
  ASSERT_TRUE(fs::exists(dir_ + "/zel-closing-pending.txt"));

  const ShellRun run =
      RunShellJoined(Command(ini, "--auto --evening 00:00 --log -") + " < /dev/null");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_NE(run.Out.find("* Transferência anterior incompleta de "), std::string::npos) << run.Out;
  EXPECT_EQ(TodaysCopies(), std::vector<std::string>{"1|" + std::to_string(kProducts)}) << run.Out;
  EXPECT_FALSE(fs::exists(dir_ + "/zel-closing-pending.txt"));
}

}  // namespace
}  // namespace zel::test
