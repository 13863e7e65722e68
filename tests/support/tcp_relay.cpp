#include "support/tcp_relay.h"

#include "support/dropping_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zel::test {

TcpRelay::TcpRelay(const std::string& host, int port) : target_host_(host), target_port_(port) {
  listener_ = ListenOnLoopback(16, port_);
  if (listener_ < 0 || ::pipe(wake_) != 0) {
    ADD_FAILURE() << "the relay cannot listen";
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  Stop();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void TcpRelay::Stop() {
  if (stopped_.exchange(true)) return;
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void TcpRelay::Run() {
  // Pairs of (client, server) descriptors; entry i of `ends` relays to entry i ^ 1.
  std::vector<int> ends;
  auto close_pair = [&ends](size_t i) {
    const size_t first = i & ~size_t{1};
    ::close(ends[first]);
    ::close(ends[first + 1]);
    ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(first),
               ends.begin() + static_cast<std::ptrdiff_t>(first + 2));
  };
  for (;;) {
    std::vector<pollfd> waits{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (int fd : ends) waits.push_back({fd, POLLIN, 0});
    if (::poll(waits.data(), waits.size(), -1) < 0) continue;
    if (waits[0].revents != 0) break;
    if (waits[1].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_port = htons(static_cast<uint16_t>(target_port_));
      ::inet_pton(AF_INET, target_host_.c_str(), &target.sin_addr);
      if (client >= 0 && server >= 0 &&
          ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        ends.push_back(client);
        ends.push_back(server);
      } else {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
      }
      continue;
    }
    for (size_t i = 2; i < waits.size(); ++i) {
      if (waits[i].revents == 0) continue;
      char buffer[16384];
      const ssize_t n = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
      const int peer = ends[(i - 2) ^ 1];
      if (n <= 0 || ::send(peer, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
        close_pair(i - 2);
        break;  // the wait list no longer matches
      }
    }
  }
  for (int fd : ends) ::close(fd);
}

}  // namespace zel::test
