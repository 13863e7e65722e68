#include "routines/run_log.h"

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
  if (home && *home) return std::string(home) + "/.local/state/zel";
  return "/tmp/zel";
}

}  // namespace

std::string RunLogDirectory(const std::string& ini_path) {
  std::error_code error;
  fs::path dir = fs::path(ini_path).parent_path();
  if (dir.empty()) dir = ".";
  if (fs::is_directory(dir, error) && ::access(dir.c_str(), W_OK) == 0) return dir.string();
  return StateDirectory();
}

std::string DefaultRunLogPath(const std::string& ini_path) {
  return (fs::path(RunLogDirectory(ini_path)) / kRunLogFileName).string();
}

std::string StateRunLogPath() { return (fs::path(StateDirectory()) / kRunLogFileName).string(); }

void RunLog::Write(TDateTime now, std::string_view machine_id, std::string_view text) {
  if (path_.empty()) return;
  std::error_code error;
  const fs::path path(path_);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  const auto size = fs::file_size(path, error);
  if (!error && size >= kRunLogRotateBytes) fs::rename(path, path_ + ".1", error);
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
