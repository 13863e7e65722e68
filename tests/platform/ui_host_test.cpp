#include "platform/ui_host.h"

#include <gtest/gtest.h>

#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/program_runner.h"

namespace zel {
namespace {

TEST(UiHost, InstalledHostServesTheHostOperations) {
  PlainUiHost installed;
  installed.Quiet = true;
  installed.Answer = 6;
  SetUiHost(&installed);
  EXPECT_EQ(&CurrentUiHost(), &installed);
  // Operations called without a host argument reach the installed one.
  EXPECT_THROW(RunSiblingProgram("/nonexistent/Plinoras.exe", "", "X"), EAbort);
  ASSERT_EQ(installed.Shown.size(), 1u);
  EXPECT_EQ(installed.Shown[0].Text, Ansi("X não instalado"));
  EXPECT_EQ(CurrentUiHost().ShowMessageBox("?", "Atenção", 8484), 6);

  SetUiHost(nullptr);
  EXPECT_NE(&CurrentUiHost(), &installed);
  EXPECT_FALSE(CurrentUiHost().Terminated());
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(UiHostTimers, TicksRunOnlyInsideTheEventPump) {
  PlainUiHost host;
  std::int64_t now = 1000;
  host.TimerClock = [&] { return now; };
  int ticks = 0;
  const int id = host.StartTimer(2000, [&] { ++ticks; });
  ASSERT_NE(id, 0);
  now += 5000;  // time passes, but nothing runs until events are pumped
  EXPECT_EQ(ticks, 0);
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 1);  // missed ticks are not made up
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 1);
  now += 1000;  // the next one is due one interval after the previous was due
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 2);
  host.StopTimer(id);
  now += 10000;
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(host.StartTimer(0, [] {}), 0);
  EXPECT_EQ(UiHost::ActiveTimerCount(), 0);
}

TEST(UiHostTimers, ATickMayRestartItsOwnTimer) {
  PlainUiHost host;
  std::int64_t now = 0;
  host.TimerClock = [&] { return now; };
  int ticks = 0;
  int id = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    host.StopTimer(id);
    id = host.StartTimer(100, tick);
  };
  id = host.StartTimer(100, tick);
  now = 150;
  host.ProcessPendingEvents();
  now = 200;  // the restarted timer counts from the restart at 150
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 1);
  now = 250;
  host.ProcessPendingEvents();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(UiHost::ActiveTimerCount(), 1);
  host.StopTimer(id);
}

TEST(UiHostTimers, TimersOutliveAHostChange) {
  PlainUiHost early, window;
  std::int64_t now = 0;
  early.TimerClock = window.TimerClock = [&] { return now; };
  int ticks = 0;
  const int id = early.StartTimer(10, [&] { ++ticks; });
  now = 20;
  window.ProcessPendingEvents();  // the window's pump runs the timer started before it existed
  EXPECT_EQ(ticks, 1);
  window.StopTimer(id);
  EXPECT_EQ(UiHost::ActiveTimerCount(), 0);
}

}  // namespace
}  // namespace zel
