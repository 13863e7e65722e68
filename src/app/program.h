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
//
// ProgramSession holds steps 3 to 5 so that tests can run them inside their own application;
// RunProgram is the whole program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/fechamento_window.h"
#include "app/qt_user_interface.h"
#include "routines/store_program.h"

namespace zel {

class SingleInstanceGuard;
class ProgramSession;

struct ProgramOptions {
  // The single-instance name; empty: the upper-cased file name of the executable.
  std::string InstanceName;
  // Where the store work finds Admin.ini, the sibling program and the run log, and its clock.
  StoreProgramOptions Store;
  // Runs once the session exists, before start-up step 3 (the scripted operator starts here, so
  // that it can answer the boxes of the start-up work too).
  std::function<void(ProgramSession&)> OnSessionCreated;
};

class ProgramSession {
 public:
  // Installs the user-interface operations as the process's host; needs a QApplication.
  explicit ProgramSession(const ProgramOptions& options);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // Steps 3 to 5: the data module, the window with its handlers, the hand-over to a running copy
  // (when `guard` says one runs), the window's creation handler. Returns false when this run was
  // asked to end (a later copy); the window is then not shown.
  bool Start(SingleInstanceGuard& guard);
  // Centres and shows the window.
  void ShowWindow();

  // The main window; nullptr before step 4.
  TFrmFechamento* WindowOrNull() { return window_.get(); }
  TFrmFechamento& Window() { return *window_; }
  QtUserInterface& Ui() { return ui_; }
  StoreProgram& Store() { return *store_; }

 private:
  ProgramOptions options_;
  QtUserInterface ui_;
  std::unique_ptr<StoreProgram> store_;
  std::unique_ptr<TFrmFechamento> window_;
};

// Runs the whole program and returns its exit status.
int RunProgram(int& argc, char** argv, const ProgramOptions& options = {});

// Whether a window can be shown at all: a display (X11 or Wayland) is named in the environment, or
// QT_QPA_PLATFORM chooses a platform of its own. Without one the toolkit would end the process
// with its own English abort.
bool DisplayAvailable();

}  // namespace zel
