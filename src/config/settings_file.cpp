#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/ansi_text.h"

namespace zel {

bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  error = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  char buffer[65536];
  while (error == 0 && bytes.size() < kMaxSettingsFileSize) {
    const size_t want = std::min(sizeof buffer, kMaxSettingsFileSize - bytes.size());
    const ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (error != 0) bytes.clear();
  return error == 0;
}

std::string SettingsFileFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Ansi("o arquivo não existe");
    case EACCES:
    case EPERM: return Ansi("sem permissão de leitura");
    case EISDIR:
    case EINVAL: return Ansi("não é um arquivo comum");
    default: return Ansi("erro ") + std::to_string(error) + Ansi(" do sistema ao ler");
  }
}

}  // namespace zel
