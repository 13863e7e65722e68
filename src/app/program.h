// The program's start-up sequence and event loop:
//   1. the single-instance guard notes whether another copy runs;
//   2. the Qt application, with the application title and Brazilian regional settings;
//   3. the data module (settings, connections, stock-history table);
//   4. the main window, whose creation runs the start-up bookkeeping, after
//   5. the single-instance hand-over: a later copy asks the first one to come to the front and
//      requests its own end (its start-up work still runs to its end);
//   6. the event loop, until "&Sair" closes the window.
// An error escaping step 3 or the creation handler is shown once and the rest of that step is
// skipped; start-up goes on. The silent abort is never shown.
#pragma once

#include <functional>
#include <string>

#include "app/fechamento_window.h"
#include "app/qt_user_interface.h"
#include "routines/store_program.h"

namespace zel {

struct ProgramOptions {
  // The single-instance name; empty: the upper-cased file name of the executable.
  std::string InstanceName;
  // Where the store work finds Admin.ini, the sibling program and the run log, and its clock.
  StoreProgramOptions Store;
  // Runs once the window is on screen, before the event loop (the scripted operator uses it).
  std::function<void(TFrmFechamento&, QtUserInterface&)> OnWindowShown;
};

// Runs the whole program and returns its exit status.
int RunProgram(int& argc, char** argv, const ProgramOptions& options = {});

}  // namespace zel
