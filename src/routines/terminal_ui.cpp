/*
 * Implements the operator operations on a pair of streams: each box, note and widget text becomes
 * a line, and a Yes/No box takes its answer from the preset answer or from one input line.
 * Progress is either one bar line redrawn in place with carriage returns or one line per quarter.
 * bar_open_ marks a bar line left unfinished, so every other output calls EndBar first.
 * DrawProgress caches the range of positions that look like the last one drawn, and
 * SetProgressPosition skips those.
 */
#include "routines/terminal_ui.h"

#include <climits>
#include <istream>
#include <ostream>

#include "platform/ansi_text.h"
#include "platform/control_bytes.h"

namespace zel {

namespace {
// A text on the terminal: UTF-8, its line breaks kept, no other control byte (a server's error
// text may carry escape sequences).
std::string Shown(const std::string& ansi) { return WithoutControlBytes(AnsiToUtf8(ansi), true); }

// The design text that stands before a value label on the window.
const char* LabelBefore(Widget widget) {
  switch (widget) {
    case Widget::lbl1: return "Data do Vuruzerari ";
    case Widget::lbl3: return "Hora Inicial : ";
    case Widget::lbl5: return "Hora Final : ";
    case Widget::lbl7: return "Tempo Gasto : ";
    default: return nullptr;
  }
}
}  // namespace

TerminalUi::TerminalUi(std::ostream& out, std::istream& in, bool draw_bar,
                       std::optional<int> answer)
    : out_(out), in_(in), draw_bar_(draw_bar), answer_(answer) {}

// Ends an open bar line with a newline so the next output starts on its own line; does nothing
// when no bar is open.
void TerminalUi::EndBar() {
  if (bar_open_) out_ << '\n';
  bar_open_ = false;
}

int TerminalUi::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  EndBar();
  out_ << '[' << Shown(caption) << "] " << Shown(text) << '\n';
  if (!MessageBoxAsksYesNo(flags)) {
    out_.flush();
    return kIdOk;
  }
  // The preset answer is echoed so the transcript shows the choice, and the input is never read.
  if (answer_) {
    out_ << (*answer_ == kIdYes ? "> sim\n" : "> n\xC3\xA3o\n");
    out_.flush();
    return *answer_;
  }
  out_ << "(s/n)? ";
  out_.flush();
  std::string line;
  // End of input counts as No; the newline closes the pending prompt.
  if (!std::getline(in_, line)) {
    out_ << '\n';
    return kIdNo;
  }
  const char first = line.empty() ? '\0' : line[0];
  return (first == 's' || first == 'S' || first == 'y' || first == 'Y') ? kIdYes : kIdNo;
}

void TerminalUi::ShowMessageText(const std::string& text) {
  ShowMessageBox(text, std::string(kApplicationTitle), 0);
}

void TerminalUi::ShowNote(const std::string& text) {
  EndBar();
  out_ << "* " << Shown(text) << '\n';
}

void TerminalUi::SetText(Widget widget, const std::string& text) {
  texts_[widget] = text;
  // The hidden date edit is kept for Text to read back but never printed.
  if (widget == Widget::DateEdit2) return;
  EndBar();
  if (widget == Widget::WindowCaption)
    out_ << "== " << Shown(text) << '\n';
  else if (const char* before = LabelBefore(widget))
    out_ << before << Shown(text) << '\n';
  else
    out_ << Shown(text) << '\n';
  out_.flush();
}

void TerminalUi::SetVisible(Widget, bool) {}

std::string TerminalUi::Text(Widget widget) const {
  auto found = texts_.find(widget);
  return found == texts_.end() ? std::string() : found->second;
}

void TerminalUi::SetProgressMaximum(int maximum) {
  maximum_ = maximum;
  last_shown_ = -1;
  // A new maximum clears the cached range (1..0 holds nothing), so the next nonzero position
  // draws.
  same_from_ = 1, same_to_ = 0;
}

void TerminalUi::SetProgressPosition(int position) {
  position_ = position;
  if (position == 0) {
    last_shown_ = -1;
    same_from_ = 1, same_to_ = 0;
    return;
  }
  // Positions inside the last drawn range would show the same thing and are skipped.
  if (position >= same_from_ && position <= same_to_) return;
  DrawProgress();
}

void TerminalUi::DrawProgress() {
  if (maximum_ <= 0) return;
  const int clamped = position_ > maximum_ ? maximum_ : position_;
  const int percent = static_cast<int>(100LL * clamped / maximum_);
  // The positions of the same step (a percentage on a bar, a quarter on lines): from the first
  // whose percentage reaches the step to the one before the next step, or on without end at 100%.
  const int step = draw_bar_ ? 1 : 25;
  // Example with maximum 3000 on a bar: position 45 is 1%, so the range is (3000+99)/100 = 30 to
  // (6000+99)/100 - 1 = 59, all 1%. On lines the step is 25, giving 0..749.
  const long long first = percent / step * step;
  const auto first_position = [&](long long at) {
    return static_cast<int>((at * maximum_ + 99) / 100);
  };
  if (clamped > 0) {
    same_from_ = first_position(first);
    // At 100% there is no next step, so the range runs to INT_MAX.
    same_to_ = first + step > 100 ? INT_MAX : first_position(first + step) - 1;
  }
  if (draw_bar_) {
    if (percent == last_shown_) return;
    last_shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    out_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
         << percent << "% (" << clamped << '/' << maximum_ << ')';
    bar_open_ = true;
    if (clamped == maximum_) EndBar();
  } else {
    const int quarter = percent / 25;
    // Quarter 0 prints nothing, so only 25, 50, 75 and 100% get a line.
    if (quarter == last_shown_ || quarter == 0) return;
    last_shown_ = quarter;
    out_ << "progresso " << quarter * 25 << "% (" << clamped << '/' << maximum_ << ")\n";
  }
  out_.flush();
}

}  // namespace zel
