// TFrmFechamento, the program's only window: a thin Qt shell over WindowModel.
//
// Every change goes through the model first and is then pushed to the one widget it concerns, so
// Model() always tells what the operator sees. The gauge redraws at most once per frame
// (kFrameMs) and the whole window at most once per kRepaintMs: a closing that moves the gauge and
// asks for a repaint after every row draws the latest gauge each frame instead of once per row,
// and repaints the rest of the window (whose pixels do not change while the rows go by) a few
// times a second, so the window costs little beside the server. Texts and visibility reach their
// widgets at once.
//
// The window has no caption buttons and ignores every close request except CloseBySair(), the
// "&Sair" button's action; closing then runs OnClosing once.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "app/window_model.h"

class QAbstractButton;
class QDateEdit;
class QProgressBar;
class QTimer;

namespace zel {

class TFrmFechamento : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmFechamento(QWidget* parent = nullptr);

  const WindowModel& Model() const { return model_; }
  WindowState State() const { return StateOf(model_); }

  // The longest a change of the gauge or a repaint request waits to be drawn.
  static constexpr int kFrameMs = 25;
  // The longest a request to repaint the whole window waits to be drawn.
  static constexpr int kRepaintMs = 250;

  void SetText(Widget widget, const std::string& text);
  void SetVisible(Widget widget, bool visible);
  // The widget's text (for DateEdit2: the date edit's current text).
  std::string Text(Widget widget) const;

  void SetProgressMaximum(int maximum);
  void SetProgressPosition(int position);
  int ProgressPosition() const { return model_.Progress.Position; }
  // Asks for a redraw of the whole window in the next frame, or later when the last one is not
  // kRepaintMs old yet.
  void RepaintSoon();
  // Draws a frame still waiting for its timer now, a pending repaint included (before the window
  // is grabbed to a picture).
  void DrawPendingFrame();

  // The Qt widget behind a model widget (nullptr for the window caption), and the buttons, for
  // tests and the scripted operator.
  QWidget* QtWidget(Widget widget) const;
  QAbstractButton* Button(Widget widget) const;

  // Centres the window on its screen.
  void CentreOnScreen();
  // Brings the window to the front: restored when minimised, else raised and activated.
  void BringToFront();
  // "&Sair": closes the window (the only way to do so).
  void CloseBySair();

  std::function<void()> OnTransferencia;
  std::function<void()> OnNaoTransferir;
  std::function<void()> OnClosing;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Render(Widget widget);
  void RenderProgress();
  void ScheduleFrame();
  // Draws the gauge and, when due or `now`, the repaint asked for.
  void DrawFrame(bool repaint_now = false);

  WindowModel model_ = DesignedWindow();
  std::array<QWidget*, kWidgetCount> widgets_{};
  QDateEdit* date_edit_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QTimer* frame_timer_ = nullptr;
  bool progress_dirty_ = false;
  bool repaint_requested_ = false;
  std::chrono::steady_clock::time_point last_repaint_{};
  bool closing_allowed_ = false;
  bool closed_ = false;
};

}  // namespace zel
