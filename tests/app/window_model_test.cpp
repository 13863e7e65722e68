// The window's states as plain data, and the message-box flags.
#include <gtest/gtest.h>

#include "app/message_box_style.h"
#include "app/window_model.h"
#include "platform/ansi_text.h"

namespace zel {
namespace {

using W = Widget;

// DesignedWindow gives the window as designed. Each label keeps its design text, and lbl7 carries
// "Label3" rather than its own name. The non-ASCII checkbox caption is built through Ansi so that
// both sides are compared as the same bytes.
TEST(WindowModel, DesignedWindowShowsTheDesignTexts) {
  const WindowModel m = DesignedWindow();
  EXPECT_EQ(m[W::lbl1].Text, "lbl1");
  EXPECT_EQ(m[W::lbl3].Text, "lbl3");
  EXPECT_EQ(m[W::lbl5].Text, "lbl5");
  EXPECT_EQ(m[W::lbl7].Text, "Label3");
  EXPECT_EQ(m[W::label2].Text, "label2");
  EXPECT_EQ(m[W::lbl2].Text, "Hora Inicial : ");
  EXPECT_EQ(m[W::lbl4].Text, "Hora Final : ");
  EXPECT_EQ(m[W::lbl6].Text, "Tempo Gasto : ");
  EXPECT_EQ(m[W::NaoTransferir].Text, Ansi("Não Transferir"));
  EXPECT_EQ(m[W::WindowCaption].Text, DesignCaption());
  // Only NaoTransferir and DateEdit2 start hidden. For the shown list, WidgetName puts the failing
  // widget's name in the message.
  for (W hidden : {W::NaoTransferir, W::DateEdit2}) EXPECT_FALSE(m[hidden].Visible);
  for (W shown : {W::Transferencia, W::Sair, W::lbl2, W::lbl7, W::label2, W::PB8})
    EXPECT_TRUE(m[shown].Visible) << WidgetName(shown);
  // The progress bar runs from 0 to 3000 and starts at 0. StateOf must classify the untouched
  // design as Designed.
  EXPECT_EQ(m.Progress.Maximum, 3000);
  EXPECT_EQ(m.Progress.Position, 0);
  EXPECT_EQ(StateOf(m), WindowState::Designed);
}

// Each state as the routines leave it, built from the designed window by visibility changes.
struct StateCase {
  // Printed with any failure, so the failing row can be found in the table.
  const char* name;
  // Widgets made invisible on the designed window. These run before show.
  std::vector<W> hide;
  // Widgets made visible again after hiding. A case can hide a whole group and bring one member
  // back.
  std::vector<W> show;
  WindowState expected;
};

TEST(WindowModel, StatesAreToldApartByVisibility) {
  const std::vector<W> all_labels = {W::lbl2, W::lbl3, W::lbl4,  W::lbl5,
                                     W::lbl6, W::lbl7, W::label2};
  // Takes its first vector by value and appends to the copy, so all_labels stays the same for
  // every row that uses it.
  auto with = [](std::vector<W> a, std::initializer_list<W> b) {
    a.insert(a.end(), b);
    return a;
  };
  // Ready needs all seven labels and Sair hidden. ClosingRunning needs lbl4 to lbl7 hidden, with
  // Sair either way. Finished needs Transferencia hidden, even with lbl2 and lbl3 gone. Half the
  // end labels, both buttons hidden, or Ready with lbl2 shown again each give Other.
  const std::vector<StateCase> cases = {
      {"ready", with(all_labels, {W::Sair}), {}, WindowState::Ready},
      {"closing",
       with({W::lbl4, W::lbl5, W::lbl6, W::lbl7}, {W::Sair}),
       {},
       WindowState::ClosingRunning},
      {"closing from designed",
       {W::lbl4, W::lbl5, W::lbl6, W::lbl7},
       {},
       WindowState::ClosingRunning},
      {"finished", {W::Transferencia}, {}, WindowState::Finished},
      {"finished after a refusal", {W::Transferencia, W::lbl2, W::lbl3}, {}, WindowState::Finished},
      {"half the end labels", {W::lbl4, W::lbl5}, {}, WindowState::Other},
      {"nothing left to press", {W::Transferencia, W::Sair}, {}, WindowState::Other},
      {"ready with the start labels but not the count",
       with(all_labels, {W::Sair}),
       {W::lbl2},
       WindowState::Other},
  };
  // Each row starts from a fresh DesignedWindow, so one row's changes never carry into the next.
  for (const StateCase& c : cases) {
    WindowModel m = DesignedWindow();
    for (W w : c.hide) m[w].Visible = false;
    for (W w : c.show) m[w].Visible = true;
    EXPECT_EQ(StateOf(m), c.expected) << c.name << ": got " << WindowStateName(StateOf(m));
  }
}

// DecodeMessageBoxFlags turns an integer flag value into the buttons in order, the icon, the
// default button and the escape button.
TEST(MessageBoxFlags, DecodeButtonsIconsAndDefaults) {
  struct Case {
    int flags;
    std::vector<int> buttons;
    BoxIcon icon;
    int default_button;
    // The table expects Cancel on Escape where the set has Cancel, No for the yes/no set, and
    // Abort for the abort/retry/ignore set.
    int escape_button;
  };
  // The first row is the closing confirmation, and it defaults to No. The last three rows expect a
  // fallback to one OK button with no icon when the default lies past the last button, the button
  // set is unknown, or the icon is unknown.
  const std::vector<Case> cases = {
      {8484, {kIdYes, kIdNo}, BoxIcon::Question, kIdNo, kIdNo},  // the closing's confirmation
      {48, {kIdOk}, BoxIcon::Warning, kIdOk, kIdOk},
      {64, {kIdOk}, BoxIcon::Information, kIdOk, kIdOk},
      {16, {kIdOk}, BoxIcon::Error, kIdOk, kIdOk},
      {0, {kIdOk}, BoxIcon::None, kIdOk, kIdOk},
      {0x24, {kIdYes, kIdNo}, BoxIcon::Question, kIdYes, kIdNo},
      {0x1, {kIdOk, kIdCancel}, BoxIcon::None, kIdOk, kIdCancel},
      {0x203, {kIdYes, kIdNo, kIdCancel}, BoxIcon::None, kIdCancel, kIdCancel},
      {0x2, {kIdAbort, kIdRetry, kIdIgnore}, BoxIcon::None, kIdAbort, kIdAbort},
      {0x105, {kIdRetry, kIdCancel}, BoxIcon::None, kIdCancel, kIdCancel},
      {0x100, {kIdOk}, BoxIcon::None, kIdOk, kIdOk},  // default past the last button
      {0x0E, {kIdOk}, BoxIcon::None, kIdOk, kIdOk},   // unknown button set
      {0x50, {kIdOk}, BoxIcon::None, kIdOk, kIdOk},   // unknown icon
  };
  for (const Case& c : cases) {
    const MessageBoxStyle style = DecodeMessageBoxFlags(c.flags);
    EXPECT_EQ(style.Buttons, c.buttons) << c.flags;
    EXPECT_EQ(style.Icon, c.icon) << c.flags;
    EXPECT_EQ(style.DefaultButton, c.default_button) << c.flags;
    EXPECT_EQ(style.EscapeButton, c.escape_button) << c.flags;
  }
}

}  // namespace
}  // namespace zel
