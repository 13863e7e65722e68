// zelcheck: command-line checks for store technicians. `zelcheck COMMAND [options]`.
//
// The command line is read by CLI11: `zelcheck --help` lists the commands, `zelcheck COMMAND
// --help` shows a command's options (both on standard output, status 0), `--version` prints the
// release; an unknown command or option, or an option without its value, is named on standard
// error with status 2 before anything runs.
//
// The process takes its locale from the environment, as a command-line program should; what the
// commands print does not depend on it (numbers go through the locale-independent helpers).
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_registry.h"
#include "platform/ansi_text.h"
#include "platform/control_bytes.h"
#include "platform/exceptions.h"
#include "platform/program_version.h"
#include "platform/wipe_text.h"

namespace zelcheck {

std::vector<CommandInfo>& Commands() {
  static std::vector<CommandInfo> commands;
  return commands;
}

}  // namespace zelcheck

namespace {

// Help and version requests end with status 0 and their text on standard output; every other
// parse error prints its message and a hint on standard error and ends with the usage status.
int ParseFailure(const CLI::App& app, const CLI::ParseError& error) {
  const int status = app.exit(error);
  return status == static_cast<int>(CLI::ExitCodes::Success) ? 0 : zelcheck::kUsageError;
}

// A password given on the command line (-pSECRET, --password=SECRET) is blanked in the process's
// own argument list at once, as the command-line client does: every user of the machine reads
// /proc/PID/cmdline. `words` are the arguments as the parser reads them (word for word those of
// argv, after the command's rewrite), where such a password stands as --password=SECRET. A word
// of argv itself that starts with --password= is blanked too, whatever the rewrite made of it (a
// command that refuses a password there has already replaced it in `words`).
void BlankPasswordArguments(int argc, char** argv, const std::vector<std::string>& words) {
  constexpr std::string_view kPassword = "--password=";
  for (int i = 1; i < argc; ++i) {
    const std::size_t length = std::strlen(argv[i]);
    if (length > kPassword.size() &&
        std::string_view(argv[i]).substr(0, kPassword.size()) == kPassword)
      std::memset(argv[i] + kPassword.size(), 'x', length - kPassword.size());
  }
  if (words.size() != static_cast<std::size_t>(argc)) return;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = words[static_cast<std::size_t>(i)];
    if (word.size() <= kPassword.size() || word.substr(0, kPassword.size()) != kPassword) continue;
    const std::string_view secret = word.substr(kPassword.size());
    const std::size_t length = std::strlen(argv[i]);
    if (length < secret.size() ||
        std::string_view(argv[i]).substr(length - secret.size()) != secret)
      continue;
    std::memset(argv[i] + length - secret.size(), 'x', secret.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  CLI::App app{
      "Checks a store's installation of the stock-closing program: settings, database "
      "connections, mail, SQL and a closing from the terminal.",
      "zelcheck"};
  app.set_version_flag("--version", std::string("zelcheck ") + zel::ProgramVersion(),
                       "Print the release and exit");
  app.require_subcommand(1, 1);
  // An option given twice takes its last value, as the usual command-line tools do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("zelcheck: ") + error.what() + "\nRun with --help for more information.\n";
  });

  std::vector<std::pair<CLI::App*, zelcheck::CommandRun>> runs;
  for (const zelcheck::CommandInfo& command : zelcheck::Commands()) {
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    // `--version` after the command name reaches the program's own flag.
    sub->fallthrough();
    runs.emplace_back(sub, command.setup(*sub));
  }
  // A word where the command belongs that names none would otherwise be reported only as a missing
  // command;
  const auto is_command = [&runs](const char* word) {
    for (const auto& entry : runs)
      if (entry.first->check_name(word)) return true;
    return false;
  };
  // So is an unknown option before the command.
  if (argc > 1) {
    const std::string first = argv[1];
    const bool option = first[0] == '-';
    if (option ? first != "-h" && first != "--help" && first != "--version"
               : !is_command(argv[1])) {
      std::fprintf(stderr, "zelcheck: unknown %s '%s'\nRun with --help for more information.\n",
                   option ? "option" : "command", argv[1]);
      return zelcheck::kUsageError;
    }
  }
  // A command's own argument habits, applied to the words after its name.
  std::vector<std::string> words(argv, argv + argc);
  if (argc > 1)
    for (const zelcheck::CommandInfo& command : zelcheck::Commands())
      if (command.rewrite != nullptr && words[1] == command.name) {
        std::vector<std::string> rest(words.begin() + 2, words.end());
        command.rewrite(rest);
        words.resize(2);
        words.insert(words.end(), rest.begin(), rest.end());
      }
  BlankPasswordArguments(argc, argv, words);
  std::vector<char*> rewritten;
  for (std::string& word : words) rewritten.push_back(word.data());
  try {
    app.parse(static_cast<int>(rewritten.size()), rewritten.data());
  } catch (const CLI::ParseError& error) {
    for (std::string& word : words) zel::WipeText(word);
    return ParseFailure(app, error);
  }
  // The parser keeps its own copies; these are not needed any more.
  for (std::string& word : words) zel::WipeText(word);
  for (auto& [sub, run] : runs) {
    if (!sub->parsed()) continue;
    try {
      return run();
    } catch (const zel::Exception& e) {
      // The system's own errors carry system text (Windows-1252); the terminal reads UTF-8.
      // Server texts inside may carry escape sequences: no control byte reaches the terminal.
      std::fprintf(stderr, "zelcheck %s: %s\n", sub->get_name().c_str(),
                   zel::WithoutControlBytes(zel::AnsiToUtf8(e.what()), true).c_str());
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zelcheck %s: %s\n", sub->get_name().c_str(),
                   zel::WithoutControlBytes(e.what(), true).c_str());
      return 1;
    }
  }
  return zelcheck::kUsageError;  // require_subcommand makes this unreachable
}
