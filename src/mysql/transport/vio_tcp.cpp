/*
 * Opens the IPv4 TCP connection of the transport. Connect fills in the default port and host,
 * resolves the name and connects within one shared wait bounded by the timeout or the login's
 * deadline, sets no-delay and keep-alive, then hands the socket to Adopt, which applies the socket
 * timeout. Until Adopt the descriptor belongs to Connect, which closes it on any failure. Write
 * refuses an unconnected transport before the generic write runs.
 */
#include "mysql/transport/vio_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mysql/wire/exception.h"
#include "platform/host_lookup.h"
#include "platform/socket_errors.h"
#include "platform/timed_connect.h"

namespace zel {

TMySqlVioTcp::TMySqlVioTcp(std::string host, int port)
    : TMySqlVioSocket(30, SIZE_MAX), host_(std::move(host)), port_(port) {}

void TMySqlVioTcp::Connect() {
  if (Socket() >= 0) throw std::logic_error("TMySqlVioTcp is already connected");
  TMySqlVio::Connect();
  // The defaults are stored back into the members, so a later Connect after Close reuses them.
  if (port_ == 0) port_ = kDefaultPort;
  if (host_.empty()) host_ = "localhost";
  // The lookup and the connect share the connect wait: the timeout set before Connect.
  // A login's deadline (TMySqlVio::SetDeadline) bounds them too.
  const int wait_seconds = GetTimeout() > 0 ? GetTimeout() : kDefaultConnectWaitSeconds;
  const auto deadline =
      std::min(std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds), deadline_);
  const auto lookup_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now())
                             .count();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  const HostLookup found =
      LookUpHost(host_, {}, hints, static_cast<int>(std::clamp<int64_t>(lookup_ms, 1, 1 << 30)));
  if (found.Error != 0) {
    // Named as a host that does not resolve, with the resolver's number, so that a mistyped
    // server name is not taken for a server that refuses connections.
    throw EMySqlException(CR_UNKNOWN_HOST, {},
                          {host_, std::to_string(SocketErrorFromResolver(found.Error, errno))});
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SocketException(CR_UNKNOWN_HOST);
  try {
    // Only the first address found is tried; the AF_INET hint makes the sockaddr_in view of it
    // valid.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found.Addresses->ai_addr);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    const int error = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                                    static_cast<int>(std::max<int64_t>(left, 1)));
    if (error != 0) {
      NoteConnectError(error);
      throw SocketException(CR_CONN_HOST_ERROR);
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  } catch (...) {
    ::close(fd);
    throw;
  }
  Adopt(fd);
}

size_t TMySqlVioTcp::Write(const uint8_t* buffer, size_t count) {
  // An unconnected transport writes nothing and reports 0, keeping the rule that writes never
  // raise.
  if (Socket() < 0) return 0;
  return TMySqlVio::Write(buffer, count);
}

}  // namespace zel
