/*
 * Gives each widget its window name, builds the error box text and runs handlers with the window's
 * error handling, where RunHandler tells the silent abort apart from other errors.
 */
#include "routines/ui_operations.h"

#include "platform/exceptions.h"

namespace zel {

std::string_view WidgetName(Widget widget) {
  switch (widget) {
    case Widget::WindowCaption: return "FrmFechamento";
    case Widget::lbl1: return "lbl1";
    case Widget::lbl2: return "lbl2";
    case Widget::lbl3: return "lbl3";
    case Widget::lbl4: return "lbl4";
    case Widget::lbl5: return "lbl5";
    case Widget::lbl6: return "lbl6";
    case Widget::lbl7: return "lbl7";
    case Widget::label2: return "label2";
    case Widget::Transferencia: return "TSpeedButton";
    case Widget::NaoTransferir: return "TSpeedButton2";
    case Widget::Sair: return "TSpeedButton11";
    case Widget::DateEdit2: return "DateEdit2";
    case Widget::PB8: return "PB8";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // The byte is compared unsigned, so Windows-1252 letters above 0x7F also get a full stop:
  // "Falha" becomes "Falha.", while "x)" stays as it is, ')' sorting below '.'.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
    text += '.';
  return text;
}

void UiOperations::ShowError(const std::string& message) {
  ShowMessageBox(ErrorBoxText(message), std::string(kApplicationTitle), kMbOkError);
}

void UiOperations::ShowError(const std::exception& error) { ShowError(std::string(error.what())); }

HandlerOutcome RunHandler(UiOperations& ui, const std::function<void()>& handler,
                          std::string* failure) {
  if (failure) failure->clear();
  try {
    handler();
    return HandlerOutcome::Completed;
  } catch (const EAbort&) {
    return HandlerOutcome::SilentAbort;
  } catch (const std::exception& error) {
    if (failure) *failure = error.what();
    ui.ShowError(error);
    return HandlerOutcome::Failed;
  }
}

}  // namespace zel
