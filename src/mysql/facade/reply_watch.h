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
#pragma once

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

}  // namespace zel
