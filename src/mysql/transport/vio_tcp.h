// TCP transport: IPv4 stream socket with no-delay and keep-alive, receive timeout in seconds
// (initially 30), socket errors reported with their Windows numbers ("Socket error on read.
// WSAGetLastError return 10060($274C)"). `Connect` raises SocketException 2005 (socket creation),
// EMySqlException 2005 "Unknown MySQL Server Host '<host>' (<resolver error>)" for a name that
// does not resolve, or SocketException 2003 (connect failed); reads and writes never raise.
#pragma once

#include <string>

#include "mysql/transport/vio.h"

namespace zel {

class TMySqlVioTcp : public TMySqlVio {
 public:
  static constexpr int kDefaultPort = 3306;

  TMySqlVioTcp(std::string host, int port);
  ~TMySqlVioTcp() override;

  int GetTimeout() const override { return timeout_; }
  void SetTimeout(int seconds) override;
  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  void Connect() override;
  void Close() override;
  size_t Write(const uint8_t* buffer, size_t count) override;

 protected:
  int Socket() const { return socket_; }
  // Sets the last error text for a failed read or write from errno.
  void NoteSocketError(const char* operation, int posix_errno);

 private:
  void ApplyTimeout();
  std::string host_;
  int port_;
  int socket_ = -1;
  int timeout_ = 30;
};

// "Socket error on <operation>. WSAGetLastError return <n>($<HEX>)".
std::string SocketErrorText(const char* operation, int windows_error);

}  // namespace zel
