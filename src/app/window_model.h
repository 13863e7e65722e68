// The main window as plain data: the text and visibility of every widget the store routines
// change, the progress gauge, and which of the window's four states the widgets show.
//
// The Qt window (fechamento_window.h) renders this model and keeps no widget state of its own, so
// the states can be built and checked without a display. Texts are system text (Windows-1252).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "routines/ui_operations.h"

namespace zel {

inline constexpr std::size_t kWidgetCount = static_cast<std::size_t>(Widget::PB8) + 1;

struct WidgetState {
  std::string Text;
  bool Visible = true;
};

struct ProgressState {
  int Maximum = 3000;
  int Position = 0;
};

struct WindowModel {
  std::array<WidgetState, kWidgetCount> Widgets;
  ProgressState Progress;

  WidgetState& operator[](Widget w) { return Widgets[static_cast<std::size_t>(w)]; }
  const WidgetState& operator[](Widget w) const { return Widgets[static_cast<std::size_t>(w)]; }
};

// The caption the window carries as designed: vendor, telephone, build date and time.
std::string DesignCaption();

// The window as designed: the design caption and texts ("lbl1", "lbl3", "lbl5", "Label3",
// "label2"), "Não Transferir" and the date edit hidden, every other widget visible, gauge at 0
// of 3000.
WindowModel DesignedWindow();

// The four states of the window, told apart by what is visible.
enum class WindowState { Designed, Ready, ClosingRunning, Finished, Other };

// Designed: "&Transferencia" and the end-time labels visible. Ready: "&Transferencia" visible,
// "&Sair", the time labels and the record count hidden. Closing running: "&Transferencia" and the
// start-time labels visible, the end-time labels hidden. Finished: "&Transferencia" hidden, "&Sair"
// and the end-time labels visible. Anything else is Other.
WindowState StateOf(const WindowModel& model);
const char* WindowStateName(WindowState state);

}  // namespace zel
