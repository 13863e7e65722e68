#include "platform/exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) {
    attempt.Error = errno;
    return attempt;
  }
  // The umask may have taken the group's write away; only the file's owner can give it back.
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
  // Who holds it is a courtesy to the next one: a write that fails does not undo the lock.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
  }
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
