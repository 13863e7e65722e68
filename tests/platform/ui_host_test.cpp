#include "platform/ui_host.h"

#include <gtest/gtest.h>

#include "platform/ansi_text.h"
#include "platform/program_runner.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

TEST(UiHost, InstalledHostServesTheHostOperations) {
  PlainUiHost installed;
  installed.Quiet = true;
  installed.Answer = 6;
  SetUiHost(&installed);
  EXPECT_EQ(&CurrentUiHost(), &installed);
  // Operations called without a host argument reach the installed one.
  EXPECT_THROW(RunSiblingProgram("/nonexistent/Plinoras.exe", "", "X"), EAbort);
  ASSERT_EQ(installed.Shown.size(), 1u);
  EXPECT_EQ(installed.Shown[0].Text, Ansi("X não instalado"));
  EXPECT_EQ(CurrentUiHost().ShowMessageBox("?", "Atenção", 8484), 6);

  SetUiHost(nullptr);
  EXPECT_NE(&CurrentUiHost(), &installed);
  EXPECT_FALSE(CurrentUiHost().Terminated());
}

}  // namespace
}  // namespace zel
