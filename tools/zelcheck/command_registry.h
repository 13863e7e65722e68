// Subcommands of zelcheck. A command file registers itself with a static `RegisterCommand` object:
//   static const zelcheck::RegisterCommand kSettings{"settings", "[--ini PATH]", &RunSettings};
// The handler receives the arguments after the command name and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace zelcheck {

using CommandHandler = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
  const char* name;
  const char* usage;
  CommandHandler handler;
};

std::vector<CommandInfo>& Commands();

struct RegisterCommand {
  RegisterCommand(const char* name, const char* usage, CommandHandler handler) {
    Commands().push_back({name, usage, handler});
  }
};

}  // namespace zelcheck
