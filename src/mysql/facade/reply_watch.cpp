#include "mysql/facade/reply_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "mysql/transport/reply_limit.h"

namespace zel {

using WatchClock = std::chrono::steady_clock;

// One library call being watched: its socket, how to ask whether its server is alive, and when to
// ask next. A member of the shared state (not file-local), so the state's type has no member of a
// file-local type when the sources are compiled in batches.
struct TReplyWatch::WatchedCall {
  int Socket = -1;
  std::function<bool()> Alive;
  WatchClock::time_point NextCheck;
  bool Checking = false;
};

struct TReplyWatch::State {
  std::mutex Lock;
  std::map<uint64_t, WatchedCall> Calls;
  uint64_t LastId = 0;
  bool Started = false;
};

TReplyWatch& TReplyWatch::Instance() {
  // Never destroyed: the thread may still look at it while the process ends.
  static TReplyWatch* watch = new TReplyWatch();
  return *watch;
}

TReplyWatch::State& TReplyWatch::state() {
  static State* shared = new State();
  return *shared;
}

uint64_t TReplyWatch::Begin(int socket, std::function<bool()> alive) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  const uint64_t id = ++s.LastId;
  s.Calls[id] =
      WatchedCall{socket, std::move(alive),
                  WatchClock::now() + std::chrono::seconds(MySqlReplyOverdueSeconds()), false};
  if (!s.Started) {
    s.Started = true;
    std::thread([this] { Run(); }).detach();
  }
  return id;
}

bool TReplyWatch::Started() {
  State& s = Instance().state();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Started;
}

void TReplyWatch::End(uint64_t registration) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Calls.erase(registration);
}

void TReplyWatch::Run() {
  State& s = state();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<std::pair<uint64_t, std::function<bool()>>> due;
    {
      std::lock_guard<std::mutex> guard(s.Lock);
      const auto now = WatchClock::now();
      for (auto& [id, call] : s.Calls) {
        if (call.Checking || now < call.NextCheck) continue;
        call.Checking = true;
        due.emplace_back(id, call.Alive);
      }
    }
    for (const auto& [id, alive] : due) {
      const bool answers = alive();
      std::lock_guard<std::mutex> guard(s.Lock);
      const auto found = s.Calls.find(id);
      if (found == s.Calls.end()) continue;  // the call ended meanwhile
      found->second.Checking = false;
      found->second.NextCheck =
          WatchClock::now() + std::chrono::seconds(MySqlReplyOverdueSeconds());
      // A frozen server: the library's read ends now, as a lost connection.
      if (!answers) ::shutdown(found->second.Socket, SHUT_RDWR);
    }
  }
}

TWatchedWait::TWatchedWait(std::function<bool()> alive)
    : alive_(std::move(alive)),
      next_check_(WatchClock::now() + std::chrono::seconds(MySqlReplyOverdueSeconds())) {}

short TWatchedWait::Wait(int socket, short events, int timeout_ms) {
  const auto deadline = timeout_ms >= 0 ? WatchClock::now() + std::chrono::milliseconds(timeout_ms)
                                        : WatchClock::time_point::max();
  // No socket to wait on: the library's next step finds out why.
  if (socket < 0) return events;
  for (;;) {
    const auto now = WatchClock::now();
    const auto until = std::min(next_check_, deadline);
    const int64_t wait_ms =
        until <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd ready{socket, events, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(wait_ms, INT_MAX)));
    if (polled > 0) return ready.revents;
    // A failed poll: the library's next step meets the socket's fault itself.
    if (polled < 0 && errno != EINTR) return events;
    if (WatchClock::now() >= next_check_) {
      const bool answers = !alive_ || alive_();
      next_check_ = WatchClock::now() + std::chrono::seconds(MySqlReplyOverdueSeconds());
      // A frozen server: the next poll finds the end of the connection.
      if (!answers) ::shutdown(socket, SHUT_RDWR);
      continue;
    }
    if (WatchClock::now() >= deadline) return 0;
  }
}

}  // namespace zel
