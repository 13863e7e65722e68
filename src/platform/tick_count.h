// The process's millisecond tick: a monotonic clock for timeouts and ages (a session's connect
// time, a pool's lifetime check). Only differences between two ticks mean anything.
#pragma once

#include <chrono>
#include <cstdint>

namespace zel {

inline int64_t TickCountMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace zel
