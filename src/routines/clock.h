// The clock seam: every "now" and "today" of the store routines comes from a `Clock`, so tests can
// fix the date and time without touching the machine's clock. The program uses SystemClock().
#pragma once

#include "platform/day_count.h"

namespace zel {

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now (day-count value).
  virtual TDateTime Now() const = 0;
  // Today at midnight.
  TDateTime Today() const;
};

// The machine's clock.
Clock& SystemClock();

// A clock standing at a set moment; `Advance` moves it on (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(TDateTime now) : now_(now) {}
  TDateTime Now() const override { return now_; }
  void Set(TDateTime now) { now_ = now; }
  void Advance(TDateTime days) { now_ += days; }

 private:
  TDateTime now_;
};

// A clock that stood at `start` when it was made and runs on with the machine's steady clock (a
// test's "now" for a whole program run: the time still passes, the day is the one given).
class RunningClock : public Clock {
 public:
  explicit RunningClock(TDateTime start);
  TDateTime Now() const override;

 private:
  TDateTime start_;
  long long started_ns_;
};

}  // namespace zel
