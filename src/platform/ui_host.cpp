#include "platform/ui_host.h"

#include <chrono>
#include <cstdio>

#include "platform/ansi_text.h"

namespace zel {
namespace {

UiHost* g_installed_host = nullptr;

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
  if (interval_ms < 1 || !tick || static_cast<int>(timers_.size()) >= kMaxTimers) return 0;
  const int id = next_timer_id_++;
  timers_[id] = Timer{interval_ms, NowMs() + interval_ms, std::move(tick)};
  return id;
}

void UiHost::StopTimer(int id) { timers_.erase(id); }

void UiHost::RunDueTimers() {
  std::vector<int> due;
  const std::int64_t now = NowMs();
  for (const auto& [id, timer] : timers_)
    if (timer.DueAt <= now) due.push_back(id);
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // an earlier tick stopped it
    Timer& timer = it->second;
    while (timer.DueAt <= now) timer.DueAt += timer.IntervalMs;
    std::function<void()> tick = timer.Tick;  // the tick may stop its own timer
    tick();
  }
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
