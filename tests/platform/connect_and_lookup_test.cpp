// The bounded connect and name lookup under every socket of the system: a port that drops
// attempts ends by the wait as ETIMEDOUT, a refusal, a missing local socket and a live listener
// each give their own answer; names and literal addresses resolve, an unknown name does not.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/host_lookup.h"
#include "platform/timed_connect.h"
#include "support/dropping_listener.h"

namespace zel {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// The errno ConnectWithin gives for `address`, and how long it took.
struct Attempt {
  int Error = -1;
  double Seconds = 0;
};

Attempt Connect(int family, const sockaddr* address, socklen_t length, int wait_ms) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto start = std::chrono::steady_clock::now();
  Attempt attempt;
  attempt.Error = ConnectWithin(fd, address, length, wait_ms);
  attempt.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  return attempt;
}

TEST(TimedConnect, EachOutcomeHasItsOwnAnswerAndADroppedAttemptEndsByTheWait) {
  test::DroppingListener dropping;
  ASSERT_FALSE(::testing::Test::HasFailure());
  int live = 0;
  const int live_fd = test::ListenOnLoopback(8, live);
  ASSERT_GE(live_fd, 0);
  struct Case {
    const char* what;
    int port;
    int expected;
  };
  const Case cases[] = {
      {"live listener", live, 0},
      {"nobody listens", test::RefusingPort(), ECONNREFUSED},
      {"attempts dropped", dropping.Port(), ETIMEDOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sockaddr_in address = Loopback(c.port);
    const Attempt attempt =
        Connect(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address, 1500);
    EXPECT_EQ(attempt.Error, c.expected) << std::strerror(attempt.Error);
    // Without the bound, the system retries a dropped attempt for about two minutes.
    EXPECT_LT(attempt.Seconds, 10.0);
  }
  ::close(live_fd);

  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  const std::string path = "/tmp/zel-no-such-socket-" + std::to_string(::getpid());
  std::strcpy(local.sun_path, path.c_str());
  EXPECT_EQ(Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&local), sizeof local, 1000).Error,
            ENOENT);
}

TEST(HostLookup, NamesAndLiteralsResolveAndAnUnknownNameFails) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    const HostLookup found = LookUpHost(host, "3306", hints, 10000);
    ASSERT_EQ(found.Error, 0) << gai_strerror(found.Error);
    ASSERT_TRUE(found.Addresses);
    const auto* address = reinterpret_cast<const sockaddr_in*>(found.Addresses->ai_addr);
    EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address->sin_port), 3306);
  }
  // The reserved top-level domain never resolves (whether the resolver answers "no such name" or
  // does not answer within the wait, the lookup fails and says which).
  const HostLookup unknown = LookUpHost("zel-no-such-host.invalid", {}, hints, 3000);
  EXPECT_NE(unknown.Error, 0);
  EXPECT_FALSE(unknown.Addresses);
  if (unknown.TimedOut) {
    EXPECT_EQ(unknown.Error, EAI_AGAIN);
  }
}

}  // namespace
}  // namespace zel
