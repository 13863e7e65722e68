/*
 * Builds the window as designed and tells a model's state from which widgets are visible. StateOf
 * reads only the Visible flags, never the texts. A renderer or test can therefore classify any
 * model it builds, without a display.
 */
#include "app/window_model.h"

#include <initializer_list>

#include "platform/ansi_text.h"

namespace zel {

std::string DesignCaption() { return "ZEL SISTEMAS - Fone (11) 3456-7890 - 03/06/2024 19:30"; }

WindowModel DesignedWindow() {
  WindowModel m;
  m[Widget::WindowCaption].Text = DesignCaption();
  m[Widget::lbl1].Text = "lbl1";
  m[Widget::Transferencia].Text = "&Transferencia";
  // Ansi converts the accented text, since model texts are system text.
  m[Widget::NaoTransferir] = {Ansi("Não Transferir"), false};
  m[Widget::Sair].Text = "&Sair";
  m[Widget::lbl2].Text = "Hora Inicial : ";
  m[Widget::lbl3].Text = "lbl3";
  m[Widget::lbl4].Text = "Hora Final : ";
  m[Widget::lbl5].Text = "lbl5";
  m[Widget::lbl6].Text = "Tempo Gasto : ";
  m[Widget::lbl7].Text = "Label3";
  m[Widget::DateEdit2] = {"", false};
  m[Widget::label2].Text = "label2";
  return m;
}

WindowState StateOf(const WindowModel& m) {
  auto all = [&m](bool visible, std::initializer_list<Widget> widgets) {
    for (Widget w : widgets) {
      if (m[w].Visible != visible) return false;
    }
    return true;
  };
  using W = Widget;
  // The end-time labels count only when all four agree. A mix of shown and hidden is neither and
  // leads to Other.
  const bool end_shown = all(true, {W::lbl4, W::lbl5, W::lbl6, W::lbl7});
  const bool end_hidden = all(false, {W::lbl4, W::lbl5, W::lbl6, W::lbl7});
  // For example, with lbl4 to lbl7 hidden and lbl2, lbl3 and Sair visible, the Ready test fails on
  // Sair and the result is ClosingRunning.
  if (m[W::Transferencia].Visible) {
    if (end_shown) return WindowState::Designed;
    if (!end_hidden) return WindowState::Other;
    if (all(false, {W::Sair, W::lbl2, W::lbl3, W::label2})) return WindowState::Ready;
    if (all(true, {W::lbl2, W::lbl3})) return WindowState::ClosingRunning;
    return WindowState::Other;
  }
  // Finished does not look at lbl2, lbl3 or label2.
  if (m[W::Sair].Visible && end_shown) return WindowState::Finished;
  return WindowState::Other;
}

const char* WindowStateName(WindowState state) {
  switch (state) {
    case WindowState::Designed: return "Designed";
    case WindowState::Ready: return "Ready";
    case WindowState::ClosingRunning: return "ClosingRunning";
    case WindowState::Finished: return "Finished";
    // Other shares the fallback return with any value outside the enumeration.
    case WindowState::Other: break;
  }
  return "Other";
}

}  // namespace zel
