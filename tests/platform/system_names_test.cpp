#include "platform/system_names.h"

#include <gtest/gtest.h>

#include "platform/ansi_text.h"
#include "platform/working_set.h"

namespace zel {
namespace {

TEST(SystemNames, ComputerNameFitsSixteenCharacterBuffer) {
  const struct {
    const char* host;
    const char* expected;
  } cases[] = {
      {"caixa01", "CAIXA01"},
      {"pdv-centro.loja.example", "PDV-CENTRO"},
      {"abcdefghijklmno", "ABCDEFGHIJKLMNO"},               // 15: fits exactly
      {"abcdefghijklmnop", "ABCDEFGHIJKLMNO"},              // 16: cut to 15
      {"caixa-loja-centro-01.example.com", "CAIXA-LOJA-CENT"},
      {"", "(Unknown)"},
      {".example", "(Unknown)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputerNameFromHostName(c.host), c.expected) << c.host;
}

TEST(SystemNames, UserNameFitsSixtyThreeCharacterBuffer) {
  const std::string name62(62, 'u');
  EXPECT_EQ(UserNameFromAccountName(name62), name62);
  EXPECT_EQ(UserNameFromAccountName(name62 + "u"), "(Unknown)");
  EXPECT_EQ(UserNameFromAccountName(""), "(Unknown)");
  EXPECT_EQ(UserNameFromAccountName("joão"), Ansi("joão"));
  // The limit counts system-text characters, not UTF-8 bytes.
  const std::string accented = std::string(60, 'a') + "çã";
  EXPECT_EQ(UserNameFromAccountName(accented), Ansi(accented));
}

TEST(SystemNames, OperatorStampJoinsComputerAndUser) {
  const std::string computer = Computername();
  const std::string user = CurrentUser();
  EXPECT_FALSE(computer.empty());
  EXPECT_LE(computer.size(), 15u);
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(OperatorStamp(), computer + "-" + user);
}

TEST(WorkingSet, TrimHandlesPendingEvents) {
  PlainUiHost ui;
  TrimWorkingSet(ui);
  EXPECT_EQ(ui.PendingEventCalls, 1);
}

}  // namespace
}  // namespace zel
