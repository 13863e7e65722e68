// ScriptedUi: the user-interface operations without a window, for tests. Message boxes are
// answered from a queue of button codes (then with `DefaultAnswer`), and everything the routines
// do is recorded: every box, every text and visibility change, the progress, the event pumps.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "routines/ui_operations.h"

namespace zel {

class ScriptedUi : public UiOperations {
 public:
  using Box = PlainUiHost::Message;  // text, caption, flags

  void ProcessPendingEvents() override;
  bool Terminated() const override { return terminated_; }
  int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
  void ShowMessageText(const std::string& text) override;
  void SetText(Widget widget, const std::string& text) override;
  void SetVisible(Widget widget, bool visible) override;
  std::string Text(Widget widget) const override;
  void SetProgressMaximum(int maximum) override { ProgressMaximum = maximum; }
  void SetProgressPosition(int position) override { ProgressPositionValue = position; }
  int ProgressPosition() const override { return ProgressPositionValue; }
  void Repaint() override { ++Repaints; }
  void ShowMainWindow() override { WindowShown = true; }

  void Terminate() { terminated_ = true; }
  // True when the widget is visible (widgets start visible, as designed, except NaoTransferir and
  // DateEdit2).
  bool Visible(Widget widget) const;

  std::deque<int> Answers;  // codes for the next boxes, in order
  int DefaultAnswer = kIdOk;
  std::vector<Box> Boxes;
  std::map<Widget, std::string> Texts;
  std::map<Widget, bool> Visibility;
  int ProgressMaximum = 3000;
  int ProgressPositionValue = 0;
  int PendingEventCalls = 0;
  int Repaints = 0;
  bool WindowShown = false;
  // Runs on every event pump (a test can press a button in the middle of a loop).
  std::function<void()> OnPendingEvents;

 private:
  bool terminated_ = false;
};

}  // namespace zel
