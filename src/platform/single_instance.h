// The single-instance guard: tells whether another copy of the program already runs for this user
// and lets a later copy ask the first one to come to the front.
//
// The lock is an abstract Unix-domain socket named after the instance name (by default the
// upper-cased file name of the executable) and the user id: the first copy binds and listens on it;
// a later copy finds the name taken and sets the another-copy-runs flag. The kernel releases the
// name when the first copy's process ends, so a crash leaves nothing stale behind.
//
// Bring-to-front: the later copy calls `AskFirstCopyToComeForward()`, which sends "SHOW" to the
// first copy. The first copy's window watches `RequestFd()` (readable when a request waits) and
// calls `HandlePendingRequests()`, which runs the bring-to-front handler once for each request of
// the same user, on the caller's thread. Nothing runs in the background.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zel {

// The upper-cased file name of the running executable, without its directory.
std::string InstanceNameOfExecutable();

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(std::string_view instance_name = InstanceNameOfExecutable());
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // The single-instance flag: set when another copy held the name at construction.
  bool AnotherCopyRuns() const { return another_copy_runs_; }

  // Later copy: asks the running copy to come to the front; false when none could be reached.
  bool AskFirstCopyToComeForward() const;

  // First copy: the handler for bring-to-front requests, the descriptor to watch for them (-1
  // when this copy does not hold the name), and the call that serves those waiting. Returns the
  // number of requests served.
  void SetBringToFrontHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  int RequestFd() const { return listen_fd_; }
  int HandlePendingRequests();

 private:
  std::string address_;  // abstract socket name, starting with its NUL byte
  int listen_fd_ = -1;
  bool another_copy_runs_ = false;
  std::function<void()> handler_;
};

}  // namespace zel
