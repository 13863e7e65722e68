// zelcheck closing [--ini PATH] [--yes|--no|--auto] [--log PATH]: runs the program's start-up
// (data module, then the start-up bookkeeping with the fixed payables) and then the stock closing,
// with the terminal's user-interface operations: every message box is a line "[caption] text", a
// Yes/No box is answered by --yes / --no or read from the terminal, progress is a bar on a terminal
// and a few percentage lines otherwise. It runs the same code as the window.
//
// --auto is the unattended closing (the package's timer runs it): nothing is read from the
// terminal, every Yes/No box is answered Yes, every box also goes to the run log, and the closing
// runs only when today's is not yet complete in the history table (else a note says so and
// nothing is written). The run log names the closing as automatic.
//
// A refused confirmation (--no, "n", or the end of input) is said on stderr: nothing was copied and
// the mail, when configured, is the not-done notice.
//
// Exit status: 0 when every handler ran to its end (with --auto also when there was nothing to
// do); 1 when an error or a silent abort ended one (each named on stderr); 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "command_registry.h"
#include "config/admin_settings.h"
#include "platform/ansi_text.h"
#include "routines/store_program.h"
#include "routines/terminal_ui.h"

namespace {

int RunClosing(zel::StoreProgramOptions options, std::optional<int> answer) {
  const bool automatic = options.Unattended;
  if (options.IniPath.empty()) options.IniPath = zel::AdminIniPath();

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
  run("closing", automatic ? program.AutomaticClosing() : program.TransferenciaClicked());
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
  command
      .add_flag("--auto", o->automatic,
                "Unattended closing: only when today's is not yet complete, Yes to every box")
      ->excludes(yes)
      ->excludes(no);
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
