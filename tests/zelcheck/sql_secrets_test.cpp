// What zelcheck sql leaves for others to read: a password given on its command line is blanked in
// /proc/PID/cmdline (readable by every user of the machine) before it connects, and a server's
// text carrying escape sequences reaches the technician's terminal without them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dropping_listener.h"
#include "support/shell_run.h"

namespace zel::test {
namespace {

std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A server that accepts and never greets: zelcheck waits there, connected, long past its argument
// parsing.
TEST(SqlSecrets, APasswordOnTheCommandLineIsBlankedInTheProcessList) {
  const std::string secret = "S3gr3d0Pw";
  for (const std::string& option : {"-p" + secret, "--password=" + secret}) {
    SCOPED_TRACE(option);
    int port = 0;
    const int listener = ListenOnLoopback(4, port);
    ASSERT_GE(listener, 0);
    const std::string port_text = std::to_string(port);
    std::vector<std::string> words = {ZELCHECK_PATH, "sql",     "-h",      "127.0.0.1",
                                      "-P",          port_text, "-u",      "loja",
                                      option,        "-e",      "SELECT 1"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    pollfd ready{listener, POLLIN, 0};
    const bool connected = ::poll(&ready, 1, 20000) == 1;
    const int peer = connected ? ::accept(listener, nullptr, nullptr) : -1;
    const std::string shown = CommandLineOf(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (peer >= 0) ::close(peer);
    ::close(listener);
    ASSERT_TRUE(connected) << "zelcheck never connected";
    EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    // The rest of the command line stays as it was typed.
    EXPECT_NE(shown.find(std::string("-u\0loja\0", 8)), std::string::npos) << shown;
    EXPECT_NE(shown.find(option.substr(0, option.size() - secret.size()) +
                         std::string(secret.size(), 'x')),
              std::string::npos)
        << shown;
  }
}

// The MariaDB test server escapes control bytes in its own error texts, so a scripted peer sends
// one: an error packet in place of the greeting, as a server refusing a host does, its text
// holding ESC sequences (clear the screen, set the window title) and BEL.
TEST(SqlSecrets, AServersErrorTextReachesTheTerminalWithoutControlBytes) {
  int port = 0;
  const int listener = ListenOnLoopback(4, port);
  ASSERT_GE(listener, 0);
  std::thread peer([listener] {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 20000) != 1) return;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    const std::string text =
        "Host bloqueado\x1b[2J\x1b]0;titulo\x07 depois\x9b"
        "31m";
    std::string payload = "\xff\x69\x04" + text;  // error 1129
    std::string packet = {static_cast<char>(payload.size()), 0, 0, 0};
    packet += payload;
    [[maybe_unused]] const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    char drain[256];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    ::close(fd);
  });
  const ShellRun run = RunShell("'" + std::string(ZELCHECK_PATH) + "' sql -h 127.0.0.1 -P " +
                                std::to_string(port) + " -u loja -px -e 'SELECT 1' </dev/null");
  peer.join();
  ::close(listener);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("Host bloqueado[2J]0;titulo depois"), std::string::npos) << run.Err;
  for (const char control : {'\x1b', '\x07', '\x9b'})
    EXPECT_EQ(run.Err.find(control), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace zel::test
