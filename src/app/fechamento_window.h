// TFrmFechamento, the program's only window: a thin Qt shell over WindowModel.
//
// Every change goes through the model first and is then pushed to the one widget it concerns, so
// Model() always tells what the operator sees. Repaints are requested, not forced: Qt coalesces
// them into the next event pass, which keeps a row-by-row closing from paying for a full redraw
// per row.
//
// The window has no caption buttons and ignores every close request except CloseBySair(), the
// "&Sair" button's action; closing then runs OnClosing once.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "app/window_model.h"

class QAbstractButton;
class QDateEdit;
class QProgressBar;

namespace zel {

class TFrmFechamento : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmFechamento(QWidget* parent = nullptr);

  const WindowModel& Model() const { return model_; }
  WindowState State() const { return StateOf(model_); }

  void SetText(Widget widget, const std::string& text);
  void SetVisible(Widget widget, bool visible);
  // The widget's text (for DateEdit2: the date edit's current text).
  std::string Text(Widget widget) const;

  void SetProgressMaximum(int maximum);
  void SetProgressPosition(int position);
  int ProgressPosition() const { return model_.Progress.Position; }
  // Asks for a redraw of the whole window in the next event pass.
  void RepaintSoon();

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

  WindowModel model_ = DesignedWindow();
  std::array<QWidget*, kWidgetCount> widgets_{};
  QDateEdit* date_edit_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  bool closing_allowed_ = false;
  bool closed_ = false;
};

}  // namespace zel
