/*
 * Opens a Unix-domain stream socket at the pipe name with a bounded wait and hands the descriptor
 * to the socket base, which does all later reads and writes.
 */
#include "mysql/transport/vio_pipe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mysql/wire/exception.h"
#include "platform/timed_connect.h"

namespace zel {

TMySqlVioPipe::TMySqlVioPipe(std::string host, std::string pipe_name, int port)
    : TMySqlVioSocket(0, kMaxWrite),
      host_(std::move(host)),
      pipe_name_(std::move(pipe_name)),
      port_(port) {}

void TMySqlVioPipe::Connect() {
  TMySqlVio::Connect();
  // The defaults are written into the members, so `Path()` reports the path actually used.
  if (pipe_name_.empty()) pipe_name_ = kDefaultSocketPath;
  if (host_.empty()) host_ = "localhost";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // `sun_path` needs room for the terminating zero, so a path as long as the array is rejected
  // too.
  if (pipe_name_.size() >= sizeof address.sun_path)
    throw EMySqlException(CR_NAMEDPIPEOPEN_ERROR, "socket path too long",
                          {host_, pipe_name_, std::to_string(ENAMETOOLONG)});
  std::memcpy(address.sun_path, pipe_name_.c_str(), pipe_name_.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A timeout of 0 or less means the default wait; the wait is passed on in milliseconds.
  const int wait_seconds = GetTimeout() > 0 ? GetTimeout() : kDefaultConnectWaitSeconds;
  // A failed `socket` call and a failed connect take the same error path, using the system's
  // number.
  const int error = fd < 0 ? errno
                           : ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address),
                                           sizeof address, wait_seconds * 1000);
  if (error != 0) {
    NoteConnectError(error);
    // The descriptor is closed here because it has not been adopted yet.
    if (fd >= 0) ::close(fd);
    // The path is what the operator needs to see, and the system's own number: 2, no such file,
    // means no server has made its socket there.
    throw EMySqlException(CR_CONNECTION_ERROR, {}, {pipe_name_, std::to_string(error)});
  }
  // From here on, the socket base owns the descriptor.
  Adopt(fd);
}

}  // namespace zel
