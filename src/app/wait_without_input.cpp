#include "app/wait_without_input.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>
#include <atomic>
#include <exception>
#include <thread>

namespace zel {
namespace {

bool IsOperatorInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove: return true;
    default: return false;
  }
}

// Installed on the application while the wait lasts: every event passes through it first.
class InputRefuser : public QObject {
 public:
  InputRefuser() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    qApp->installEventFilter(this);
  }
  ~InputRefuser() override {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
  InputRefuser(const InputRefuser&) = delete;
  InputRefuser& operator=(const InputRefuser&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (IsOperatorInput(event->type())) return true;
    // A close the window manager asks for; the program's own closes pass.
    if (event->type() == QEvent::Close && event->spontaneous() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      event->ignore();
      return true;
    }
    return false;
  }
};

}  // namespace

void WaitWithoutInput(const std::function<void()>& work) {
  if (QCoreApplication::instance() == nullptr) {
    work();
    return;
  }
  InputRefuser refuser;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    // Queued to the loop's thread; delivered even when the loop has not started yet.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // A request to end the application also ends local loops: keep waiting for the worker, which
  // uses this frame's objects.
  while (!done.load()) loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zel
