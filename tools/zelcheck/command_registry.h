// Subcommands of zelcheck. A command file registers itself with a static `RegisterCommand` object:
//   static const zelcheck::RegisterCommand kSettings{"settings", "Shows the settings ...",
//                                                    &SetupSettings};
// The setup function declares the command's options on its own CLI11 subcommand and returns the
// function that runs the command once the whole command line has been read; that function returns
// the process exit code. The dispatcher (main.cpp) gives every command `--help` (usage on standard
// output, status 0), `--version`, `--opt=value` as well as `--opt value`, and status 2 with the
// offending argument named for anything the command does not declare.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelcheck {

using CommandRun = std::function<int()>;
using CommandSetup = CommandRun (*)(CLI::App& command);
// Rewrites the words after the command's name before they are read, for a command whose options
// follow another tool's habits that the parser cannot express (an option value that must be
// attached, as `-pSECRET`); may be null.
using ArgumentRewrite = void (*)(std::vector<std::string>& words);

struct CommandInfo {
  const char* name;
  const char* description;  // one line, shown in `zelcheck --help`
  CommandSetup setup;
  ArgumentRewrite rewrite = nullptr;
};

std::vector<CommandInfo>& Commands();

struct RegisterCommand {
  RegisterCommand(const char* name, const char* description, CommandSetup setup,
                  ArgumentRewrite rewrite = nullptr) {
    Commands().push_back({name, description, setup, rewrite});
  }
};

// The exit status of a command line that does not read (an unknown option, a missing or bad
// value), as of every command-line program here.
inline constexpr int kUsageError = 2;

}  // namespace zelcheck
