// zelcheck closing [--ini PATH] [--yes|--no] [--log PATH]: runs the program's start-up (data
// module, then the start-up bookkeeping with the fixed payables) and then the stock closing, with
// the terminal's user-interface operations: every message box is a line "[caption] text", a Yes/No
// box is answered by --yes / --no or read from the terminal, progress is a bar on a terminal and a
// few percentage lines otherwise. It runs the same code as the window.
//
// Exit status: 0 when every handler ran to its end; 1 when an error or a silent abort ended one
// (each named on stderr); 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_registry.h"
#include "config/admin_settings.h"
#include "platform/ansi_text.h"
#include "routines/store_program.h"
#include "routines/terminal_ui.h"

namespace {

int RunClosing(const std::vector<std::string>& args) {
  zel::StoreProgramOptions options;
  std::optional<int> answer;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ini" && i + 1 < args.size()) {
      options.IniPath = args[++i];
    } else if (args[i] == "--log" && i + 1 < args.size()) {
      options.RunLogPath = args[++i];
    } else if (args[i] == "--yes" && !answer) {
      answer = zel::kIdYes;
    } else if (args[i] == "--no" && !answer) {
      answer = zel::kIdNo;
    } else {
      std::fprintf(stderr, "usage: zelcheck closing [--ini PATH] [--yes|--no] [--log PATH]\n");
      return 2;
    }
  }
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
  run("closing", program.TransferenciaClicked());
  program.WindowClosing();
  std::cout.flush();
  if (!program.RunLogPath().empty())
    std::fprintf(stderr, "zelcheck closing: run log %s\n", program.RunLogPath().c_str());
  return status;
}

const zelcheck::RegisterCommand kClosing{"closing", "[--ini PATH] [--yes|--no] [--log PATH]",
                                         &RunClosing};

}  // namespace
