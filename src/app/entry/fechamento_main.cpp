// The store's stock-closing program: the window, with Admin.ini beside the executable. The command
// line is read first, so that --help and --version need no display.
#include "app/program.h"
#include "app/program_command_line.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (const auto status = zel::ReadProgramCommandLine(argc, argv)) return *status;
  if (!zel::DisplayAvailable()) {
    std::fputs(
        "fechamento: nenhuma tela disponível (DISPLAY não está definido). Abra o programa na "
        "sessão gráfica do operador; num terminal sem tela, use \"zelcheck closing\".\n",
        stderr);
    return 1;
  }
  return zel::RunProgram(argc, argv);
}
