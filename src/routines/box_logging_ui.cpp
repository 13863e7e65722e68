/*
 * Each box, message and note goes to the wrapped implementation first, then to the log, so the
 * logged answer is the one the inner box returned.
 */
#include "routines/box_logging_ui.h"

namespace zel {

int BoxLoggingUi::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  const int answer = inner_.ShowMessageBox(text, caption, flags);
  std::string line = "box [" + caption + "] " + text;
  if (MessageBoxAsksYesNo(flags))
    line += answer == kIdYes ? " -> yes" : answer == kIdNo ? " -> no" : " -> cancel";
  log_(line);
  return answer;
}

void BoxLoggingUi::ShowMessageText(const std::string& text) {
  inner_.ShowMessageText(text);
  log_("box [" + std::string(kApplicationTitle) + "] " + text);
}

void BoxLoggingUi::ShowNote(const std::string& text) {
  inner_.ShowNote(text);
  log_("note: " + text);
}

}  // namespace zel
