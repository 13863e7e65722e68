// The local transport: a Unix-domain stream socket, this platform's counterpart of the named pipe.
// The pipe name is the socket path; an empty name means the server's default socket path
// (/run/mysqld/mysqld.sock). The host is kept for the texts only. The connect waits at most the
// timeout in force (25 s when it is 0). A path too long for a socket raises EMySqlException 2017; a
// failed connect raises 2002 "Can't connect to local MySQL server through socket '<path>' (<n>)"
// (the system's number: 2 no such file, 111 nobody listens there), which the session passes on as
// it is. Writes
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
