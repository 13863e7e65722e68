// The run log: what a technician reads afterwards. Every start and every closing appends lines
// "YYYY-MM-DD HH:MM:SS <machine id or -> <text>" (UTF-8) to one file: what ran, the rows written
// per table, the elapsed time, the mail result and every error shown with its code.
//
// Where: "zel-closing.log" in the machine's state folder (config/settings_location.h: beside
// Admin.ini in a build tree, /var/lib/zel installed), or, when that folder is not writable, in the
// user's state directory ($XDG_STATE_HOME, else the home's .local/state, + "/zel"; no log without
// a home). The file is made readable and writable by the folder's group, so that every operator of
// the machine appends to the same log. Before a line is appended to a file of 1 MiB or more, the
// file is renamed to "<name>.1" (replacing an older one) and a new file begins; of writers that
// find it full at once, only one renames it (under an flock on the full file, waited for at most
// 2 s), so that no "<name>.1" is lost. The file is never opened through a link, nor when it is not
// a regular file of the folder (platform/state_file.h); control bytes of a message never reach it.
// Writing never fails the caller: a log that cannot be written is skipped (the first failure is
// kept in Problem(); a refused file is also named once on standard error).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/day_count.h"

namespace zel {

inline constexpr uintmax_t kRunLogRotateBytes = 1024 * 1024;
inline constexpr std::string_view kRunLogFileName = "zel-closing.log";

// The directory of the run log when the machine's state folder is `state_directory` (see above).
std::string RunLogDirectoryIn(const std::string& state_directory);
// The directory of the run log beside the Admin.ini at `ini_path` (a build tree's state folder).
std::string RunLogDirectory(const std::string& ini_path);
// The log path for the Admin.ini at `ini_path`: RunLogDirectory + kRunLogFileName.
std::string DefaultRunLogPath(const std::string& ini_path);

class RunLog {
 public:
  // An empty path keeps the log off.
  explicit RunLog(std::string path = {}) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // Why the log could not be written (system text naming the file), empty while every line was.
  const std::string& Problem() const { return problem_; }
  // Appends one line; `text` is system text (Windows-1252), written as UTF-8.
  void Write(TDateTime now, std::string_view machine_id, std::string_view text);

  // Rows written per table during the current handler, reported by Flush.
  void CountRow(const std::string& table) { CountRows(table, 1); }
  void CountRows(const std::string& table, long long rows) {
    if (rows > 0) rows_[table] += rows;
  }
  // One line "rows: table=n, ..." (nothing when no row was written), then starts counting afresh.
  void WriteRowCounts(TDateTime now, std::string_view machine_id);

 private:
  std::string path_;
  std::string problem_;
  std::map<std::string, long long> rows_;
};

}  // namespace zel
