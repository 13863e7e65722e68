#include "password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace zel {
namespace {

// A password line is short; a longer one is read to its end and cut here.
constexpr size_t kMaxPasswordBytes = 4096;

// Reads one line from `fd` (without its LF or CR LF). False when the input ended before any byte.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  // Room for the longest line kept, so that growing never leaves a copy of it in freed memory.
  line.reserve(kMaxPasswordBytes);
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxPasswordBytes) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The terminal's settings while echo is off, so that an interrupt (Ctrl-C) puts them back before
// the program ends instead of leaving the technician's shell without echo.
int g_quiet_tty = -1;
termios g_saved_settings{};

extern "C" void RestoreEchoAndEnd(int signal_number) {
  if (g_quiet_tty >= 0) ::tcsetattr(g_quiet_tty, TCSAFLUSH, &g_saved_settings);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

bool ReadPasswordFromTerminal(const char* prompt, std::string& password) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return ReadLine(STDIN_FILENO, password);
  termios saved{};
  const bool is_terminal = ::tcgetattr(tty, &saved) == 0;
  constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction previous[std::size(kEndingSignals)] = {};
  if (is_terminal) {
    g_saved_settings = saved;
    g_quiet_tty = tty;
    struct sigaction restore = {};
    restore.sa_handler = RestoreEchoAndEnd;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &restore, &previous[i]);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  [[maybe_unused]] const ssize_t shown = ::write(tty, prompt, std::strlen(prompt));
  const bool ok = ReadLine(tty, password);
  if (is_terminal) {
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    g_quiet_tty = -1;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
  ::close(tty);
  return ok;
}

}  // namespace zel
