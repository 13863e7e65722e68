#include "mysql/facade/reply_watch.h"

#include <sys/socket.h>

#include <chrono>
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

}  // namespace zel
