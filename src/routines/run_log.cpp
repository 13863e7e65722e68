#include "routines/run_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/ansi_text.h"
#include "platform/control_bytes.h"
#include "platform/state_file.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

// How long a writer waits for another one's rotation of the same file: a rename and an open.
constexpr int kRotationLockTries = 200;
constexpr auto kRotationLockPause = std::chrono::milliseconds(10);

// The rotation lock: an exclusive flock on the full file itself, so that of the writers that found
// it full, one renames it and the others, once they hold it, see that it was renamed. Bounded: a
// holder stopped half-way leaves the others appending to the full file.
bool TakeRotationLock(int fd) {
  for (int i = 0; i < kRotationLockTries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(kRotationLockPause);
  }
  return false;
}

// Whether the open file `fd` is still the one named `path` (not renamed away meanwhile).
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool Full(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && static_cast<uintmax_t>(info.st_size) >= kRunLogRotateBytes;
}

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
  // One entry, one line: line breaks inside the text become " | ", and no control byte of a
  // message (an escape sequence, a lone CR) reaches the file.
  std::string message;
  for (char c : AnsiToUtf8(text)) {
    if (c == '\n')
      message += " | ";
    else if (c == '\t')
      message += ' ';
    else
      message += c;
  }
  const std::string line =
      IsoDateTimeText(now) + " " +
      (machine_id.empty() ? "-" : WithoutControlBytes(AnsiToUtf8(machine_id))) + " " +
      WithoutControlBytes(message) + "\n";
  std::error_code error;
  const fs::path path(path_);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  // Every operator of the machine appends to the same file: a new one is the group's too. A link,
  // a FIFO or another user's file planted under the name is refused (state_file.h).
  constexpr int kAppend = O_WRONLY | O_APPEND;
  int fd = -1;
  try {
    fd = OpenStateFile(path_, kAppend, 0660);
    // A full file is renamed by one writer only: two renaming at once would put the second's new
    // file over the first one's "<name>.1". A rename the folder does not allow, or a lock not had
    // in time, leaves the file to grow until a later line. (Closing the file gives its lock back.)
    for (int round = 0; round < 3 && Full(fd) && TakeRotationLock(fd); ++round) {
      if (StillNamed(fd, path_) && ::rename(path_.c_str(), (path_ + ".1").c_str()) != 0) break;
      ::close(fd);
      fd = -1;
      fd = OpenStateFile(path_, kAppend, 0660);
    }
  } catch (const EStateFile& refused) {
    if (fd >= 0) ::close(fd);
    // Something planted under the log's name is worth a word, once; a log that merely cannot be
    // written is skipped quietly.
    if (problem_.empty() && refused.Refused)
      std::fprintf(stderr, "%s\n", AnsiToUtf8(refused.what()).c_str());
    if (problem_.empty()) problem_ = refused.what();
    return;
  }
  [[maybe_unused]] const bool written = WriteAll(fd, line);
  ::close(fd);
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
