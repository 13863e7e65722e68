#include "platform/ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "platform/ansi_text.h"

namespace zel {
namespace {

UiHost* g_installed_host = nullptr;

struct Timer {
  int IntervalMs = 0;
  std::int64_t DueAt = 0;
  std::function<void()> Tick;
};
constexpr int kMaxTimers = 256;
// The process's window timers (user-interface thread only).
std::map<int, Timer> g_timers;
int g_next_timer_id = 1;
// The earliest DueAt of the timers (none: never): a pump before it reads the clock and returns,
// without walking the timers (a closing pumps events after every copied row).
std::int64_t g_first_due = INT64_MAX;

void RecomputeFirstDue() {
  g_first_due = INT64_MAX;
  for (const auto& [id, timer] : g_timers) g_first_due = std::min(g_first_due, timer.DueAt);
}

}  // namespace

UiHost& CurrentUiHost() {
  static PlainUiHost plain_host;
  return g_installed_host != nullptr ? *g_installed_host : plain_host;
}

void SetUiHost(UiHost* host) { g_installed_host = host; }

std::int64_t UiHost::NowMs() const {
  if (TimerClock) return TimerClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int UiHost::StartTimer(int interval_ms, std::function<void()> tick) {
  if (interval_ms < 1 || !tick || static_cast<int>(g_timers.size()) >= kMaxTimers) return 0;
  const int id = g_next_timer_id++;
  const std::int64_t due_at = NowMs() + interval_ms;
  g_timers[id] = Timer{interval_ms, due_at, std::move(tick)};
  g_first_due = std::min(g_first_due, due_at);
  return id;
}

void UiHost::StopTimer(int id) {
  g_timers.erase(id);
  RecomputeFirstDue();
}

int UiHost::ActiveTimerCount() { return static_cast<int>(g_timers.size()); }

void UiHost::RunDueTimers() {
  if (g_timers.empty()) return;
  const std::int64_t now = NowMs();
  if (now < g_first_due) return;
  std::vector<int> due;
  for (const auto& [id, timer] : g_timers)
    if (timer.DueAt <= now) due.push_back(id);
  for (int id : due) {
    auto it = g_timers.find(id);
    if (it == g_timers.end()) continue;  // an earlier tick stopped it
    Timer& timer = it->second;
    while (timer.DueAt <= now) timer.DueAt += timer.IntervalMs;
    std::function<void()> tick = timer.Tick;  // the tick may stop its own timer
    tick();
  }
  RecomputeFirstDue();
}

void PlainUiHost::ProcessPendingEvents() {
  ++PendingEventCalls;
  RunDueTimers();
  if (OnPendingEvents) OnPendingEvents();
}

int PlainUiHost::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  Shown.push_back({text, caption, flags});
  if (!Quiet)
    std::fprintf(stderr, "[%s] %s\n", AnsiToUtf8(caption).c_str(), AnsiToUtf8(text).c_str());
  return Answer;
}

}  // namespace zel
