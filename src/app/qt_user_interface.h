// The user-interface operations on Qt: modal message boxes from numeric flags, plain messages,
// the widgets of the main window, the progress gauge, the event pump and the program's end request.
// The store routines and the host operations reach the operator only through this object (it is
// installed as the process's UiHost too).
//
// Boxes are application-modal and parented to the main window; their texts and captions are
// system text, converted to Unicode here and nowhere else. Repaint() asks for a redraw that Qt
// performs in the next event pass (the routines pump events after every row), so a long closing
// draws the window as often as the screen can show it rather than once per row.
#pragma once

#include <QObject>

#include <chrono>
#include <map>
#include <string>

#include "app/fechamento_window.h"

class QTimer;
#include "routines/ui_operations.h"

namespace zel {

class QtUserInterface : public UiOperations {
 public:
  QtUserInterface() = default;
  ~QtUserInterface() override;
  QtUserInterface(const QtUserInterface&) = delete;
  QtUserInterface& operator=(const QtUserInterface&) = delete;

  // The main window (not owned). Until it is set the widget operations do nothing and boxes have
  // no parent.
  void SetWindow(TFrmFechamento* window) { window_ = window; }
  TFrmFechamento* Window() const { return window_; }

  // Runs Qt's event pass, at most once every few milliseconds (see the .cpp).
  void ProcessPendingEvents() override;
  // True once the end of the run has been requested and that request reached the event loop.
  bool Terminated() const override { return terminated_; }
  int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
  void ShowMessageText(const std::string& text) override;
  void SetText(Widget widget, const std::string& text) override;
  void SetVisible(Widget widget, bool visible) override;
  std::string Text(Widget widget) const override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  int ProgressPosition() const override;
  void Repaint() override;
  void ShowMainWindow() override;
  // `work` on a worker thread while this thread runs a local event loop that refuses the
  // operator's input (app/wait_without_input.h).
  void RunWhileWaiting(const std::function<void()>& work) override;
  // Window timers on Qt timers: a tick arrives as a timer event whenever events are handled (the
  // event loop, an event pump, a modal box), never in the middle of other code.
  int StartTimer(int interval_ms, std::function<void()> tick) override;
  void StopTimer(int id) override;

  // Asks for the end of the run: a quit event that marks the program as terminating when events
  // are next handled and ends the event loop.
  void RequestTerminate();
  // True from RequestTerminate() on (the event loop need not run at all then).
  bool TerminationRequested() const { return termination_requested_; }

  // Installs this object as the process's UiHost until it is destroyed.
  void Install();

 private:
  TFrmFechamento* window_ = nullptr;
  bool terminated_ = false;
  bool termination_requested_ = false;
  bool installed_ = false;
  std::map<int, QTimer*> timers_;
  int next_timer_id_ = 1;
  std::chrono::steady_clock::time_point last_event_pass_{};
  // Context of the queued end-of-program call: destroyed with this object, it takes a call still
  // waiting in the queue with it, so the call never reaches an interface that is gone.
  QObject call_context_;
};

}  // namespace zel
