// The part of a transport that is the same over any connected stream socket (TCP or Unix-domain):
// reads and writes retried across signals, one timeout in seconds for both directions (0: none; a
// frozen peer that stops draining its buffer blocks a write no longer than a read), and socket
// errors reported with their Windows numbers ("Socket error on read. WSAGetLastError return
// 10060($274C)"; a timeout is 10060). A deadline (TMySqlVio::SetDeadline) ends any wait that
// reaches it as a timeout, however the timeout and the peer's pace would have it go on. With an
// alive check (TMySqlVio::SetAliveCheck) a read or write that waits longer than the overdue
// interval of mysql/transport/reply_limit.h asks it, once per interval: the wait goes on while it
// answers true and ends as a timeout when it answers false. Reads and writes never raise: they
// return 0 and leave the text in LastError(). Subclasses connect the socket and hand it over with
// Adopt().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mysql/transport/vio.h"

struct iovec;

namespace zel {

class TMySqlVioSocket : public TMySqlVio {
 public:
  ~TMySqlVioSocket() override;

  int GetTimeout() const override { return timeout_; }
  // Applies at once to a connected socket; raises std::system_error when the system refuses it.
  void SetTimeout(int seconds) override;
  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  // Sends at most the write limit given at construction per call.
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  // One sendmsg for both (a write cut short goes on from where it stopped, retried as `Write`).
  size_t WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                       size_t body_count) override;
  void Close() override;
  // The Windows socket error number of the last failed connect (10060 timed out, 10061 refused,
  // ...); 0 when none failed.
  int ConnectError() const { return connect_error_; }

 protected:
  TMySqlVioSocket(int timeout_seconds, size_t max_write);
  int Socket() const { return socket_; }
  // Takes ownership of a connected socket and applies the timeout to it (on failure the socket is
  // closed and std::system_error raised).
  void Adopt(int socket);
  // Sets the last error text for a failed read or write from errno.
  void NoteSocketError(const char* operation, int posix_errno);
  // Waits until the socket can be read (or written) as the top comment says; false when the wait
  // ended without it (the last error says why).
  bool WaitReady(bool for_write);
  // Records a failed connect from errno: ConnectError() and the last error text.
  void NoteConnectError(int posix_errno);

 private:
  void ApplyTimeout();
  // One send of the `count` byte ranges `parts` holds (at most the write limit), waiting as
  // WriteRaw does; the number of bytes sent, 0 on failure.
  size_t SendParts(::iovec* parts, size_t count);
  int socket_ = -1;
  int connect_error_ = 0;
  int timeout_;
  size_t max_write_;
  // The overdue interval of mysql/transport/reply_limit.h (fixed for the process).
  const int overdue_seconds_;
};

// "Socket error on <operation>. WSAGetLastError return <n>($<HEX>)".
std::string SocketErrorText(const char* operation, int windows_error);

}  // namespace zel
