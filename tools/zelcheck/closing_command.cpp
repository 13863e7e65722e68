// zelcheck closing [--ini PATH] [--yes|--no|--auto [--evening HH:MM]] [--log PATH]: runs the
// program's start-up (data module, then the start-up bookkeeping with the fixed payables) and then
// the stock closing, with the terminal's user-interface operations: every message box is a line
// "[caption] text", a Yes/No box is answered by --yes / --no or read from the terminal, progress is
// a bar on a terminal and a few percentage lines otherwise. It runs the same code as the window.
//
// --auto is the unattended closing (the package's timer runs it): nothing is read from the
// terminal, every Yes/No box is answered Yes, every box also goes to the run log, the
// cash-register program is not started, and the closing runs only when the day is not yet
// complete in the history table (else a note says so and nothing is written). The day is the
// night's (routines/unattended_night.h): a run that starts before --evening (the timer's time,
// 23:00 by default) is late for the previous day, copies nothing and reports that day as missed
// when it has no closing. When the day was not closed the contacts of [GERAL] get the alert mail
// "Fechamento automático não realizado ..." (routines/closing_alert.h). The run ends with one
// summary line on standard output (also in the run log):
//   resumo: dia=YYYY-MM-DD situacao=fechado|ja-fechado|perdido|falhou linhas=N valor_custo=V
//           email=enviado|falhou|desligado|nenhum [alerta=enviado|falhou|sem-contato]
// (one line; linhas and valor_custo are the day's history, every branch code, "?" when unread).
// ZEL_TEST_NOW="YYYY-MM-DD HH:MM:SS" starts the program's clock at that moment (tests).
//
// A refused confirmation (--no, "n", or the end of input) is said on stderr: nothing was copied and
// the mail, when configured, is the not-done notice.
//
// Exit status: 0 when every handler ran to its end (with --auto: when the day is closed, by this
// run or before it, or a late run found the previous day closed); 1 when an error or a silent
// abort ended one (with --auto: the day was not closed; the alert says why); 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"
#include "routines/store_program.h"
#include "routines/terminal_ui.h"
#include "unattended_options.h"

namespace {

// The first word of a result text ("falhou: ..." -> "falhou").
std::string Word(const std::string& text) { return text.substr(0, text.find(':')); }

std::string SummaryLine(const zel::UnattendedResult& r, const std::optional<zel::DayHistory>& day,
                        const std::optional<zel::AlertResult>& alert) {
  using Kind = zel::UnattendedResult::Kind;
  const char* state = r.What == Kind::Closed          ? "fechado"
                      : r.What == Kind::AlreadyClosed ? "ja-fechado"
                      : r.What == Kind::Missed        ? "perdido"
                                                      : "falhou";
  std::string line = "resumo: dia=" + zel::IsoDateText(r.Day) + " situacao=" + state +
                     " linhas=" + (day ? std::to_string(day->Rows) : "?") +
                     " valor_custo=" + (day ? zel::FloatToFixedText(day->CostValue, 2) : "?") +
                     " email=" + Word(r.Mail);
  if (alert) {
    using Sent = zel::AlertResult::Kind;
    line += std::string(" alerta=") + (alert->What == Sent::Sent        ? "enviado"
                                       : alert->What == Sent::NoContact ? "sem-contato"
                                                                        : "falhou");
  }
  return line;
}

int RunClosing(zel::StoreProgramOptions options, std::optional<int> answer) {
  const bool automatic = options.Unattended;
  if (options.IniPath.empty()) options.IniPath = zel::AdminIniPath();
  const std::unique_ptr<zel::Clock> test_clock = zelcheck::TestClock();
  if (test_clock) options.TimeSource = test_clock.get();

  zel::TerminalUi ui(std::cout, std::cin, ::isatty(STDOUT_FILENO) == 1, answer);
  zel::StoreProgram program(ui, options);
  int status = 0;
  auto run = [&](const char* name, zel::HandlerOutcome outcome) {
    if (outcome == zel::HandlerOutcome::Completed) return;
    status = 1;
    if (outcome == zel::HandlerOutcome::SilentAbort)
      std::fprintf(stderr, "zelcheck closing: %s ended by a silent abort\n", name);
    else
      std::fprintf(stderr, "zelcheck closing: %s ended by an error: %s\n", name,
                   zel::AnsiToUtf8(program.LastFailure()).c_str());
  };
  run("start-up (data module)", program.CreateDataModule());
  run("start-up (bookkeeping)", program.WindowCreated());
  zel::UnattendedResult result;
  run("closing", automatic ? program.AutomaticClosing(&result) : program.TransferenciaClicked());
  if (automatic) {
    std::optional<zel::AlertResult> alert;
    if (!result.DayClosed()) alert = program.SendUnattendedAlert(result);
    const std::string summary = SummaryLine(result, program.HistoryOf(result.Day), alert);
    program.Log(summary);
    std::cout << zel::AnsiToUtf8(summary) << '\n';
    status = result.DayClosed() ? 0 : 1;
  }
  if (program.ClosingRefused())
    std::fprintf(stderr,
                 "zelcheck closing: fechamento recusado (resposta Não): nada foi copiado; o aviso "
                 "por e-mail, se configurado, diz que não foi efetuado\n");
  program.WindowClosing();
  std::cout.flush();
  if (!program.RunLogPath().empty())
    std::fprintf(stderr, "zelcheck closing: run log %s\n", program.RunLogPath().c_str());
  return status;
}

struct ClosingOptions {
  zel::StoreProgramOptions store;
  bool yes = false, no = false, automatic = false;
};

zelcheck::CommandRun SetupClosing(CLI::App& command) {
  auto o = std::make_shared<ClosingOptions>();
  zelcheck::AddIniOption(command, o->store.IniPath);
  command.add_option("--log", o->store.RunLogPath, "Run log file (default: the program's)")
      ->type_name("PATH");
  CLI::Option* yes = command.add_flag("--yes", o->yes, "Answer Yes to every Yes/No box");
  CLI::Option* no = command.add_flag("--no", o->no, "Answer No to every Yes/No box")->excludes(yes);
  CLI::Option* automatic =
      command
          .add_flag("--auto", o->automatic,
                    "Unattended closing: only when the day is not yet complete, Yes to every box")
          ->excludes(yes)
          ->excludes(no);
  zelcheck::AddEveningOption(command, o->store.EveningFrom)->needs(automatic);
  return [o] {
    std::optional<int> answer;
    if (o->yes || o->automatic) answer = zel::kIdYes;
    if (o->no) answer = zel::kIdNo;
    o->store.Unattended = o->automatic;
    return RunClosing(o->store, answer);
  };
}

const zelcheck::RegisterCommand kClosing{
    "closing", "Run the start-up work and the stock closing from the terminal", &SetupClosing};

}  // namespace
