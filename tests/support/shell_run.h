// Runs a program the way a technician would, through the shell, and keeps what it wrote: the
// tests of the command-line programs read their exit status and both output streams from here.
#pragma once

#include <string>

namespace zel::test {

struct ShellRun {
  int ExitCode = -1;  // -1 when the shell could not start or the program did not exit normally
  std::string Out;    // standard output
  std::string Err;    // standard error (empty when the command sends it elsewhere, as with 2>&1);
                      // when the command could not be run at all, why
};

// Runs `command` with /bin/sh and waits for it. Standard error goes through a private temporary
// file, so the two streams never mix unless the command itself joins them.
ShellRun RunShell(const std::string& command);

}  // namespace zel::test
