/*
 * Bounds a stream connect by a wait in milliseconds: the socket goes non-blocking, connect starts,
 * poll waits for writability until the deadline, SO_ERROR gives the outcome, and the original
 * flags return.
 */
#include "platform/timed_connect.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace zel {

int ConnectWithin(int socket, const sockaddr* address, socklen_t length, int wait_ms) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int error = 0;
  if (::connect(socket, address, length) != 0) error = errno;
  // An interrupted connect goes on in the background, so it is waited on like EINPROGRESS.
  if (error == EINPROGRESS || error == EINTR) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        error = ETIMEDOUT;
        break;
      }
      pollfd entry{socket, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        error = errno;
        break;
      }
      // A poll that returns 0 loops to recompute the time left, which then ends in ETIMEDOUT.
      if (ready == 0) continue;
      // A finished connect may still have failed (refused, unreachable): ask the socket.
      int pending = 0;
      socklen_t pending_length = sizeof pending;
      error = getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &pending_length) == 0 ? pending
                                                                                       : errno;
      break;
    }
  }
  // Failure to restore the flags is reported only when the connect itself succeeded.
  if (fcntl(socket, F_SETFL, flags) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace zel
