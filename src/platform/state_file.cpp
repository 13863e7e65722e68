/*
 * Gives guarded access to state files: OpenStateFile opens without following a link, creates on
 * request, checks the descriptor with CheckOpened and returns it blocking. ReadStateFile and
 * ReplaceStateFile build on it. Failures leave through Refuse (refused, errno 0, step "verificar")
 * or FailStep (the step and its errno).
 */
#include "platform/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/ansi_text.h"
#include "platform/whole_file.h"

namespace zel {

namespace {

// "a/b.state" gives "a"; a bare "b.state" has an empty parent and gives ".", so stat and open
// still get a path.
std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

[[noreturn]] void Refuse(const std::string& path, std::string_view utf8_what) {
  throw EStateFile(Ansi("O arquivo ") + path + " " + Ansi(utf8_what) +
                       Ansi(": por segurança ele não é usado. Apague-o (ou peça ao administrador "
                            "da máquina) e tente de novo; nada foi lido nem gravado nele."),
                   true, 0, "verificar");
}

[[noreturn]] void FailStep(const std::string& path, const char* step, int error) {
  throw EStateFile(
      Ansi("Não foi possível ") + step + " " + path + ": " + std::strerror(error) + ".", false,
      error, step);
}

// The checks on an opened file (see the header); raises, the descriptor still open.
void CheckOpened(int fd, const std::string& path) {
  // Type and link count are checked first. A file of the effective user is accepted at once; only
  // otherwise is the folder stat'ed to compare its owner and, if group-writable, its group.
  struct stat file {};
  if (::fstat(fd, &file) != 0) FailStep(path, "abrir", errno);
  if (!S_ISREG(file.st_mode))
    Refuse(path, "não é um arquivo comum (é uma pasta, FIFO ou dispositivo)");
  if (file.st_nlink != 1) Refuse(path, "tem mais de um nome (um link físico)");
  if (file.st_uid == ::geteuid()) return;
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) FailStep(path, "abrir", errno);
  if (file.st_uid == folder.st_uid) return;
  if ((folder.st_mode & S_IWGRP) != 0 && file.st_gid == folder.st_gid) return;
  Refuse(path, "pertence a outro usuário (uid " + std::to_string(file.st_uid) +
                   ") e não ao grupo da pasta");
}

// What an open that did not follow a link reports for each kind of file it would not open.
void RefuseByOpenError(const std::string& path, int error) {
  // Any other errno returns, and the caller reports it as a failed open through FailStep.
  if (error == ELOOP) Refuse(path, "é um link simbólico");
  // O_NONBLOCK on a FIFO without a reader, or a socket.
  if (error == ENXIO) Refuse(path, "não é um arquivo comum (é um FIFO ou socket)");
  if (error == EISDIR) Refuse(path, "não é um arquivo comum (é uma pasta)");
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write moves past the bytes taken and writes the rest. EINTR retries, and a zero
    // return becomes EIO so that false still comes with an errno.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  // Failures to open or sync the folder are not reported.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

int OpenStateFile(const std::string& path, int access, mode_t create_mode) {
  const int flags = access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  // Someone may create or remove the file between the two opens: a few rounds settle it.
  for (int round = 0; round < 4 && fd < 0; ++round) {
    fd = ::open(path.c_str(), flags);
    // Without create_mode, or on any error but ENOENT, the first open stands. If the file appears
    // before the O_EXCL open, EEXIST starts another round; after four, errno EEXIST reaches
    // FailStep.
    if (fd >= 0 || errno != ENOENT || create_mode == 0) break;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, create_mode);
    if (fd >= 0) {
      // The umask may have taken bits away (the group's write, for a shared folder).
      ::fchmod(fd, create_mode);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int error = errno;
    RefuseByOpenError(path, error);
    FailStep(path, "abrir", error);
  }
  // CheckOpened raises with the descriptor still open, so it is closed before rethrowing.
  try {
    CheckOpened(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> ReadStateFile(const std::string& path, std::size_t max_bytes) {
  int fd = -1;
  try {
    fd = OpenStateFile(path, O_RDONLY);
  } catch (const EStateFile& e) {
    // With create_mode 0 a missing file arrives as FailStep's ENOENT.
    if (e.Error == ENOENT) return std::nullopt;
    throw;
  }
  std::string bytes;
  const int error = ReadWholeFile(fd, max_bytes, bytes);
  ::close(fd);
  if (error != 0) FailStep(path, "ler", error);
  return bytes;
}

void ReplaceStateFile(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp replaces the six X characters in place and creates the file exclusively beside the
  // path.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  // No temporary exists yet, so this skips the unlink in `fail`.
  if (fd < 0) FailStep(path, "abrir", errno);
  auto fail = [&](const char* step, int error) {
    ::unlink(temporary.c_str());
    FailStep(path, step, error);
  };
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    fail("escrever", error);
  }
  // The data reaches the disk before the rename makes the path name it.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail("gravar no disco", error);
  }
  if (::close(fd) != 0) fail("gravar no disco", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("renomear", errno);
  // The rename itself reaches the disk with its folder.
  SyncFolderOf(path);
}

}  // namespace zel
