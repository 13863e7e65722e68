#include "routines/clock.h"

#include <cmath>

namespace zel {

TDateTime Clock::Today() const { return std::floor(Now()); }

namespace {
class MachineClock : public Clock {
 public:
  TDateTime Now() const override { return zel::Now(); }
};
}  // namespace

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

}  // namespace zel
