// The few user-interface services the host operations need from the program's window: handle the
// pending window events, tell whether the program has been asked to end, show a modal message box,
// and run window timers (the datasets' auto-refresh). The window implements `UiHost` and installs
// itself with `SetUiHost`; until then (and in the tools and tests) a `PlainUiHost` stands in.
//
// Message-box flags and results are the platform's numeric values (16 = OK with an error icon;
// results 1 = OK, 6 = Yes, 7 = No). Texts are system text (Windows-1252).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel {

class UiHost {
 public:
  virtual ~UiHost() = default;
  // Handles every queued window event and returns.
  virtual void ProcessPendingEvents() = 0;
  // True once the application has been asked to end.
  virtual bool Terminated() const = 0;
  // Shows a modal box and returns the code of the pressed button.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, int flags) = 0;

  // Window timers of the process. A timer's tick runs only from inside ProcessPendingEvents (a
  // window message), never in the middle of other code; the next tick is due one interval after
  // the previous one was due (ticks missed while events were not pumped are not made up).
  // StartTimer returns the timer's id, or 0 when no timer can be made (an interval below 1 ms, too
  // many timers). A tick may stop or start timers, its own included. The timers belong to the
  // process, not to one host: a timer started before the window installed its host keeps ticking
  // in the window's event pump. A window host calls RunDueTimers from its event loop.
  virtual int StartTimer(int interval_ms, std::function<void()> tick);
  virtual void StopTimer(int id);
  static int ActiveTimerCount();
  // The millisecond clock this host's pump reads (a steady clock; tests may replace it).
  std::function<std::int64_t()> TimerClock;

 protected:
  // Runs the tick of every timer that is due, once each.
  void RunDueTimers();

 private:
  std::int64_t NowMs() const;
};

// The host in force for the process (a PlainUiHost until one is installed).
UiHost& CurrentUiHost();
// Installs `host` (not owned; nullptr restores the plain one).
void SetUiHost(UiHost* host);

// A host without a window: message boxes are written to standard error (in UTF-8) and answered
// with `Answer`; every box shown is also kept in `Shown`. Each event pump runs the due timers and
// then `OnPendingEvents`, and `Terminate()` raises the "asked to end" flag.
class PlainUiHost : public UiHost {
 public:
  struct Message {
    std::string Text;
    std::string Caption;
    int Flags = 0;
  };

  void ProcessPendingEvents() override;
  bool Terminated() const override { return terminated_; }
  int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;

  void Terminate() { terminated_ = true; }

  int Answer = 1;
  bool Quiet = false;  // true: keep boxes in `Shown` without writing them to standard error
  int PendingEventCalls = 0;
  std::function<void()> OnPendingEvents;
  std::vector<Message> Shown;

 private:
  bool terminated_ = false;
};

}  // namespace zel
