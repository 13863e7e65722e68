#include "app/qt_user_interface.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>
#include <vector>

#include "app/message_box_style.h"
#include "app/qt_text.h"
#include "app/wait_without_input.h"

namespace zel {
namespace {

QMessageBox::StandardButton QtButton(int code) {
  switch (code) {
    case kIdCancel: return QMessageBox::Cancel;
    case kIdAbort: return QMessageBox::Abort;
    case kIdRetry: return QMessageBox::Retry;
    case kIdIgnore: return QMessageBox::Ignore;
    case kIdYes: return QMessageBox::Yes;
    case kIdNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtUserInterface::~QtUserInterface() {
  for (const auto& [id, timer] : timers_) delete timer;
  if (installed_) SetUiHost(nullptr);
}

void QtUserInterface::Install() {
  SetUiHost(this);
  installed_ = true;
}

// A closing asks for an event pass after every row, thousands of times a second. Each of Qt's
// passes costs system calls and a wake-up of its X reader thread, which would make the window
// slower than the server; so a pass runs only when the last one is 5 ms old. Nothing an operator
// can see or do is faster than that (a screen refreshes every 16 ms), and the event loop takes
// over again when the handler returns.
void QtUserInterface::ProcessPendingEvents() {
  constexpr auto kEventPassInterval = std::chrono::milliseconds(5);
  const auto now = std::chrono::steady_clock::now();
  if (now - last_event_pass_ < kEventPassInterval) return;
  QCoreApplication::processEvents();
  last_event_pass_ = std::chrono::steady_clock::now();
}

int QtUserInterface::ShowMessageBox(const std::string& text, const std::string& caption,
                                    int flags) {
  const MessageBoxStyle style = DecodeMessageBoxFlags(flags);
  QMessageBox box(QtIcon(style.Icon), ToQt(caption), ToQt(text), QMessageBox::NoButton, window_);
  box.setWindowModality(Qt::ApplicationModal);
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (int code : style.Buttons) {
    QAbstractButton* button = box.addButton(QtButton(code));
    button->setText(ToQt(ButtonCaption(code)));
    buttons.emplace_back(button, code);
    if (code == style.DefaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    if (code == style.EscapeButton) box.setEscapeButton(button);
  }
  box.exec();
  const QAbstractButton* pressed = box.clickedButton();
  for (const auto& [button, code] : buttons) {
    if (button == pressed) return code;
  }
  return style.EscapeButton;
}

void QtUserInterface::ShowMessageText(const std::string& text) {
  ShowMessageBox(text, std::string(kApplicationTitle), kMbOk);
}

void QtUserInterface::SetText(Widget widget, const std::string& text) {
  if (window_ != nullptr) window_->SetText(widget, text);
}

void QtUserInterface::SetVisible(Widget widget, bool visible) {
  if (window_ != nullptr) window_->SetVisible(widget, visible);
}

std::string QtUserInterface::Text(Widget widget) const {
  return window_ != nullptr ? window_->Text(widget) : std::string();
}

void QtUserInterface::SetProgressMaximum(int maximum) {
  if (window_ != nullptr) window_->SetProgressMaximum(maximum);
}

void QtUserInterface::SetProgressPosition(int position) {
  if (window_ != nullptr) window_->SetProgressPosition(position);
}

int QtUserInterface::ProgressPosition() const {
  return window_ != nullptr ? window_->ProgressPosition() : 0;
}

void QtUserInterface::Repaint() {
  if (window_ != nullptr) window_->RepaintSoon();
}

void QtUserInterface::ShowMainWindow() {
  if (window_ != nullptr) window_->show();
}

void QtUserInterface::RunWhileWaiting(const std::function<void()>& work) { WaitWithoutInput(work); }

int QtUserInterface::StartTimer(int interval_ms, std::function<void()> tick) {
  if (interval_ms < 1 || !tick) return 0;
  auto* timer = new QTimer;
  timer->setInterval(interval_ms);
  // The tick may stop its own timer: the timer then goes with deleteLater, after this call.
  QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] { tick(); });
  const int id = next_timer_id_++;
  timers_[id] = timer;
  timer->start();
  return id;
}

void QtUserInterface::StopTimer(int id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

void QtUserInterface::RequestTerminate() {
  termination_requested_ = true;
  QMetaObject::invokeMethod(
      &call_context_,
      [this] {
        terminated_ = true;
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);
}

}  // namespace zel
