// The liveness check of the client-library mode. The library blocks inside its own reads, so the
// check runs beside it: a blocking library call registers its socket here for its duration; one
// process-wide thread looks at the registered calls every second, and asks for each call that has
// waited longer than the overdue interval (mysql/transport/reply_limit.h), once per interval,
// whether its server is alive (a second connection must receive the greeting). When the server
// does not answer, the thread shuts the call's socket down: the library's read ends at once and the
// call fails as a lost connection (2013). A call that ends meanwhile is never touched: the shutdown
// happens under the same lock that ends a registration.
//
// The check itself runs on the watch thread, never under the lock; one slow check delays the others
// by its greeting wait at most.
//
// A call the library can run step by step (its non-blocking interface) needs no thread:
// TWatchedWait waits for the library's socket on the calling thread and makes the same check at the
// same times. Once a thread exists, the C and C++ runtimes take their multi-threaded paths for the
// rest of the process (every socket call then pays for thread cancellation), so a call that can be
// watched this way should be.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zel {

class TReplyWatch {
 public:
  // The process-wide watch (its thread starts with the first registration and lives as long as the
  // process).
  static TReplyWatch& Instance();

  // Registers a blocking call on `socket`; `alive` answers whether the server still greets a
  // second connection. Returns the registration for End.
  uint64_t Begin(int socket, std::function<bool()> alive);
  void End(uint64_t registration);

  // Whether the watch thread was started (for tests and diagnostics).
  static bool Started();

  // Ends the registration when it goes out of scope; a socket below 0 registers nothing.
  class Scope {
   public:
    Scope(int socket, std::function<bool()> alive)
        : id_(socket >= 0 ? Instance().Begin(socket, std::move(alive)) : 0) {}
    ~Scope() {
      if (id_ != 0) Instance().End(id_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    uint64_t id_;
  };

 private:
  TReplyWatch() = default;
  void Run();
  struct WatchedCall;
  struct State;
  State& state();
};

// The check of one library call run step by step, on the calling thread. Each Wait waits until
// `socket` (the session's socket as the library has it at that step) is ready for the poll
// `events` the library asked for, or until `timeout_ms`
// (the library's own timeout; below 0: none) has passed. While it waits, `alive` is asked once per
// overdue interval counted from the call's start, as the watch thread would; a server that does not
// answer gets the socket shut down, which makes it ready at once (the library then reads the end of
// the connection and fails the call as a lost connection, 2013).
class TWatchedWait {
 public:
  explicit TWatchedWait(std::function<bool()> alive);
  // The poll result events; 0 when the library's timeout passed first.
  short Wait(int socket, short events, int timeout_ms);

 private:
  std::function<bool()> alive_;
  std::chrono::steady_clock::time_point next_check_;
};

}  // namespace zel
