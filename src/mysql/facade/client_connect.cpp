// The client library's connect, bounded: the server name looked up within the connect timeout (the
// library's own lookup has none), and the errors of a failed TCP connect worded as in the direct
// mode.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "mysql/facade/client_library.h"
#include "mysql/wire/client_errors.h"
#include "platform/host_lookup.h"
#include "platform/number_text.h"
#include "platform/socket_errors.h"
#include "platform/timed_connect.h"

namespace zel {

std::optional<TMySQLAPIClient::OwnError> TMySQLAPIClient::FindOwnError(PMYSQL mysql) const {
  std::lock_guard<std::mutex> guard(handle_lock_);
  const auto found = own_errors_.find(mysql);
  if (found == own_errors_.end()) return std::nullopt;
  return found->second;
}

PMYSQL TMySQLAPIClient::mysql_real_connect(PMYSQL mysql, const std::string& host,
                                           const std::string& user, const std::string& password,
                                           const std::string& database, unsigned port,
                                           const std::string& unix_socket,
                                           unsigned long client_flags) {
  std::string address = host;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    own_errors_.erase(mysql);
  }
  // The library's own name lookup has no bound: the name is looked up here within the connect
  // timeout, and the library is given the address. "localhost" (the library's local socket) and
  // literal addresses go as they are.
  if (!host.empty() && host != "localhost") {
    unsigned wait_seconds = kDefaultConnectWaitSeconds;
    {
      std::lock_guard<std::mutex> guard(handle_lock_);
      const auto found = connect_waits_.find(mysql);
      if (found != connect_waits_.end() && found->second > 0) wait_seconds = found->second;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const HostLookup found = LookUpHost(
        host, {}, hints,
        static_cast<int>(std::min<unsigned>(wait_seconds, kDefaultConnectWaitSeconds)) * 1000);
    if (found.Error != 0) {
      constexpr unsigned kUnknownHost = 2005;
      std::lock_guard<std::mutex> guard(handle_lock_);
      own_errors_[mysql] = {
          kUnknownHost,
          FormatMySqlClientError(
              kUnknownHost, {host, std::to_string(SocketErrorFromResolver(found.Error, errno))})};
      return nullptr;
    }
    char text[INET6_ADDRSTRLEN] = {};
    const addrinfo* first = found.Addresses.get();
    const void* raw = first->ai_family == AF_INET6
                          ? static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in6*>(first->ai_addr)->sin6_addr)
                          : static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in*>(first->ai_addr)->sin_addr);
    if (inet_ntop(first->ai_family, raw, text, sizeof text) != nullptr) address = text;
  }
  if (!ApplyLoginPolicy(mysql)) {
    constexpr unsigned kSslConnectionError = 2026;
    std::lock_guard<std::mutex> guard(handle_lock_);
    own_errors_[mysql] = {kSslConnectionError,
                          "the client library did not take the TLS or login-method settings; "
                          "nothing was sent (use the direct mode, or a newer library)"};
    return nullptr;
  }
  // TLS checks the certificate against the name asked for, never against the address found.
  bool tls = false, pinned = false;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    const auto found = login_policies_.find(mysql);
    tls = found != login_policies_.end() && found->second.Tls;
    pinned = tls && !found->second.Fingerprint.empty();
    if (pinned) {
      // The installed library checks only SHA-1 fingerprints: a pin is not silently dropped.
      constexpr unsigned kSslConnectionError = 2026;
      own_errors_[mysql] = {kSslConnectionError,
                            "SSL connection error: the client library cannot check a SHA-256 "
                            "certificate fingerprint; connect in the direct mode, or give the CA"};
      return nullptr;
    }
  }
  if (tls) address = host;
  PMYSQL connected =
      ZEL_CALL(mysql_real_connect)(My(mysql), OrNull(address), user.c_str(), password.c_str(),
                                   OrNull(database), port, OrNull(unix_socket), client_flags);
  if (connected == nullptr && !address.empty() && address != "localhost")
    NoteTcpConnectFailure(mysql, host, address, port);
  if (connected != nullptr) {
    // What the liveness check needs to reach the same server (reply_watch.h): the library takes
    // "localhost" or no host for its local socket.
    ProbeTarget target;
    target.Local = address.empty() || address == "localhost";
    target.Host = target.Local ? std::string("localhost") : address;
    target.Port = port == 0 ? 3306 : static_cast<int>(port);
    target.Socket = unix_socket.empty() ? std::string(MARIADB_UNIX_ADDR) : unix_socket;
    std::lock_guard<std::mutex> guard(handle_lock_);
    probe_targets_[mysql] = std::move(target);
  }
  return connected;
}

void TMySQLAPIClient::NoteTcpConnectFailure(PMYSQL mysql, const std::string& host,
                                            const std::string& address, unsigned port) {
  constexpr unsigned kConnectionError = 2002, kCannotConnect = 2003;
  const unsigned code = ZEL_CALL(mysql_errno)(My(mysql));
  if (code != kConnectionError && code != kCannotConnect) return;
  // The system's number in the library's text ("... (111)"); the library's own non-blocking connect
  // may leave only "in progress" (115) there.
  const std::string text = Text(ZEL_CALL(mysql_error)(My(mysql)));
  const size_t open = text.rfind('(');
  int64_t reason = 0;
  if (open == std::string::npos ||
      !TryTextToInt64(std::string_view(text).substr(open + 1, text.size() - open - 2), reason))
    return;
  if (reason == EINPROGRESS) {
    // Asked again, briefly: a refusal answers at once; an attempt that is dropped again has already
    // cost the library its whole connect timeout.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    const HostLookup found =
        LookUpHost(address, std::to_string(port == 0 ? 3306 : port), hints, 1000);
    reason = ETIMEDOUT;
    if (found.Error == 0) {
      const int fd = ::socket(found.Addresses->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0) {
        const int again =
            ConnectWithin(fd, found.Addresses->ai_addr, found.Addresses->ai_addrlen, 1000);
        ::close(fd);
        if (again != 0) reason = again;
      }
    }
  }
  // The design's text and the socket numbers of the direct mode, with the server's name as given.
  std::lock_guard<std::mutex> guard(handle_lock_);
  own_errors_[mysql] = {
      kCannotConnect,
      FormatMySqlClientError(
          kCannotConnect, {host, std::to_string(SocketErrorFromErrno(static_cast<int>(reason)))})};
}

}  // namespace zel
