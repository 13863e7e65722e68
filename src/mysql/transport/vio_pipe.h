// The local transport: a Unix-domain stream socket, this platform's counterpart of the named pipe.
// The pipe name is the socket path; an empty name means the server's default socket path
// (/run/mysqld/mysqld.sock). The host is kept for the texts only. A failed open raises
// EMySqlException 2017 with the system's reason as detail (the session reports it as 2003). Writes
// send at most 65535 bytes per call; the timeout limits each read.
#pragma once

#include <string>

#include "mysql/transport/vio.h"

namespace zel {

class TMySqlVioPipe : public TMySqlVio {
 public:
  static constexpr const char* kDefaultSocketPath = "/run/mysqld/mysqld.sock";
  static constexpr size_t kMaxWrite = 65535;

  TMySqlVioPipe(std::string host, std::string pipe_name, int port);
  ~TMySqlVioPipe() override;

  int GetTimeout() const override { return timeout_; }
  void SetTimeout(int seconds) override;
  size_t ReadRaw(uint8_t* buffer, size_t count) override;
  size_t WriteRaw(const uint8_t* buffer, size_t count) override;
  void Connect() override;
  void Close() override;

  const std::string& Path() const { return pipe_name_; }
  int Port() const { return port_; }

 private:
  std::string host_, pipe_name_;
  int port_;
  int socket_ = -1;
  int timeout_ = 0;
};

}  // namespace zel
