/*
 * Tests how an escaping error becomes an error box: ErrorBoxText shapes the text, RunHandler runs
 * a handler and sorts its end into an outcome, and ScriptedUi records each box and answers from a
 * queue.
 */
#include "routines/ui_operations.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/exceptions.h"
#include "routines/scripted_ui.h"

namespace zel {
namespace {

// The rule compares the message's last byte with '.', so '9' (0x39) gains a full stop while '-'
// (0x2D) or a blank does not, and an empty message stays empty.
TEST(ErrorBoxText, AppendsFullStopOnlyAfterBytesAboveIt) {
  struct Case {
    std::string message, shown;
  } cases[] = {
      {"Table missing", "Table missing."},
      {"ends in dot.", "ends in dot."},
      {"ends in dash-", "ends in dash-"},     // '-' sorts before '.'
      {"ends in slash/", "ends in slash/."},  // '/' sorts after '.'
      {"two blanks  ", "two blanks  "},
      {"", ""},
      {"n\xE3o", "n\xE3o."},  // a Windows-1252 letter above 0x7F counts as above
      {"9", "9."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

// One ScriptedUi and one failure string serve all three calls, so the box count shows the abort
// added no box and the empty string shows the abort cleared the earlier failure.
TEST(RunHandler, ShowsAnEscapingErrorOnceAndSwallowsTheSilentAbort) {
  ScriptedUi ui;
  std::string failure;
  EXPECT_EQ(RunHandler(
                ui, [] {}, &failure),
            HandlerOutcome::Completed);
  EXPECT_TRUE(ui.Boxes.empty());

  EXPECT_EQ(RunHandler(
                ui, [] { throw std::runtime_error("Lost connection"); }, &failure),
            HandlerOutcome::Failed);
  EXPECT_EQ(failure, "Lost connection");
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0].Text, "Lost connection.");
  EXPECT_EQ(ui.Boxes[0].Caption, "Dovazodudo ra Vazazud");
  EXPECT_EQ(ui.Boxes[0].Flags, kMbOkError);

  EXPECT_EQ(RunHandler(
                ui, [] { Abort(); }, &failure),
            HandlerOutcome::SilentAbort);
  EXPECT_EQ(ui.Boxes.size(), 1u);
  EXPECT_TRUE(failure.empty());
}

// Queued answers are used in order, and DefaultAnswer answers once the queue is empty.
TEST(ScriptedUi, AnswersFromItsQueueThenTheDefault) {
  ScriptedUi ui;
  ui.Answers = {kIdYes, kIdNo};
  ui.DefaultAnswer = kIdOk;
  EXPECT_EQ(ui.ShowMessageBox("a", "c", kMbConfirmDefaultNo), kIdYes);
  EXPECT_EQ(ui.ShowMessageBox("b", "c", kMbConfirmDefaultNo), kIdNo);
  EXPECT_EQ(ui.ShowMessageBox("c", "c", kMbConfirmDefaultNo), kIdOk);
  EXPECT_FALSE(ui.Visible(Widget::NaoTransferir));
  EXPECT_TRUE(ui.Visible(Widget::Sair));
}

}  // namespace
}  // namespace zel
