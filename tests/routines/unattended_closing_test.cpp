// The unattended closing (`zelcheck closing --auto`) as the timer runs it, against the test store
// and the test SMTP server: the night it closes (ZEL_TEST_NOW sets its clock), a window left at its
// confirmation box, the register program it does not start, the alert when the day is not closed
// (and the alert's own failure), and `zelcheck alert`, the unit that tells a run that died.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../mail/mime_peer.h"
#include "../mail/smtp_spool.h"
#include "platform/day_count.h"
#include "platform/exclusive_file_lock.h"
#include "routines/clock.h"
#include "store_databases.h"
#include "support/dropping_listener.h"
#include "support/file_text.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// A zelcheck process whose standard input the test writes and whose output it reads.
class Talking {
 public:
  explicit Talking(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Talking() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (at most 30 s) until the output holds `text`.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Read().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  void Type(const std::string& text) { (void)!::write(in_, text.data(), text.size()); }
  // Closes its input and waits for it; the exit status.
  int Finish() {
    ::close(in_);
    in_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    Read();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Read() {
    char chunk[4096];
    for (ssize_t got; (got = ::read(out_, chunk, sizeof chunk)) > 0;) output_.append(chunk, got);
    return output_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// The day-count value of today's date at hh:mm:ss, as ZEL_TEST_NOW text.
std::string TestNow(int day_offset, const char* time) {
  return IsoDateText(SystemClock().Today() + day_offset) + " " + time;
}

class UnattendedClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshCaseDirectory("zel-unattended");
    from_ = "night-" + std::to_string(::getpid()) + "@zel.test";
    store_.AddStoreWithRiceAndBeans();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Admin.ini with the test SMTP server as the store's mail account (`smtp_port` 0: its own).
  std::string Ini(int smtp_port = 0) const {
    const auto& smtp = SmtpServer();
    return store_.WriteIni(
        dir_, "ATIVO=T",
        "ENVIAEMAIL=S\r\nEMAIL1=ana@store.test\r\nCONTATO1=Ana\r\nSSL=0\r\nTLS=1\r\n"
        "SMTPSERVIDOR=" +
            smtp.Host + "\r\nSMTPPORTA=" + std::to_string(smtp_port ? smtp_port : smtp.Port) +
            "\r\nSMTPREMETENTE=" + from_ + "\r\nSMTPCONTA=" + smtp.User +
            "\r\nSMTPSENHA=" + smtp.Password);
  }
  // zelcheck with the clock at `now` (empty: the machine's) and the run log in the case's folder.
  ShellRun Zelcheck(const std::string& now, const std::string& args) const {
    const std::string clock = now.empty() ? "" : "ZEL_TEST_NOW='" + now + "' ";
    return RunShell(clock + "'" + ZELCHECK_PATH + "' " + args + " < /dev/null 2>&1");
  }
  ShellRun Auto(const std::string& ini, const std::string& now, const std::string& extra = "") {
    return Zelcheck(now, "closing --auto --ini '" + ini + "' " + extra);
  }
  std::string LogText() const { return FileText(dir_ + "/zel-closing.log"); }
  // History rows of `day` (0 today, -1 yesterday) for branch 0: "copies|products" lines.
  std::vector<std::string> Copies(int day) {
    return store_.Rows(StoreDb::Store,
                       "SELECT n, COUNT(*) FROM (SELECT Codigoproduto, COUNT(*) AS n FROM estoque "
                       "WHERE Data = CURDATE() + INTERVAL " +
                           std::to_string(day) +
                           " DAY AND codigofilial = 0 GROUP BY Codigoproduto) AS c GROUP BY n");
  }
  // The alerts that arrived since `spool` was made: subject and body as a mail reader shows them.
  std::vector<std::map<std::string, std::string>> Alerts(const SpoolWatch& spool) const {
    std::vector<std::map<std::string, std::string>> alerts;
    for (const SpooledMessage& message : spool.NewMessages(from_)) {
      std::vector<std::string> lines;
      std::istringstream data(message.Data);
      for (std::string line; std::getline(data, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
      }
      std::map<std::string, std::string> parsed = ParseWithPython(lines);
      for (const auto& [key, value] : parsed)
        if (key.ends_with(".body")) parsed["body"] += value;
      alerts.push_back(std::move(parsed));
    }
    return alerts;
  }

  StoreDatabases store_;
  std::string dir_, from_;
};

const std::vector<std::string> kOneCopyEach{"1|2"};
const std::vector<std::string> kNone{};

// A window (here `zelcheck closing` at its confirmation prompt) waiting for its operator does not
// hold the machine's closing lock: the night's run closes the day meanwhile, and the operator's
// answer afterwards still works.
TEST_F(UnattendedClosingTest, AWindowAtItsConfirmationBoxDoesNotStopTheNight) {
  const std::string ini = Ini();
  Talking window({ZELCHECK_PATH, "closing", "--ini", ini});
  ASSERT_TRUE(window.WaitFor("Neste Momento!!!\n(s/n)? ")) << window.Read();

  const ShellRun night = Auto(ini, "", "--evening 00:00");
  EXPECT_EQ(night.ExitCode, 0) << night.Out;
  EXPECT_EQ(night.Out.find("Outro fechamento"), std::string::npos) << night.Out;
  EXPECT_EQ(Copies(0), kOneCopyEach) << night.Out;

  window.Type("n\n");
  EXPECT_EQ(window.Finish(), 0) << window.Read();
  EXPECT_EQ(Copies(0), kOneCopyEach);
}

// The night is the night: a run started before the evening (the timer's catch-up at boot) copies
// nothing; it finds the previous day closed, or reports it missed and mails the store; the
// evening's run then closes the day, which the morning did not take.
TEST_F(UnattendedClosingTest, AMorningCatchUpReportsThePreviousDayAndLeavesTheEveningItsClosing) {
  const std::string ini = Ini();
  const std::string yesterday = IsoDateText(SystemClock().Today() - 1);
  {
    const SpoolWatch spool(SmtpServer().SpoolDir);
    const ShellRun morning = Auto(ini, TestNow(0, "08:00:00"));
    EXPECT_EQ(morning.ExitCode, 1) << morning.Out;
    EXPECT_NE(morning.Out.find("resumo: dia=" + yesterday +
                               " situacao=perdido linhas=0 valor_custo=0.00 email=nenhum "
                               "alerta=enviado\n"),
              std::string::npos)
        << morning.Out;
    EXPECT_EQ(morning.Out.find("Confirma"), std::string::npos) << morning.Out;
    EXPECT_EQ(Copies(0), kNone);
    EXPECT_NE(LogText().find("closing: day " + yesterday + " missed"), std::string::npos)
        << LogText();
    const auto alerts = Alerts(spool);
    ASSERT_EQ(alerts.size(), 1u) << morning.Out;
    const std::string day = FormatDate(SystemClock().Today() - 1);
    EXPECT_EQ(alerts[0].at("subject"),
              "Fechamento automático não realizado - Loja Centro - " + day);
    const std::string body = alerts[0].at("body");
    for (const std::string& text :
         {std::string("Loja: Loja Centro"), "Dia: " + day,
          "Erro: o fechamento automático de " + day + " não aconteceu no horário (23:00)",
          std::string("O que fazer: O estoque final de ")})
      EXPECT_NE(body.find(text), std::string::npos) << text << "\n" << body;
  }
  // Yesterday closed: the catch-up has nothing to report.
  store_.Exec(StoreDb::Store,
              "INSERT INTO estoque (Codigoproduto, Data, codigofilial, Hora, Quantidade, custo) "
              "VALUES (1, CURDATE() - INTERVAL 1 DAY, 0, '23:00', 3, 7), "
              "(2, CURDATE() - INTERVAL 1 DAY, 0, '23:00', 4, 5)");
  const ShellRun second = Auto(ini, TestNow(0, "09:30:00"));
  EXPECT_EQ(second.ExitCode, 0) << second.Out;
  EXPECT_NE(second.Out.find("resumo: dia=" + yesterday +
                            " situacao=ja-fechado linhas=2 valor_custo=41.00 email=nenhum\n"),
            std::string::npos)
      << second.Out;
  EXPECT_EQ(Copies(0), kNone);

  const ShellRun evening = Auto(ini, TestNow(0, "23:00:00"));
  EXPECT_EQ(evening.ExitCode, 0) << evening.Out;
  EXPECT_EQ(Copies(0), kOneCopyEach) << evening.Out;
  EXPECT_NE(evening.Out.find("resumo: dia=" + IsoDateText(SystemClock().Today()) +
                             " situacao=fechado linhas=2 valor_custo=41.00 email=enviado\n"),
            std::string::npos)
      << evening.Out;
}

// A run on time that waits for this machine's closing lock past midnight copies nothing (neither
// the night's date nor the next day's fits the stock it would copy) and reports the day missed.
TEST_F(UnattendedClosingTest, ARunThatWaitsPastMidnightCopiesNothingAndReportsTheDayMissed) {
  const std::string ini = Ini();
  ExclusiveFileLock held;
  ASSERT_EQ(held.Take(dir_ + "/zel-closing.lock", "teste").Result,
            ExclusiveFileLock::Outcome::Taken);
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    held.Release();
  });
  const ShellRun night = Auto(ini, TestNow(0, "23:59:57"));
  release.join();
  EXPECT_EQ(night.ExitCode, 1) << night.Out;
  EXPECT_NE(night.Out.find(" situacao=perdido "), std::string::npos) << night.Out;
  EXPECT_NE(LogText().find("missed: the copy would have begun after midnight"), std::string::npos)
      << LogText();
  EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"0"});
}

