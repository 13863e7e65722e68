#include "mysql/transport/vio_pipe.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mysql/wire/exception.h"
#include "mysql/transport/vio_tcp.h"
#include "platform/socket_errors.h"

namespace zel {

TMySqlVioPipe::TMySqlVioPipe(std::string host, std::string pipe_name, int port)
    : host_(std::move(host)), pipe_name_(std::move(pipe_name)), port_(port) {}

TMySqlVioPipe::~TMySqlVioPipe() { Close(); }

void TMySqlVioPipe::SetTimeout(int seconds) {
  timeout_ = seconds;
  if (socket_ < 0) return;
  timeval tv{};
  tv.tv_sec = seconds;
  setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void TMySqlVioPipe::Connect() {
  TMySqlVio::Connect();
  if (pipe_name_.empty()) pipe_name_ = kDefaultSocketPath;
  if (host_.empty()) host_ = "localhost";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (pipe_name_.size() >= sizeof address.sun_path)
    throw EMySqlException(CR_NAMEDPIPEOPEN_ERROR, "socket path too long",
                          {host_, pipe_name_, std::to_string(ENAMETOOLONG)});
  std::memcpy(address.sun_path, pipe_name_.c_str(), pipe_name_.size() + 1);
  socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int rc = socket_ < 0 ? -1 : ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (rc != 0) {
    int error = errno;
    last_error_ = SocketErrorText("connect", SocketErrorFromErrno(error));
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    throw EMySqlException(CR_NAMEDPIPEOPEN_ERROR, std::strerror(error),
                          {host_, pipe_name_, std::to_string(SocketErrorFromErrno(error))});
  }
  SetTimeout(timeout_);
}

size_t TMySqlVioPipe::ReadRaw(uint8_t* buffer, size_t count) {
  last_error_.clear();
  ssize_t n;
  do {
    n = ::recv(socket_, buffer, count, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = (errno == EAGAIN || errno == EWOULDBLOCK) ? kWsaETIMEDOUT : SocketErrorFromErrno(errno);
    last_error_ = SocketErrorText("read", code);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioPipe::WriteRaw(const uint8_t* buffer, size_t count) {
  last_error_.clear();
  if (socket_ < 0) return 0;
  ssize_t n;
  do {
    n = ::send(socket_, buffer, std::min(count, kMaxWrite), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = (errno == EAGAIN || errno == EWOULDBLOCK) ? kWsaETIMEDOUT : SocketErrorFromErrno(errno);
    last_error_ = SocketErrorText("write", code);
    return 0;
  }
  return static_cast<size_t>(n);
}

void TMySqlVioPipe::Close() {
  if (socket_ < 0) return;
  ::close(socket_);
  socket_ = -1;
}

}  // namespace zel
