// Connecting a stream socket within a bound: the socket is switched to non-blocking for the
// connect, waited on until it is writable or the wait has passed, and switched back. A peer that
// drops connection attempts (a host that is off, a firewall, a listener whose queue is full) costs
// the wait, not the system's minutes of retries.
//
// Returns 0 when connected, otherwise the POSIX errno of the failure: ETIMEDOUT when the wait
// passed, ECONNREFUSED, ENOENT (a local socket path that does not exist), and so on.
#pragma once

#include <sys/socket.h>

namespace zel {

// The bound of a name lookup and a connect when the caller sets none, in seconds.
inline constexpr int kDefaultConnectWaitSeconds = 25;

// `wait_ms` at least 1.
int ConnectWithin(int socket, const sockaddr* address, socklen_t length, int wait_ms);

}  // namespace zel
