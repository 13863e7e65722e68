/*
 * A per-user lock is an abstract Unix-domain socket named after the effective user id and an
 * instance name. The constructor binds and listens, setting the flag only when the name is in use.
 * A later copy connects and writes the five-byte show request. The first copy drains waiting
 * connections, checks each peer's user id and request bytes, and calls the handler once per match.
 */
#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/executable_path.h"

namespace zel {
namespace {

constexpr char kShowRequest[] = "SHOW\n";

// Copies the name into sun_path without a terminator, clipped to its size, and returns a length
// covering only the copied bytes. The abstract name's leading NUL therefore counts as part of the
// name.
socklen_t FillAddress(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
}

}  // namespace

std::string InstanceNameOfExecutable() {
  std::string name = ExecutableFileName();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

SingleInstanceGuard::SingleInstanceGuard(std::string_view instance_name) {
  address_ = std::string(1, '\0') + "zel-single-instance/" + std::to_string(geteuid()) + "/" +
             std::string(instance_name);
  // Names beyond the socket address size are cut; the user id and prefix stay intact.
  if (address_.size() > sizeof(sockaddr_un::sun_path))
    address_.resize(sizeof(sockaddr_un::sun_path));

  // Nonblocking, so that accept4 in HandlePendingRequests returns EAGAIN once the queue is empty
  // instead of blocking.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;  // no lock to be had: behave as the only copy
  sockaddr_un address;
  const socklen_t length = FillAddress(address_, address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // Only EADDRINUSE means the name is held; any other bind failure leaves both the flag and the
    // descriptor unset.
    another_copy_runs_ = errno == EADDRINUSE;
    close(fd);
    return;
  }
  if (listen(fd, 8) != 0) {
    close(fd);
    return;
  }
  listen_fd_ = fd;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool SingleInstanceGuard::AskFirstCopyToComeForward() const {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  const socklen_t length = FillAddress(address_, address);
  bool sent = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    const size_t size = sizeof kShowRequest - 1;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send
    // counts as not sent.
    sent = send(fd, kShowRequest, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  close(fd);
  return sent;
}

int SingleInstanceGuard::HandlePendingRequests() {
  if (listen_fd_ < 0) return 0;
  int served = 0;
  for (;;) {
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing more waits
    }
    // Only requests of this user count; the request text arrives with or right after the
    // connection, so wait for it briefly.
    ucred peer{};
    socklen_t peer_length = sizeof peer;
    const bool same_user = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peer_length) == 0 &&
                           peer.uid == geteuid();
    timeval timeout{0, 200 * 1000};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // One byte larger than the request text and zeroed; only the text's bytes are read and
    // compared.
    char request[sizeof kShowRequest] = {};
    size_t received = 0;
    while (received < sizeof kShowRequest - 1) {
      const ssize_t n = recv(client, request + received, sizeof kShowRequest - 1 - received, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    close(client);
    if (same_user && received == sizeof kShowRequest - 1 &&
        std::memcmp(request, kShowRequest, received) == 0) {
      ++served;
      if (handler_) handler_();
    }
  }
  return served;
}

}  // namespace zel
