// A scripted operator for running the program without anyone at the screen (the headless main
// job): it works the real widgets as a person would. It answers the boxes of the start-up work
// with their default button; once the window is on screen it presses "&Transferencia",
// answers the confirmation with Yes and every other box with its default button, waits until the
// closing handler has returned with the window Finished, saves a PNG of the window and presses
// "&Sair". Every box it answers is reported through `OnBox`.
//
// When the closing handler returns without the window Finished (it failed: an error box, then the
// window back in Ready), or when the window has not reached Finished within `TimeoutMs`, it reports
// that through `OnDone` and closes the window all the same (there is no "&Sair" to press then), so
// that the program ends.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "app/program.h"

namespace zel {

struct ScriptedOperatorOptions {
  QString ScreenshotPath;  // empty: no screenshot
  int TimeoutMs = 30 * 60 * 1000;
  // Caption, text, the buttons as shown left to right ("[Sim] [Não]") and the text of the button
  // pressed, for each box (UTF-8).
  std::function<void(const std::string& caption, const std::string& text,
                     const std::string& buttons, const std::string& answer)>
      OnBox;
  // Runs once at the end: whether the window reached Finished, and the screenshot saved (empty
  // when none was).
  std::function<void(bool finished, const QString& screenshot)> OnDone;
  // Runs when the "&Transferencia" handler returns, with the seconds from the press to then.
  std::function<void(double seconds)> OnClosingTimed;
};

// Starts the operator on the session's window (it runs until the application ends).
void StartScriptedOperator(ProgramSession& session, ScriptedOperatorOptions options);

}  // namespace zel
