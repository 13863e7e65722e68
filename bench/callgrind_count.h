// Counting a program's instructions under valgrind's callgrind, for the benchmarks that print
// instruction counts: counts are the same from run to run however loaded the machine is, where
// wall-clock times move by several percent. Also the small argument helpers those benchmarks share.
//
// `CountRun` runs a program under callgrind (valgrind must be installed: apt-get install valgrind)
// and returns the instructions it counted; it raises std::runtime_error when valgrind cannot be
// started, when the program fails or when callgrind's files cannot be read.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/number_text.h"

namespace bench {

// The value of "NAME VALUE" or "NAME=VALUE" among the arguments, else "".
inline std::string TextArgument(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == name && i + 1 < argc) return argv[i + 1];
    if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
  }
  return {};
}

inline bool FlagArgument(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == name) return true;
  return false;
}

// The instructions callgrind counted in one run: the "totals:" line (the collected part, when
// collection is toggled) of every file the run wrote (one per process).
inline std::uint64_t CountedInstructions(const std::filesystem::path& dir,
                                         const std::string& stem) {
  namespace fs = std::filesystem;
  std::uint64_t total = 0;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + ".", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
      if (line.rfind("totals:", 0) != 0) continue;
      std::int64_t value = 0;
      std::string_view digits(line);
      digits.remove_prefix(std::strlen("totals:"));
      while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
      if (!zel::TryTextToInt64(digits, value) || value < 0)
        throw std::runtime_error("unreadable totals line in " + entry.path().string());
      total += static_cast<std::uint64_t>(value);
      found = true;
    }
    if (!found) throw std::runtime_error("no totals line in " + entry.path().string());
    ++files;
  }
  if (files == 0) throw std::runtime_error("callgrind wrote no file for " + stem);
  return total;
}

// Runs `program` with `args` under callgrind (its output and valgrind's messages to
// DIR/valgrind.STEM.log, where a failed run says why, callgrind's files to DIR/STEM.PID) and
// returns the instructions counted. `toggles` are functions that switch the counting on and off
// (callgrind's --toggle-collect); none counts the whole process.
inline std::uint64_t CountRun(const std::filesystem::path& dir, const std::string& stem,
                              const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& toggles) {
  namespace fs = std::filesystem;
  std::vector<std::string> command = {"valgrind", "--tool=callgrind", "--quiet",
                                      "--callgrind-out-file=" + (dir / (stem + ".%p")).string()};
  for (const std::string& toggle : toggles) command.push_back("--toggle-collect=" + toggle);
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log = (dir / ("valgrind." + stem + ".log")).string();
  // Files of an earlier run into the same folder would be added in.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(stem + ".", 0) == 0) fs::remove(entry.path());

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0) ::_exit(126);
    ::dup2(err, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execvp("valgrind", argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    throw std::runtime_error("valgrind could not be started (apt-get install valgrind)");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(stem + " under callgrind failed (status " + std::to_string(status) +
                             "; see " + log + ")");
  return CountedInstructions(dir, stem);
}

}  // namespace bench
