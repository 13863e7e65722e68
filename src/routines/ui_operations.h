// The user-interface operations: the only way the store routines talk to the operator. The main
// window implements them over its widgets; `ScriptedUi` (tests) and `TerminalUi` (zelcheck closing)
// are the other two implementations.
//
// Texts are system text (Windows-1252). Message-box flags and results are the platform's numeric
// values (see the constants below); only kIdYes confirms, every other result is a refusal.
// The silent abort is zel::Abort() (platform/exceptions.h): it ends an operator handler without a
// message; RunHandler below swallows it.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui_host.h"

namespace zel {

// The application title: caption of plain messages and error boxes.
inline constexpr std::string_view kApplicationTitle = "Dovazodudo ra Vazazud";

// Message-box flags used by the routines.
inline constexpr int kMbConfirmDefaultNo = 8484;  // Yes/No, question icon, No default, task-modal
inline constexpr int kMbOkWarning = 48;
inline constexpr int kMbOkInformation = 64;
inline constexpr int kMbOkError = 16;
// Whether a box with these flags asks Yes/No (with or without Cancel) rather than showing OK.
constexpr bool MessageBoxAsksYesNo(int flags) {
  const int buttons = flags & 0x0F;
  return buttons == 3 || buttons == 4;  // Yes/No/Cancel, Yes/No
}
// Pressed-button codes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The named widgets of the main window that the routines change.
enum class Widget {
  WindowCaption,
  lbl1,  // closing date
  lbl2,
  lbl3,  // "Hora Inicial : " / start time
  lbl4,
  lbl5,  // "Hora Final : " / end time
  lbl6,
  lbl7,           // "Tempo Gasto : " / elapsed time
  label2,         // record count
  Transferencia,  // button "&Transferencia"
  NaoTransferir,  // button "Não Transferir"
  Sair,           // button "&Sair"
  DateEdit2,      // hidden date edit: reference date text of the fixed payables
  PB8,            // progress gauge
};

// The widget's name as the window knows it ("lbl3", "TSpeedButton", ...).
std::string_view WidgetName(Widget widget);

class UiOperations : public UiHost {
 public:
  // UiHost: ProcessPendingEvents(), Terminated(), ShowMessageBox(text, caption, flags) -> code.

  // Modal box with the text and an OK button, captioned with the application title.
  virtual void ShowMessageText(const std::string& text) = 0;
  // Changes a label, button, the window caption or the date edit at once.
  virtual void SetText(Widget widget, const std::string& text) = 0;
  virtual void SetVisible(Widget widget, bool visible) = 0;
  // The current text of a widget (the routines read only DateEdit2).
  virtual std::string Text(Widget widget) const = 0;
  // Progress gauge PB8; each change repaints it at once.
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual int ProgressPosition() const = 0;
  // Redraws the main window at once.
  virtual void Repaint() = 0;
  // Makes the main window visible.
  virtual void ShowMainWindow() = 0;
  // Runs `work`, a blocking wait on a peer (mail delivery) that touches no widget and no dataset,
  // to its end. Meanwhile a window keeps repainting and running its timers, shows a busy cursor
  // and takes no input; an error that escapes `work` comes out of this call. Without a window
  // `work` simply runs here.
  virtual void RunWhileWaiting(const std::function<void()>& work) { work(); }
  // A line for the operator that asks nothing (the terminal prints it; the window shows none,
  // the run log has it).
  virtual void ShowNote(const std::string& text) { (void)text; }

  // Error box: the message with a full stop appended when its last byte sorts after "." (see
  // ErrorBoxText), an error icon, OK, captioned with the application title.
  void ShowError(const std::string& message);
  void ShowError(const std::exception& error);
};

// The text ShowError shows: `message` + "." when its last byte is above '.' (unsigned); an empty
// message or one ending in "." or a byte below stays as it is.
std::string ErrorBoxText(std::string_view message);

// How an operator handler ended.
enum class HandlerOutcome {
  Completed,    // ran to its end
  SilentAbort,  // ended by the silent abort (its own message was already shown)
  Failed,       // an error escaped it; it has been shown with ShowError
};

// Runs one handler the way the window runs its handlers: an escaping error is shown once with
// ShowError, the silent abort is swallowed, and the outcome says which happened. `failure`, when
// given, receives the message of the error (empty otherwise).
HandlerOutcome RunHandler(UiOperations& ui, const std::function<void()>& handler,
                          std::string* failure = nullptr);

}  // namespace zel
