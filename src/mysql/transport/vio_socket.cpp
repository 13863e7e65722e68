#include "mysql/transport/vio_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "mysql/transport/reply_limit.h"
#include "platform/socket_errors.h"

namespace zel {

std::string SocketErrorText(const char* operation, int windows_error) {
  char text[128];
  std::snprintf(text, sizeof text, "Socket error on %s. WSAGetLastError return %d($%X)", operation,
                windows_error, static_cast<unsigned>(windows_error));
  return text;
}

TMySqlVioSocket::TMySqlVioSocket(int timeout_seconds, size_t max_write)
    : timeout_(timeout_seconds),
      max_write_(max_write),
      overdue_seconds_(MySqlReplyOverdueSeconds()) {}

TMySqlVioSocket::~TMySqlVioSocket() { TMySqlVioSocket::Close(); }

void TMySqlVioSocket::SetTimeout(int seconds) {
  if (seconds == timeout_) return;
  timeout_ = seconds;
  if (socket_ >= 0) ApplyTimeout();
}

void TMySqlVioSocket::ApplyTimeout() {
  // Plain reads and writes wait in WaitReady first, so these only bound a transfer that blocks
  // half-way (a TLS record cut short): by the timeout, or when there is none by the time a frozen
  // server takes to be found out.
  timeval tv{};
  tv.tv_sec = timeout_ > 0 ? timeout_ : MySqlReplyOverdueSeconds() + MySqlAliveGreetingSeconds();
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

void TMySqlVioSocket::NoteConnectError(int posix_errno) {
  connect_error_ = SocketErrorFromErrno(posix_errno);
  last_error_ = SocketErrorText("connect", connect_error_);
}

bool TMySqlVioSocket::WaitReady(bool for_write) {
  const char* operation = for_write ? "write" : "read";
  if (socket_ < 0) {
    NoteSocketError(operation, EBADF);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto overdue = std::chrono::seconds(overdue_seconds_);
  auto next_check = start + overdue;
  // Without a timeout only the alive check ends the wait; without either the wait is a plain
  // blocking one (the connect always sets a timeout).
  const auto deadline = std::min(
      timeout_ > 0 ? start + std::chrono::seconds(timeout_) : Clock::time_point::max(), deadline_);
  // The first round reads no clock again: the wait starts now.
  for (auto now = start;; now = Clock::now()) {
    if (now >= deadline) {
      NoteSocketError(operation, ETIMEDOUT);
      return false;
    }
    if (alive_check_ && now >= next_check) {
      if (!alive_check_()) {
        last_error_ = SocketErrorText(operation, kWsaETIMEDOUT) +
                      "; the server did not answer a second connection either (frozen?)";
        return false;
      }
      next_check = Clock::now() + overdue;
      continue;
    }
    const auto until = alive_check_ ? std::min(next_check, deadline) : deadline;
    int wait_ms = -1;
    if (until != Clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      wait_ms = static_cast<int>(std::min<int64_t>(left, 1 << 30));
    }
    pollfd entry{socket_, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    if (ready > 0) return true;  // also an error or hang-up: the transfer reports it
    if (ready < 0 && errno != EINTR) {
      NoteSocketError(operation, errno);
      return false;
    }
  }
}

size_t TMySqlVioSocket::ReadRaw(uint8_t* buffer, size_t count) {
  last_error_.clear();
  if (!WaitReady(false)) return 0;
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
  iovec part{const_cast<uint8_t*>(buffer), count};
  return SendParts(&part, 1);
}

size_t TMySqlVioSocket::SendParts(iovec* parts, size_t count) {
  last_error_.clear();
  if (socket_ < 0) return 0;
  // The write limit cuts the ranges short (the caller sends the rest in further calls).
  if (max_write_ != SIZE_MAX) {
    size_t room = max_write_;
    for (size_t i = 0; i < count; ++i) {
      if (parts[i].iov_len >= room) {
        parts[i].iov_len = room;
        count = i + 1;
        break;
      }
      room -= parts[i].iov_len;
    }
  }
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  ssize_t n;
  for (;;) {
    // Tried first: a socket is nearly always writable, and a full one waits as a read does.
    n = ::sendmsg(socket_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
    if (errno != EINTR && !WaitReady(true)) return 0;
  }
  if (n < 0) {
    NoteSocketError("write", errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t TMySqlVioSocket::WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                                      size_t body_count) {
  if (socket_ < 0) return 0;
  return WriteRetried(head_count + body_count, [&](size_t sent) {
    iovec parts[2];
    size_t count = 0;
    if (sent < head_count) parts[count++] = {const_cast<uint8_t*>(head + sent), head_count - sent};
    const size_t body_sent = sent > head_count ? sent - head_count : 0;
    if (body_sent < body_count)
      parts[count++] = {const_cast<uint8_t*>(body + body_sent), body_count - body_sent};
    return SendParts(parts, count);
  });
}

void TMySqlVioSocket::Close() {
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
  socket_ = -1;
}

}  // namespace zel
