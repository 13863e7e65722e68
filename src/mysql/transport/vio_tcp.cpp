#include "mysql/transport/vio_tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mysql/wire/exception.h"
#include "platform/socket_errors.h"

namespace zel {

TMySqlVioTcp::TMySqlVioTcp(std::string host, int port)
    : TMySqlVioSocket(30, SIZE_MAX), host_(std::move(host)), port_(port) {}

void TMySqlVioTcp::Connect() {
  if (Socket() >= 0) throw std::logic_error("TMySqlVioTcp is already connected");
  TMySqlVio::Connect();
  if (port_ == 0) port_ = kDefaultPort;
  if (host_.empty()) host_ = "localhost";
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SocketException(CR_UNKNOWN_HOST);
  try {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      const int resolved = getaddrinfo(host_.c_str(), nullptr, &hints, &found);
      if (resolved != 0 || found == nullptr) {
        // Named as a host that does not resolve, with the resolver's number, so that a mistyped
        // server name is not taken for a server that refuses connections.
        throw EMySqlException(CR_UNKNOWN_HOST, {},
                              {host_, std::to_string(SocketErrorFromResolver(
                                          resolved == 0 ? EAI_NONAME : resolved, errno))});
      }
      address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      freeaddrinfo(found);
    }
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      last_error_ = SocketErrorText("connect", SocketErrorFromErrno(errno));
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
  if (Socket() < 0) return 0;
  return TMySqlVio::Write(buffer, count);
}

}  // namespace zel
