/*
 * Tests SingleInstanceGuard across processes. The first guard under a name owns it and exposes
 * RequestFd. A later guard sees AnotherCopyRuns and may call AskFirstCopyToComeForward. The
 * owner's HandlePendingRequests runs the bring-to-front handler once per valid request and returns
 * how many it handled. The raw client shows that the name lives in the abstract Unix socket
 * namespace, keyed by effective user id and instance name.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include "platform/executable_path.h"

namespace zel {
namespace {

std::string UniqueName(const char* what) {
  // The process id keeps names from concurrent test runs apart.
  return std::string("ZEL_TEST_") + what + "_" + std::to_string(getpid()) + ".EXE";
}

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int InChildProcess(Body body) {
  // The child leaves through _exit with the body's result, skipping the test framework's teardown.
  // A child ended by a signal reports -1.
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, InstanceNameIsTheUpperCasedExecutableName) {
  const std::string name = InstanceNameOfExecutable();
  // The expected values hold only while the test binary is named platform_tests.
  EXPECT_EQ(name, "PLATFORM_TESTS");
  EXPECT_EQ(ExecutableFileName(), "platform_tests");
}

TEST(SingleInstance, SecondCopySeesTheFirstAndBringsItForward) {
  const std::string name = UniqueName("GUARD");
  SingleInstanceGuard first(name);
  ASSERT_FALSE(first.AnotherCopyRuns());
  ASSERT_GE(first.RequestFd(), 0);
  int brought_forward = 0;
  first.SetBringToFrontHandler([&] { ++brought_forward; });
  // With nothing pending, no request is counted.
  EXPECT_EQ(first.HandlePendingRequests(), 0);

  // Exit codes: 10 + (flag set) + 2 * (request sent).
  const int code = InChildProcess([&] {
    SingleInstanceGuard second(name);
    return 10 + (second.AnotherCopyRuns() ? 1 : 0) + (second.AskFirstCopyToComeForward() ? 2 : 0);
  });
  // 13 = 10 + 1 + 2, meaning the copy was seen and the request was sent.
  EXPECT_EQ(code, 13);

  // Waits up to 5 s for the request to arrive, so the single HandlePendingRequests call finds it.
  pollfd p{first.RequestFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(first.HandlePendingRequests(), 1);
  EXPECT_EQ(brought_forward, 1);
}

TEST(SingleInstance, NameIsFreeAgainWhenTheFirstCopyEnds) {
  const std::string name = UniqueName("RELEASE");
  {
    SingleInstanceGuard first(name);
    ASSERT_FALSE(first.AnotherCopyRuns());
    SingleInstanceGuard second(name);
    EXPECT_TRUE(second.AnotherCopyRuns());
    // A guard that did not get the name has no request descriptor.
    EXPECT_EQ(second.RequestFd(), -1);
  }
  SingleInstanceGuard again(name);
  EXPECT_FALSE(again.AnotherCopyRuns());
  // Another name is another program.
  SingleInstanceGuard other(UniqueName("OTHER"));
  EXPECT_FALSE(other.AnotherCopyRuns());
}

TEST(SingleInstance, StrayConnectionsAreNotRequests) {
  const std::string name = UniqueName("STRAY");
  SingleInstanceGuard first(name);
  int brought_forward = 0;
  first.SetBringToFrontHandler([&] { ++brought_forward; });
  // A client that connects and says something else, or nothing.
  const int code = InChildProcess([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading NUL puts the socket in the abstract namespace. Such a name has no terminator, so
    // the length is the header offset plus the exact byte count.
    const std::string abstract =
        std::string(1, '\0') + "zel-single-instance/" + std::to_string(geteuid()) + "/" + name;
    abstract.copy(address.sun_path, abstract.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return 1;
    if (write(fd, "HIDE\n", 5) != 5) return 2;
    close(fd);
    return 0;
  });
  ASSERT_EQ(code, 0);
  pollfd p{first.RequestFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  // The "HIDE" message is read and discarded, and no request is counted.
  EXPECT_EQ(first.HandlePendingRequests(), 0);
  EXPECT_EQ(brought_forward, 0);
}

}  // namespace
}  // namespace zel
