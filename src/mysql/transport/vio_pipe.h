// The local transport: a Unix-domain stream socket, this platform's counterpart of the named pipe.
// The pipe name is the socket path; an empty name means the server's default socket path
// (/run/mysqld/mysqld.sock). The host is kept for the texts only. A failed open raises
// EMySqlException 2017 with the system's reason as detail (the session reports it as 2003). Writes
// send at most 65535 bytes per call; reads, writes, the timeout and errors as every socket
// transport (mysql/transport/vio_socket.h).
#pragma once

#include <string>

#include "mysql/transport/vio_socket.h"

namespace zel {

class TMySqlVioPipe : public TMySqlVioSocket {
 public:
  static constexpr const char* kDefaultSocketPath = "/run/mysqld/mysqld.sock";
  static constexpr size_t kMaxWrite = 65535;

  TMySqlVioPipe(std::string host, std::string pipe_name, int port);

  void Connect() override;

  const std::string& Path() const { return pipe_name_; }
  int Port() const { return port_; }

 private:
  std::string host_, pipe_name_;
  int port_;
};

}  // namespace zel
