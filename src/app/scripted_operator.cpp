#include "app/scripted_operator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace zel {
namespace {

// Often enough that the operator's reaction adds nothing worth measuring to a timed closing.
constexpr int kPollMs = 5;

struct OperatorRun {
  ProgramSession* Session = nullptr;
  TFrmFechamento* Window = nullptr;  // once the window is on screen
  ScriptedOperatorOptions Options;
  QElapsedTimer Clock;
  bool Pressed = false;
  bool HandlerReturned = false;
  bool Done = false;
};

// A button's text as the operator reads it: without the access-key marker.
std::string ShownText(const QAbstractButton& button) {
  return button.text().remove(QLatin1Char('&')).toStdString();
}

// The box's buttons left to right as laid out on screen, each as "[text]", separated by blanks.
std::string ShownButtons(const QMessageBox& box) {
  QList<QAbstractButton*> buttons = box.buttons();
  std::stable_sort(buttons.begin(), buttons.end(), [&box](QAbstractButton* a, QAbstractButton* b) {
    return a->mapTo(&box, QPoint(0, 0)).x() < b->mapTo(&box, QPoint(0, 0)).x();
  });
  std::string shown;
  for (const QAbstractButton* button : buttons) {
    if (!button->isVisible()) continue;
    if (!shown.empty()) shown += ' ';
    shown += "[" + ShownText(*button) + "]";
  }
  return shown;
}

// Answers the open box: Yes when offered, else its default button.
void AnswerBox(QMessageBox& box, OperatorRun& run) {
  QAbstractButton* answer = box.button(QMessageBox::Yes);
  if (answer == nullptr) answer = box.defaultButton();
  if (answer == nullptr) answer = box.button(QMessageBox::Ok);
  if (answer == nullptr) return;
  if (run.Options.OnBox) {
    run.Options.OnBox(box.windowTitle().toStdString(), box.text().toStdString(), ShownButtons(box),
                      ShownText(*answer));
  }
  answer->click();
}

void Finish(OperatorRun& run, bool finished) {
  run.Done = true;
  QString saved;
  if (run.Window != nullptr) run.Window->DrawPendingFrame();
  if (finished && !run.Options.ScreenshotPath.isEmpty() &&
      run.Window->grab().save(run.Options.ScreenshotPath, "PNG")) {
    saved = run.Options.ScreenshotPath;
  }
  if (run.Options.OnDone) run.Options.OnDone(finished, saved);
  if (run.Window == nullptr) {
    // No window to close (start-up never showed it): the run ends here.
    QCoreApplication::exit(1);
    return;
  }
  if (QAbstractButton* sair = run.Window->Button(Widget::Sair); sair->isVisible())
    sair->click();
  else
    run.Window->CloseBySair();  // a failed closing leaves "&Sair" hidden: nobody else ends the run
}

void Poll(OperatorRun& run) {
  if (run.Done) return;
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      box != nullptr && box->isVisible()) {
    AnswerBox(*box, run);
    return;
  }
  if (run.Window == nullptr) {
    TFrmFechamento* window = run.Session->WindowOrNull();
    if (window == nullptr || !window->isVisible()) {
      if (run.Clock.elapsed() > run.Options.TimeoutMs) Finish(run, false);
      return;
    }
    run.Window = window;
  }
  const WindowState state = run.Window->State();
  if (!run.Pressed && (state == WindowState::Ready || state == WindowState::Designed)) {
    run.Pressed = true;
    // Pressed from a fresh event, so that this poll keeps running inside the handler's own
    // event pumping and answers its boxes.
    QTimer::singleShot(0, run.Window, [&run] {
      QElapsedTimer closing;
      closing.start();
      run.Window->Button(Widget::Transferencia)->click();
      run.HandlerReturned = true;
      if (run.Options.OnClosingTimed)
        run.Options.OnClosingTimed(static_cast<double>(closing.nsecsElapsed()) / 1e9);
    });
    return;
  }
  if (run.HandlerReturned) {
    Finish(run, state == WindowState::Finished);
  } else if (run.Clock.elapsed() > run.Options.TimeoutMs) {
    Finish(run, false);
  }
}

}  // namespace

void StartScriptedOperator(ProgramSession& session, ScriptedOperatorOptions options) {
  auto run = std::make_shared<OperatorRun>();
  run->Session = &session;
  run->Options = std::move(options);
  run->Clock.start();
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [run] { Poll(*run); });
  timer->start(kPollMs);
}

}  // namespace zel
