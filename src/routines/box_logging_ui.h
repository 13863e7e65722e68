// BoxLoggingUi: the user-interface operations of another implementation, with every message box,
// plain message and note also handed to a log line (the unattended closing writes them to the run
// log, so that what it "showed" can be read afterwards). Everything else is passed through as it
// is; the answers are the wrapped implementation's.
#pragma once

#include <functional>
#include <string>

#include "routines/ui_operations.h"

namespace zel {

class BoxLoggingUi : public UiOperations {
 public:
  // `log` receives one system text (Windows-1252) per box: "[caption] text" with " -> answer" for
  // a Yes/No box.
  BoxLoggingUi(UiOperations& inner, std::function<void(const std::string&)> log)
      : inner_(inner), log_(std::move(log)) {}

  void ProcessPendingEvents() override { inner_.ProcessPendingEvents(); }
  bool Terminated() const override { return inner_.Terminated(); }
  int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
  void ShowMessageText(const std::string& text) override;
  void ShowNote(const std::string& text) override;
  void SetText(Widget widget, const std::string& text) override { inner_.SetText(widget, text); }
  void SetVisible(Widget widget, bool visible) override { inner_.SetVisible(widget, visible); }
  std::string Text(Widget widget) const override { return inner_.Text(widget); }
  void SetProgressMaximum(int maximum) override { inner_.SetProgressMaximum(maximum); }
  void SetProgressPosition(int position) override { inner_.SetProgressPosition(position); }
  int ProgressPosition() const override { return inner_.ProgressPosition(); }
  void Repaint() override { inner_.Repaint(); }
  void ShowMainWindow() override { inner_.ShowMainWindow(); }
  void RunWhileWaiting(const std::function<void()>& work) override { inner_.RunWhileWaiting(work); }

 private:
  UiOperations& inner_;
  std::function<void(const std::string&)> log_;
};

}  // namespace zel
