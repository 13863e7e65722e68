// A loopback port in front of a real server: every connection made to it is relayed byte for byte
// to the server, until Stop(), which closes the port and every relayed connection as a server
// that has been stopped would (its clients see the connection end, and new attempts are refused).
// Tests use it to stop one of the program's servers while the others, on the same real server,
// go on.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace zel::test {

class TcpRelay {
 public:
  // Relays to host:port (a dotted IPv4 address). Fails the calling test when it cannot listen.
  TcpRelay(const std::string& host, int port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int Port() const { return port_; }
  void Stop();

 private:
  void Run();
  std::string target_host_;
  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // written by Stop to end the relay thread's wait
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

}  // namespace zel::test
