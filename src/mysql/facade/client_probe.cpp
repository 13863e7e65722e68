// What the liveness check (reply_watch.h) needs for a client-library session: the socket its calls
// wait on and how to reach the same server again; and the ping watched on the calling thread.
#include <poll.h>

#include <climits>

#include "mysql/facade/client_library.h"
#include "mysql/facade/reply_watch.h"
#include "mysql/protocol/session.h"

namespace zel {

int TMySQLAPIClient::WatchSocket(PMYSQL mysql) const {
  if (mysql == nullptr || entries_->mysql_get_socket == nullptr) return -1;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    if (probe_targets_.count(mysql) == 0) return -1;
  }
  return static_cast<int>(entries_->mysql_get_socket(My(mysql)));
}

PMYSQL TMySQLAPIClient::ResultSession(PMYSQL_RES result) const {
  return modern_3x_ && result != nullptr ? Res(result)->handle : nullptr;
}

std::function<bool()> TMySQLAPIClient::AliveCheckFor(PMYSQL mysql) const {
  ProbeTarget target;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = probe_targets_.find(mysql);
    if (found == probe_targets_.end()) return {};
    target = found->second;
  }
  return [target] {
    return TMySqlSession::ServerGreets(target.Host, target.Port, target.Local ? mpPipe : mpTCP,
                                       target.Socket);
  };
}

namespace {

// The library's wait status as poll events, and poll's answer as the library's status (only the
// events it waits for; a fault on the socket wakes every one, and its next step meets the fault).
short PollEvents(int status) {
  return static_cast<short>((status & MYSQL_WAIT_READ ? POLLIN : 0) |
                            (status & MYSQL_WAIT_WRITE ? POLLOUT : 0) |
                            (status & MYSQL_WAIT_EXCEPT ? POLLPRI : 0));
}

int WaitStatus(short ready, int asked) {
  const int waited = asked & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
  if (ready == 0) return MYSQL_WAIT_TIMEOUT;
  if ((ready & (POLLERR | POLLHUP | POLLNVAL)) != 0) return waited;
  const int status = ((ready & POLLIN) != 0 ? MYSQL_WAIT_READ : 0) |
                     ((ready & POLLOUT) != 0 ? MYSQL_WAIT_WRITE : 0) |
                     ((ready & POLLPRI) != 0 ? MYSQL_WAIT_EXCEPT : 0);
  return (status & waited) != 0 ? status & waited : waited;
}

}  // namespace

bool TMySQLAPIClient::StepwisePing(PMYSQL mysql, int& result) {
  if (mysql == nullptr || entries_->mysql_ping_start == nullptr ||
      entries_->mysql_ping_cont == nullptr || entries_->mysql_get_timeout_value_ms == nullptr ||
      entries_->mysql_get_socket == nullptr)
    return false;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = probe_targets_.find(mysql);
    if (found == probe_targets_.end()) return false;
    // Asked once per session, before its first non-blocking call (the option allocates the
    // library's context for them; the blocking calls go on as before).
    if (found->second.Stepwise == 0)
      found->second.Stepwise =
          ZEL_CALL(mysql_options)(My(mysql), MYSQL_OPT_NONBLOCK, nullptr) == 0 ? 1 : -1;
    if (found->second.Stepwise < 0) return false;
  }
  TWatchedWait wait(AliveCheckFor(mysql));
  int status = entries_->mysql_ping_start(&result, My(mysql));
  while (status != 0) {
    // The library's own timeout, when it set one (one beyond int's range is no bound in practice).
    const unsigned library_ms =
        (status & MYSQL_WAIT_TIMEOUT) != 0 ? entries_->mysql_get_timeout_value_ms(My(mysql)) : 0;
    const int timeout_ms = (status & MYSQL_WAIT_TIMEOUT) != 0 && library_ms <= INT_MAX
                               ? static_cast<int>(library_ms)
                               : -1;
    const int socket = static_cast<int>(entries_->mysql_get_socket(My(mysql)));
    const short ready = wait.Wait(socket, PollEvents(status), timeout_ms);
    status = entries_->mysql_ping_cont(&result, My(mysql), WaitStatus(ready, status));
  }
  return true;
}

}  // namespace zel
