// zelcheck alert [--ini PATH] [--log PATH] [--evening HH:MM]: the alert of an unattended closing
// whose service ended without telling anyone, for the unit zel-fechamento-alerta.service that
// systemd starts through OnFailure= of zel-fechamento-auto.service. It reads what systemd hands
// such a unit (MONITOR_SERVICE_RESULT, MONITOR_EXIT_CODE, MONITOR_EXIT_STATUS, MONITOR_UNIT) and
// mails the contacts of [GERAL] "Fechamento automático não realizado - <store> - <day>" with the
// cause in Portuguese (routines/closing_alert.h). A run that ended by itself with status 1 has
// already sent its own alert (or logged why it could not): nothing is sent again.
//
// The day is the night's (routines/unattended_night.h, --evening as for `closing --auto`).
// ZEL_TEST_NOW starts the clock at a given moment (tests).
//
// Exit status: 0 when the alert was sent or was not due; 1 when it could not be sent (the cause
// on standard error and in the run log); 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "cli_options.h"
#include "command_registry.h"
#include "platform/ansi_text.h"
#include "routines/store_program.h"
#include "routines/terminal_ui.h"
#include "unattended_options.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// How the service ended, in Portuguese, from systemd's MONITOR_* variables.
std::string ServiceEnd(const std::string& unit) {
  const std::string result = Variable("MONITOR_SERVICE_RESULT");
  const std::string code = Variable("MONITOR_EXIT_CODE");
  const std::string status = Variable("MONITOR_EXIT_STATUS");
  std::string how;
  if (result == "timeout")
    how = "passou do tempo limite do serviço (TimeoutStartSec) e foi encerrado";
  else if (code == "killed" || code == "dumped")
    how = "foi encerrado pelo sinal " + status + (code == "dumped" ? " (com core dump)" : "");
  else if (code == "exited")
    how = "terminou com o status " + status;
  else
    how = "terminou sem informar o resultado";
  if (!result.empty()) how += " (resultado do systemd: " + result + ")";
  return zel::Ansi("o serviço " + unit + " " + how +
                   "; o fechamento do dia pode não ter sido feito.");
}

int RunAlert(zel::StoreProgramOptions options) {
  const std::unique_ptr<zel::Clock> test_clock = zelcheck::TestClock();
  if (test_clock) options.TimeSource = test_clock.get();
  const std::string unit =
      Variable("MONITOR_UNIT").empty() ? "zel-fechamento-auto.service" : Variable("MONITOR_UNIT");
  options.Unattended = true;
  zel::TerminalUi ui(std::cout, std::cin, false, zel::kIdNo);
  zel::StoreProgram program(ui, options);
  if (Variable("MONITOR_EXIT_CODE") == "exited" && Variable("MONITOR_EXIT_STATUS") == "1") {
    program.Log("alert: " + unit + " ended with status 1 and reported itself; nothing sent");
    std::cout << "zelcheck alert: " << unit << " reported its own failure; nothing sent\n";
    return 0;
  }
  // The store's name and the mail settings; an error here still lets the alert go out.
  program.CreateDataModule();
  const zel::TDateTime now =
      options.TimeSource ? options.TimeSource->Now() : zel::SystemClock().Now();
  zel::UnattendedResult result;
  result.Day = zel::NightOfRun(now, options.EveningFrom).Day;
  result.Error = ServiceEnd(unit);
  result.Advice = zel::Ansi(
      "Veja 'journalctl -u zel-fechamento-auto' e o registro de execução; confira se o dia foi "
      "fechado ('zelcheck history') e, se não foi e ainda for o mesmo dia, faça o fechamento na "
      "janela do programa ou com 'zelcheck closing --auto'.");
  const zel::AlertResult sent = program.SendUnattendedAlert(result);
  std::cout << "zelcheck alert: " << zel::AnsiToUtf8(sent.Text()) << '\n';
  if (sent.What == zel::AlertResult::Kind::Sent) return 0;
  std::fprintf(stderr, "zelcheck alert: alert not sent: %s\n",
               zel::AnsiToUtf8(sent.Text()).c_str());
  return 1;
}

zelcheck::CommandRun SetupAlert(CLI::App& command) {
  auto options = std::make_shared<zel::StoreProgramOptions>();
  zelcheck::AddIniOption(command, options->IniPath);
  command.add_option("--log", options->RunLogPath, "Run log file (default: the program's)")
      ->type_name("PATH");
  zelcheck::AddEveningOption(command, options->EveningFrom);
  return [options] { return RunAlert(*options); };
}

const zelcheck::RegisterCommand kAlert{
    "alert", "Mail the store that the unattended closing's service ended without reporting",
    &SetupAlert};

}  // namespace
