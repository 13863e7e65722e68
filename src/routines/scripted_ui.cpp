/*
 * Implements the window-less UI for tests: each message box is recorded in Boxes and answered from
 * the front of Answers, then with DefaultAnswer once that queue is empty; each event pump is
 * counted before due timers and the test's hook run.
 */
#include "routines/scripted_ui.h"

namespace zel {

void ScriptedUi::ProcessPendingEvents() {
  ++PendingEventCalls;
  RunDueTimers();
  if (OnPendingEvents) OnPendingEvents();
}

int ScriptedUi::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  Boxes.push_back({text, caption, flags});
  if (Answers.empty()) return DefaultAnswer;
  int answer = Answers.front();
  Answers.pop_front();
  return answer;
}

void ScriptedUi::ShowMessageText(const std::string& text) {
  // Plain message texts take the application title as caption and flags 0, so they are recorded
  // and answered like any other box.
  ShowMessageBox(text, std::string(kApplicationTitle), 0);
}

void ScriptedUi::SetText(Widget widget, const std::string& text) { Texts[widget] = text; }

void ScriptedUi::SetVisible(Widget widget, bool visible) { Visibility[widget] = visible; }

std::string ScriptedUi::Text(Widget widget) const {
  auto found = Texts.find(widget);
  // A widget whose text was never set reads as empty text.
  return found == Texts.end() ? std::string() : found->second;
}

bool ScriptedUi::Visible(Widget widget) const {
  auto found = Visibility.find(widget);
  if (found != Visibility.end()) return found->second;
  return widget != Widget::NaoTransferir && widget != Widget::DateEdit2;
}

}  // namespace zel
