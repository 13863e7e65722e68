#include "support/shell_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zel::test {
namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

ShellRun RunShell(const std::string& command) {
  ShellRun run;
  std::string err_path = (std::filesystem::temp_directory_path() / "zel-shell-err.XXXXXX").string();
  const int err_fd = ::mkstemp(err_path.data());
  if (err_fd < 0) {
    run.Err = "RunShell: no temporary file for standard error in " + err_path;
    return run;
  }
  ::close(err_fd);
  // The command runs in a subshell so that its own redirections (2>&1) still apply inside.
  const std::string line = "(" + command + "\n) 2>'" + err_path + "'";
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.ExitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadWholeFile(err_path);
  } else {
    run.Err = "RunShell: the shell could not be started for: " + command;
  }
  std::filesystem::remove(err_path);
  return run;
}

}  // namespace zel::test
