// zelcheck: command-line checks for store technicians. `zelcheck COMMAND [options]`.
//
// The process takes its locale from the environment, as a command-line program should; what the
// commands print does not depend on it (numbers go through the locale-independent helpers).
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

#include "command_registry.h"

namespace zelcheck {

std::vector<CommandInfo>& Commands() {
  static std::vector<CommandInfo> commands;
  return commands;
}

}  // namespace zelcheck

namespace {

void PrintUsage() {
  std::fprintf(stderr, "usage: zelcheck COMMAND [options]\ncommands:\n");
  for (const auto& c : zelcheck::Commands()) std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage();
    return argc < 2 ? 2 : 0;
  }
  for (const auto& command : zelcheck::Commands()) {
    if (std::strcmp(command.name, argv[1]) != 0) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
      return command.handler(args);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelcheck %s: %s\n", command.name, e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "zelcheck: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}
