// An exclusive lock held on a file (flock), for work that one process of the machine may do at a
// time whoever runs it: every user able to open the file competes for the same lock. The kernel
// drops the lock with the process, so a killed holder leaves nothing stale behind; the descriptor
// is not inherited by programs the holder starts.
//
// The holder writes a line saying who it is into the file (at most kMaxHolderBytes), so that a
// process refused can name it. Taking never waits. The file lives in a folder other users write:
// it is never opened through a link, nor when it is not a regular file of that folder
// (platform/state_file.h), and never truncated. A file that cannot be opened or locked for another
// reason than a holder is reported by its errno, a refused one by a text too; nothing raises.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

class ExclusiveFileLock {
 public:
  static constexpr std::size_t kMaxHolderBytes = 1024;

  enum class Outcome { Taken, HeldByAnother, Failed };
  struct Attempt {
    Outcome Result = Outcome::Failed;
    std::string Holder;   // HeldByAnother: what the holder wrote (control bytes removed)
    int Error = 0;        // Failed: errno (0 for a file refused by the checks)
    std::string Refusal;  // Failed on a refused file: why, naming it (system text, Portuguese)
  };

  ExclusiveFileLock() = default;
  ~ExclusiveFileLock() { Release(); }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // Takes the lock on `path` (created with mode 0660 when missing) and writes `holder` into it.
  Attempt Take(const std::string& path, std::string_view holder);
  // Gives the lock back (nothing when not held).
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zel
