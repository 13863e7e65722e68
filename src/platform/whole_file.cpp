#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/wipe_text.h"

namespace zel {

int ReadWholeFile(int fd, std::size_t max_bytes, std::string& bytes) {
  bytes.clear();
  int error = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  // Growing the text would leave copies of it behind in freed memory (a credentials file).
  if (error == 0)
    bytes.reserve(std::min<std::size_t>(max_bytes, static_cast<std::size_t>(info.st_size)) + 1);
  char buffer[65536];
  while (error == 0) {
    // One byte past the limit tells a file that is too large from one that is exactly full.
    const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - bytes.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) error = EFBIG;
  }
  WipeBytes(buffer, sizeof buffer);
  if (error != 0) WipeText(bytes);
  return error;
}

int ReadWholeFile(const std::string& path, std::size_t max_bytes, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ReadWholeFile(fd, max_bytes, bytes);
  ::close(fd);
  return error;
}

}  // namespace zel
