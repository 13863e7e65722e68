#include "routines/run_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ansi_text.h"

namespace zel {

namespace fs = std::filesystem;

namespace {
std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/zel";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/state/zel";
  // No HOME (a service, a stripped environment): the account's home. Never a folder that the
  // machine clears at boot.
  if (const passwd* account = ::getpwuid(::getuid());
      account && account->pw_dir && account->pw_dir[0] == '/')
    return std::string(account->pw_dir) + "/.local/state/zel";
  return {};
}

}  // namespace

std::string RunLogDirectoryIn(const std::string& state_directory) {
  std::error_code error;
  fs::path dir = state_directory.empty() ? fs::path(".") : fs::path(state_directory);
  if (fs::is_directory(dir, error) && ::access(dir.c_str(), W_OK) == 0) return dir.string();
  return StateDirectory();
}

std::string RunLogDirectory(const std::string& ini_path) {
  return RunLogDirectoryIn(fs::path(ini_path).parent_path().string());
}

std::string DefaultRunLogPath(const std::string& ini_path) {
  const std::string dir = RunLogDirectory(ini_path);
  return dir.empty() ? std::string() : (fs::path(dir) / kRunLogFileName).string();
}

void RunLog::Write(TDateTime now, std::string_view machine_id, std::string_view text) {
  if (path_.empty()) return;
  std::error_code error;
  const fs::path path(path_);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  const auto size = fs::file_size(path, error);
  if (!error && size >= kRunLogRotateBytes) fs::rename(path, path_ + ".1", error);
  // A new file is the group's too (the umask would take the group's write away).
  if (const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
      fd >= 0) {
    ::fchmod(fd, 0660);
    ::close(fd);
  }
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) return;
  std::string line =
      IsoDateTimeText(now) + " " + (machine_id.empty() ? "-" : AnsiToUtf8(machine_id)) + " ";
  // One entry, one line: line breaks inside the text become " | ".
  for (char c : AnsiToUtf8(text)) {
    if (c == '\r') continue;
    if (c == '\n')
      line += " | ";
    else
      line += c;
  }
  out << line << '\n';
}

void RunLog::WriteRowCounts(TDateTime now, std::string_view machine_id) {
  if (rows_.empty()) return;
  std::string text = "rows:";
  bool first = true;
  for (const auto& [table, count] : rows_) {
    text += first ? " " : ", ";
    text += table + "=" + std::to_string(count);
    first = false;
  }
  rows_.clear();
  Write(now, machine_id, text);
}

}  // namespace zel
