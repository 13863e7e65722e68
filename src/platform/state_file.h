// Files in a state folder that other users may write: the machine's state folder, shared by the
// operators' group (/var/lib/zel), or a user's own state folder. Nothing here is ever opened
// through a symbolic link, and nothing is truncated in place:
//   - an existing file is opened with O_NOFOLLOW (and O_NONBLOCK, so that a FIFO cannot hold the
//     caller) and checked on its descriptor before a byte is read or written: a regular file, with
//     one name only (no hard link to a file elsewhere), owned by the caller, by the folder's owner,
//     or, in a folder its group may write, belonging to the folder's group;
//   - a missing file is created with O_CREAT|O_EXCL (never through a link someone planted in the
//     meantime), with exactly the mode asked for;
//   - a whole file is replaced by writing a fresh temporary name in the same folder (mkstemp),
//     syncing it and renaming it over the old one, then syncing the folder: a reader sees the old
//     file or the new one, whole, and a link planted under the name is replaced, never followed.
//
// Errors raise EStateFile: `Refused` for a file that fails the checks above (its text, Portuguese,
// names the path, what was found there and what to do; nothing was read or written), otherwise
// the failing step and its errno. The text is system text (Windows-1252).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace zel {

class EStateFile : public Exception {
 public:
  EStateFile(const std::string& message, bool refused, int error, std::string step)
      : Exception(message), Refused(refused), Error(error), Step(std::move(step)) {}
  bool Refused;      // the file is not one this program may use (a link, a FIFO, another's file)
  int Error;         // errno of the failing step (0 for a refusal found by the checks)
  std::string Step;  // "abrir", "escrever", "gravar no disco", "renomear", "ler" (Portuguese)
};

// Opens the state file `path` with `access` (O_RDONLY, O_RDWR, or O_WRONLY with O_APPEND), checked
// as above; when `create_mode` is not 0, a missing file is created with that mode. Returns the
// descriptor (close-on-exec, blocking); raises EStateFile.
int OpenStateFile(const std::string& path, int access, mode_t create_mode = 0);

// The whole state file `path`, nothing when it does not exist; EStateFile for a refused file, a
// failure to read it, or more than `max_bytes` (Error EFBIG).
std::optional<std::string> ReadStateFile(const std::string& path, std::size_t max_bytes);

// Replaces `path` with `bytes` (mode `mode`) through a fresh temporary name, as above; raises
// EStateFile, leaving the old file as it was and no temporary file behind.
void ReplaceStateFile(const std::string& path, std::string_view bytes, mode_t mode);

// Writes all of `bytes` at the descriptor's position (one write() when the system takes it whole,
// so that appends of several processes do not interleave); false with errno set otherwise.
bool WriteAll(int fd, std::string_view bytes);

// Syncs the folder of `path`, so that a rename or unlink in it reaches the disk.
void SyncFolderOf(const std::string& path);

}  // namespace zel
