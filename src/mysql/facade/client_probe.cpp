// What the liveness check (reply_watch.h) needs for a client-library session: the socket its calls
// wait on and how to reach the same server again.
#include "mysql/facade/client_library.h"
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

}  // namespace zel
