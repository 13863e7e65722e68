#include "platform/exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/state_file.h"

namespace zel {

namespace {

// What the holder wrote, bounded, one line of printable bytes.
std::string ReadHolder(int fd) {
  char buffer[ExclusiveFileLock::kMaxHolderBytes];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  std::string holder;
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c == '\n') break;
    if (c >= 0x20 && c != 0x7f) holder += static_cast<char>(c);
  }
  return holder;
}

}  // namespace

ExclusiveFileLock::Attempt ExclusiveFileLock::Take(const std::string& path,
                                                   std::string_view holder) {
  Release();
  Attempt attempt;
  int fd = -1;
  // Never through a link, a FIFO or a file that is not the folder's (state_file.h).
  try {
    fd = OpenStateFile(path, O_RDWR, 0660);
  } catch (const EStateFile& error) {
    attempt.Error = error.Error;
    if (error.Refused) attempt.Refusal = error.what();
    return attempt;
  }
  // A file left by an older release may lack the group's write; only its owner can give it.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0777) != 0660)
    ::fchmod(fd, 0660);
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno == EWOULDBLOCK) {
      attempt.Result = Outcome::HeldByAnother;
      attempt.Holder = ReadHolder(fd);
    } else {
      attempt.Error = errno;
    }
    ::close(fd);
    return attempt;
  }
  fd_ = fd;
  std::string line(holder.substr(0, kMaxHolderBytes - 1));
  line += '\n';
  // Who holds it is a courtesy to the next one: a write that fails does not undo the lock. The
  // file is not truncated: a longer line of an earlier holder may stay after this one's line
  // break, where nobody reads.
  [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
  attempt.Result = Outcome::Taken;
  return attempt;
}

void ExclusiveFileLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace zel
