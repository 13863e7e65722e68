// What the unattended closing (`closing --auto`) and its alert unit (`alert`) share: the evening
// option and the test clock.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "routines/clock.h"
#include "routines/unattended_night.h"

namespace zelcheck {

// --evening HH:MM (or the environment's ZEL_EVENING, which the units set): the time of day the
// timer starts the unattended closing (default 23:00); a run that starts earlier is late for the
// previous day (routines/unattended_night.h).
inline CLI::Option* AddEveningOption(CLI::App& command, zel::TDateTime& evening) {
  return command
      .add_option_function<std::string>(
          "--evening",
          [&evening](const std::string& text) { zel::TryParseTimeOfDay(text, evening); },
          "The time the timer starts the unattended closing (default 23:00); a run that starts "
          "earlier is late for the previous day and copies nothing")
      ->type_name("HH:MM")
      ->envname("ZEL_EVENING")
      ->check([](const std::string& text) {
        zel::TDateTime ignored = 0;
        return zel::TryParseTimeOfDay(text, ignored) ? std::string()
                                                     : "expected a time of day HH:MM";
      });
}

// ZEL_TEST_NOW="YYYY-MM-DD HH:MM:SS": the program's clock starts at that moment and runs on
// (tests); nothing when the variable is unset or malformed.
inline std::unique_ptr<zel::Clock> TestClock() {
  const char* text = std::getenv("ZEL_TEST_NOW");
  zel::TDateTime now = 0;
  if (text == nullptr || !zel::TryIsoDateTime(text, now)) return nullptr;
  return std::make_unique<zel::RunningClock>(now);
}

}  // namespace zelcheck
