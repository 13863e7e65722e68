/*
 * Clocks in TDateTime days: the machine's wall clock through SystemClock, and a RunningClock
 * advancing from a fixed start.
 */
#include "routines/clock.h"

#include <chrono>
#include <cmath>

namespace zel {

// Flooring drops the time of day, leaving midnight.
TDateTime Clock::Today() const { return std::floor(Now()); }

namespace {
class MachineClock : public Clock {
 public:
  TDateTime Now() const override { return zel::Now(); }
};
}  // namespace

RunningClock::RunningClock(TDateTime start)
    : start_(start),
      started_ns_(std::chrono::steady_clock::now().time_since_epoch() /
                  std::chrono::nanoseconds(1)) {}

TDateTime RunningClock::Now() const {
  const long long now_ns =
      std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
  // Steady-clock nanoseconds divided by 86400e9, a day's nanoseconds, give days: twelve hours add
  // 0.5.
  return start_ + static_cast<double>(now_ns - started_ns_) / 86400e9;
}

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

}  // namespace zel
