// Starting another program and waiting for it while the window stays responsive.
//
// The argument text is handed to the program as it stands, as one argument (argv[1]), so the
// program receives it byte for byte, blanks included; an empty argument text passes no argument.
// The program starts in the current directory with this process's environment and standard
// streams.
//
// RunAndWait waits in slices of 100 ms; after every slice that passes with the program still
// running it handles the pending window events and stops waiting once the application has been
// asked to end. A program left running then is still reaped when it ends (no zombie remains).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui_host.h"

namespace zel {

// The argument prefix of the cash-register maintenance program (one trailing blank).
inline constexpr std::string_view kSiblingArgumentPrefix = "QAIysfrqrgo ";

// Starts `program_file` with `argument_text` and waits for it (see above). False when the program
// could not be started (not executable, not a program); true otherwise.
bool RunAndWait(const std::string& program_file, const std::string& argument_text,
                UiHost& ui = CurrentUiHost());

// Runs the sibling program with kSiblingArgumentPrefix + `argument_text` and waits for it. When no
// file exists at `program_file`, shows `display_name` + " não instalado" (caption "ERRO", flags 16)
// and raises the silent abort (EAbort). A start failure of an existing file passes silently.
void RunSiblingProgram(const std::string& program_file, const std::string& argument_text,
                       const std::string& display_name, UiHost& ui = CurrentUiHost());

}  // namespace zel
