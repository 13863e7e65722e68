#include "mysql/transport/vio_tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "mysql/wire/exception.h"
#include "platform/socket_errors.h"

namespace zel {

std::string SocketErrorText(const char* operation, int windows_error) {
  char text[128];
  std::snprintf(text, sizeof text, "Socket error on %s. WSAGetLastError return %d($%X)", operation,
                windows_error, static_cast<unsigned>(windows_error));
  return text;
}

TMySqlVioTcp::TMySqlVioTcp(std::string host, int port) : host_(std::move(host)), port_(port) {}

TMySqlVioTcp::~TMySqlVioTcp() { Close(); }

void TMySqlVioTcp::SetTimeout(int seconds) {
  if (seconds == timeout_) return;
  timeout_ = seconds;
  if (socket_ >= 0) ApplyTimeout();
}

void TMySqlVioTcp::ApplyTimeout() {
  timeval tv{};
  tv.tv_sec = timeout_;
  if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
    throw std::system_error(errno, std::system_category(), "setsockopt(SO_RCVTIMEO)");
  // A frozen server stops draining its receive buffer: a write waits no longer than a read.
  if (setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    throw std::system_error(errno, std::system_category(), "setsockopt(SO_SNDTIMEO)");
}

void TMySqlVioTcp::NoteSocketError(const char* operation, int posix_errno) {
  // A receive timeout surfaces as EAGAIN; it is the timeout error to the caller.
  int code = (posix_errno == EAGAIN || posix_errno == EWOULDBLOCK) ? kWsaETIMEDOUT
                                                                   : SocketErrorFromErrno(posix_errno);
  last_error_ = SocketErrorText(operation, code);
}

void TMySqlVioTcp::Connect() {
  if (socket_ >= 0) throw std::logic_error("TMySqlVioTcp is already connected");
  TMySqlVio::Connect();
  if (port_ == 0) port_ = kDefaultPort;
  if (host_.empty()) host_ = "localhost";
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw SocketException(CR_UNKNOWN_HOST);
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
        throw EMySqlException(
            CR_UNKNOWN_HOST, {},
            {host_, std::to_string(SocketErrorFromResolver(resolved == 0 ? EAI_NONAME : resolved, errno))});
      }
      address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      freeaddrinfo(found);
    }
    int rc;
    do {
      rc = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      last_error_ = SocketErrorText("connect", SocketErrorFromErrno(errno));
      throw SocketException(CR_CONN_HOST_ERROR);
    }
    int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ApplyTimeout();
  } catch (...) {
    ::close(socket_);
    socket_ = -1;
    throw;
  }
}

size_t TMySqlVioTcp::ReadRaw(uint8_t* buffer, size_t count) {
  last_error_.clear();
  ssize_t n;
  do {
    n = ::recv(socket_, buffer, count, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    NoteSocketError("read", errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioTcp::WriteRaw(const uint8_t* buffer, size_t count) {
  last_error_.clear();
  ssize_t n;
  do {
    n = ::send(socket_, buffer, count, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    NoteSocketError("write", errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioTcp::Write(const uint8_t* buffer, size_t count) {
  if (socket_ < 0) return 0;
  return TMySqlVio::Write(buffer, count);
}

void TMySqlVioTcp::Close() {
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
  socket_ = -1;
}

}  // namespace zel
