// The store's stock-closing program: the window, with Admin.ini beside the executable. The command
// line is read first, so that --help and --version need no display.
#include "app/program.h"
#include "app/program_command_line.h"

int main(int argc, char** argv) {
  if (const auto status = zel::ReadProgramCommandLine(argc, argv)) return *status;
  return zel::RunProgram(argc, argv);
}
