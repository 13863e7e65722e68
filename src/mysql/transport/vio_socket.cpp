#include "mysql/transport/vio_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/socket_errors.h"

namespace zel {

std::string SocketErrorText(const char* operation, int windows_error) {
  char text[128];
  std::snprintf(text, sizeof text, "Socket error on %s. WSAGetLastError return %d($%X)", operation,
                windows_error, static_cast<unsigned>(windows_error));
  return text;
}

TMySqlVioSocket::TMySqlVioSocket(int timeout_seconds, size_t max_write)
    : timeout_(timeout_seconds), max_write_(max_write) {}

TMySqlVioSocket::~TMySqlVioSocket() { TMySqlVioSocket::Close(); }

void TMySqlVioSocket::SetTimeout(int seconds) {
  if (seconds == timeout_) return;
  timeout_ = seconds;
  if (socket_ >= 0) ApplyTimeout();
}

void TMySqlVioSocket::ApplyTimeout() {
  timeval tv{};
  tv.tv_sec = timeout_;
  if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
    throw std::system_error(errno, std::system_category(), "setsockopt(SO_RCVTIMEO)");
  if (setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    throw std::system_error(errno, std::system_category(), "setsockopt(SO_SNDTIMEO)");
}

void TMySqlVioSocket::Adopt(int socket) {
  socket_ = socket;
  try {
    ApplyTimeout();
  } catch (...) {
    TMySqlVioSocket::Close();
    throw;
  }
}

void TMySqlVioSocket::NoteSocketError(const char* operation, int posix_errno) {
  // A receive or send timeout surfaces as EAGAIN; it is the timeout error to the caller.
  const int code = (posix_errno == EAGAIN || posix_errno == EWOULDBLOCK)
                       ? kWsaETIMEDOUT
                       : SocketErrorFromErrno(posix_errno);
  last_error_ = SocketErrorText(operation, code);
}

size_t TMySqlVioSocket::ReadRaw(uint8_t* buffer, size_t count) {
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

size_t TMySqlVioSocket::WriteRaw(const uint8_t* buffer, size_t count) {
  last_error_.clear();
  if (socket_ < 0) return 0;
  ssize_t n;
  do {
    n = ::send(socket_, buffer, std::min(count, max_write_), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    NoteSocketError("write", errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

void TMySqlVioSocket::Close() {
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
  socket_ = -1;
}

}  // namespace zel
