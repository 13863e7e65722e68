// Loopback ports for connect failures: one nobody listens on (refused), and one that drops
// connection attempts (DroppingListener).
//
// A loopback TCP port that drops connection attempts: a listener that never accepts, whose queue
// is filled at construction, so that the system discards every further attempt's SYN as a host
// behind a firewall or a server too busy to accept would. A connect to it ends only by its own
// timeout.
#pragma once

#include <vector>

namespace zel::test {

// A loopback port nobody listens on (bound for a moment, then closed): a connect is refused.
int RefusingPort();

// A new socket listening on a free loopback port with `backlog`; sets `port`. -1 on failure.
int ListenOnLoopback(int backlog, int& port);

class DroppingListener {
 public:
  // Fails the calling test (ADD_FAILURE) when the port cannot be made to drop attempts.
  DroppingListener();
  ~DroppingListener();
  DroppingListener(const DroppingListener&) = delete;
  DroppingListener& operator=(const DroppingListener&) = delete;

  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> queued_;  // the connections that fill the queue
};

}  // namespace zel::test
