// TerminalUi: the user-interface operations on a terminal (zelcheck closing).
//
// Each message box is one line "[caption] text" (UTF-8) on the output. A box that asks Yes/No is
// answered by the preset answer when there is one, else read from the input: a line starting with
// "s" or "y" (any case) is Yes; anything else, or the end of the input, is No. Widget texts the
// routines set (date, times, record count, window caption) are printed as they are set. Progress is
// a redrawn bar on a terminal, and a line at every quarter otherwise. A note is a line "* text".
// There are no window events.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "routines/ui_operations.h"

namespace zel {

class TerminalUi : public UiOperations {
 public:
  // `answer`: kIdYes or kIdNo answers every Yes/No box; nothing reads them from `in`.
  // `draw_bar`: true on a terminal (bar redrawn in place), false for a pipe or file.
  TerminalUi(std::ostream& out, std::istream& in, bool draw_bar,
             std::optional<int> answer = std::nullopt);

  void ProcessPendingEvents() override { RunDueTimers(); }
  bool Terminated() const override { return false; }
  int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
  void ShowMessageText(const std::string& text) override;
  void ShowNote(const std::string& text) override;
  void SetText(Widget widget, const std::string& text) override;
  void SetVisible(Widget widget, bool visible) override;
  std::string Text(Widget widget) const override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  int ProgressPosition() const override { return position_; }
  void Repaint() override {}
  void ShowMainWindow() override {}

 private:
  void EndBar();
  void DrawProgress();

  std::ostream& out_;
  std::istream& in_;
  bool draw_bar_;
  std::optional<int> answer_;
  std::map<Widget, std::string> texts_;
  int maximum_ = 3000;
  int position_ = 0;
  int last_shown_ = -1;  // last percentage (bar) or quarter (lines) shown
  // The positions that show what the last one did (empty: none known): a copy sets the position
  // after every row, and most of them change nothing on the terminal.
  int same_from_ = 1, same_to_ = 0;
  bool bar_open_ = false;
};

}  // namespace zel