// A register left open: the unattended run says so in the run log, does not start the register
// program (absent here, as the package does not ship it), and closes the day with status 0.
TEST_F(UnattendedClosingTest, ARegisterLeftOpenIsLoggedAndTheDayStillCloses) {
  store_.Exec(StoreDb::Local,
              "INSERT INTO abrefechacaixa (NumCaixa, DataAbertura, turno) VALUES ('1', CURDATE() "
              "- INTERVAL 3 DAY, 0)");
  const ShellRun night =
      Auto(store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N"), "", "--evening 00:00");
  EXPECT_EQ(night.ExitCode, 0) << night.Out;
  EXPECT_NE(night.Out.find("O Caixa não foi Fechado"), std::string::npos) << night.Out;
  EXPECT_EQ(night.Out.find("não instalado"), std::string::npos) << night.Out;
  EXPECT_NE(LogText().find("cash register left open; Plinoras.exe not started (unattended run)"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(Copies(0), kOneCopyEach);
  EXPECT_NE(night.Out.find(" situacao=fechado linhas=2 valor_custo=41.00 email=desligado\n"),
            std::string::npos)
      << night.Out;
}

// An alert that cannot be sent (nobody listens on the mail port) is logged and named in the
// summary, and the run still ends with the day's status.
TEST_F(UnattendedClosingTest, AnAlertThatCannotBeSentIsLogged) {
  const int closed_port = RefusingPort();
  const ShellRun morning = Auto(Ini(closed_port), TestNow(0, "07:00:00"));
  EXPECT_EQ(morning.ExitCode, 1) << morning.Out;
  EXPECT_NE(morning.Out.find(" situacao=perdido linhas=0 valor_custo=0.00 email=nenhum "
                             "alerta=falhou\n"),
            std::string::npos)
      << morning.Out;
  EXPECT_NE(LogText().find("alert: not sent: falhou: SMTP Error:"), std::string::npos) << LogText();
}

// `zelcheck alert`, started by systemd when the service failed: a run killed by a signal is mailed
// with its cause; a run that ended with status 1 has sent its own alert, so nothing goes twice.
TEST_F(UnattendedClosingTest, TheFailureUnitMailsARunThatDiedAndNotOneThatReported) {
  const std::string ini = Ini();
  struct Case {
    const char* monitor;
    size_t alerts;
    const char* cause;
  };
  for (const Case& c :
       {Case{"MONITOR_SERVICE_RESULT=signal MONITOR_EXIT_CODE=killed MONITOR_EXIT_STATUS=KILL", 1,
             "foi encerrado pelo sinal KILL"},
        Case{"MONITOR_SERVICE_RESULT=exit-code MONITOR_EXIT_CODE=exited MONITOR_EXIT_STATUS=1", 0,
             ""}}) {
    SCOPED_TRACE(c.monitor);
    const SpoolWatch spool(SmtpServer().SpoolDir);
    const ShellRun run = RunShell(
        std::string(c.monitor) + " MONITOR_UNIT=zel-fechamento-auto.service ZEL_TEST_NOW='" +
        TestNow(0, "23:10:00") + "' '" + ZELCHECK_PATH + "' alert --ini '" + ini + "' 2>&1");
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    const auto alerts = Alerts(spool);
    ASSERT_EQ(alerts.size(), c.alerts) << run.Out;
    if (c.alerts == 0) continue;
    const std::string today = FormatDate(SystemClock().Today());
    EXPECT_EQ(alerts[0].at("subject"),
              "Fechamento automático não realizado - Loja Centro - " + today);
    const std::string body = alerts[0].at("body");
    EXPECT_NE(body.find("Erro: o serviço zel-fechamento-auto.service " + std::string(c.cause)),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Dia: " + today), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace zel::test
