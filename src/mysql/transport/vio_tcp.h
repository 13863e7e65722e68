// TCP transport: IPv4 stream socket with no-delay and keep-alive, timeout in seconds initially 30
// (reads, writes and errors as every socket transport: mysql/transport/vio_socket.h). `Connect`
// looks the host up and connects within the timeout in force (25 s when it is 0): a resolver or a
// peer that does not answer costs no more. It raises SocketException 2005 (socket creation),
// EMySqlException 2005 "Unknown MySQL Server Host '<host>' (<resolver error>)" for a name that
// does not resolve in time, or SocketException 2003 (connect failed; `ConnectError` tells why:
// 10060 timed out, 10061 refused, ...); reads and writes never raise.
#pragma once

#include <string>

#include "mysql/transport/vio_socket.h"

namespace zel {

class TMySqlVioTcp : public TMySqlVioSocket {
 public:
  static constexpr int kDefaultPort = 3306;

  TMySqlVioTcp(std::string host, int port);

  void Connect() override;
  size_t Write(const uint8_t* buffer, size_t count) override;

 private:
  std::string host_;
  int port_;
};

}  // namespace zel
