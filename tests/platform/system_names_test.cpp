/*
 * Tests how the computer name, user name and operator stamp are derived. The host name is cut at
 * its first '.', upper-cased and limited to 15 characters. The account name is converted with Ansi
 * and accepted only up to 62 characters. Either one falls back to "(Unknown)" when empty, and the
 * account name also falls back when too long. CurrentUser follows the login user rather than the
 * effective user, and TrimWorkingSet pumps events.
 */
#include "platform/system_names.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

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
      {"abcdefghijklmno", "ABCDEFGHIJKLMNO"},   // 15: fits exactly
      {"abcdefghijklmnop", "ABCDEFGHIJKLMNO"},  // 16: cut to 15
      {"caixa-loja-centro-01.example.com", "CAIXA-LOJA-CENT"},
      {"", "(Unknown)"},
      {".example", "(Unknown)"},
  };
  // The cases show an over-long host name is cut, while an empty first label gives "(Unknown)".
  for (const auto& c : cases) EXPECT_EQ(ComputerNameFromHostName(c.host), c.expected) << c.host;
}

TEST(SystemNames, UserNameFitsSixtyThreeCharacterBuffer) {
  const std::string name62(62, 'u');
  EXPECT_EQ(UserNameFromAccountName(name62), name62);
  // Unlike the host name, a 63-character account name is refused, not cut.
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

// The operator stamp names the person who logged in, not the user a program switched to: a
// process whose effective user changes keeps reporting the same name.
TEST(SystemNames, CurrentUserIsNotTheEffectiveUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch the effective user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string before = CurrentUser();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The effective user is switched in a child so the test process keeps root.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // Exit codes 2 and 3 tell a failed switch from a failed write.
    if (seteuid(nobody->pw_uid) != 0) _exit(2);
    const std::string name = CurrentUser();
    const bool written =
        write(fds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
    _exit(written ? 0 : 3);
  }
  close(fds[1]);
  std::string seen;
  char buffer[256];
  // Reads until end of file, which comes when the child exits and closes the write end.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(seen, before);
  EXPECT_NE(seen, "nobody");
}

TEST(WorkingSet, TrimHandlesPendingEvents) {
  PlainUiHost ui;
  TrimWorkingSet(ui);
  // One call to TrimWorkingSet pumps events exactly once.
  EXPECT_EQ(ui.PendingEventCalls, 1);
}

}  // namespace
}  // namespace zel
