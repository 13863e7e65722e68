#include "support/own_services.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/shell_run.h"

namespace zel::test {

OwnTestServices::OwnTestServices(std::string script) : script_(std::move(script)) {}

void OwnTestServices::SetUp() {
  // Short, for the server's Unix socket path.
  state_ = "/tmp/zel-own-" + std::to_string(::getpid());
  std::filesystem::remove_all(state_);
  const ShellRun run = RunShell("bash '" + script_ + "' start '" + state_ + "' 2>&1");
  ASSERT_EQ(run.ExitCode, 0) << run.Out;
  // "export NAME=value" lines; the values are plain (paths, numbers, fixed test passwords) but
  // for the restart command, which services.sh quotes with backslashes.
  std::size_t start = 0;
  while (start < run.Out.size()) {
    std::size_t end = run.Out.find('\n', start);
    if (end == std::string::npos) end = run.Out.size();
    const std::string line = run.Out.substr(start, end - start);
    start = end + 1;
    if (line.rfind("export ", 0) != 0) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value;
    const std::string quoted = line.substr(equals + 1);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
      value += quoted[i];
    }
    ::setenv(line.substr(7, equals - 7).c_str(), value.c_str(), 1);
  }
}

void OwnTestServices::TearDown() {
  if (!state_.empty()) RunShell("bash '" + script_ + "' stop '" + state_ + "' >/dev/null 2>&1");
}

}  // namespace zel::test
