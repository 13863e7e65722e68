#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include "platform/ansi_text.h"
#include "support/brazilian_c_locale.h"

namespace zel {
namespace {

// Under a Latin-1 or UTF-8 C locale toupper may change bytes above 127; these helpers never do.
using AsciiCase = test::BrazilianCLocale;

TEST_F(AsciiCase, OnlyAsciiLettersChangeCase) {
  const std::string text = Ansi("ção-Abc_1");
  EXPECT_EQ(AsciiUpperCase(text), Ansi("çãO-ABC_1"));
  EXPECT_EQ(AsciiLowerCase(text), Ansi("ção-abc_1"));
  EXPECT_TRUE(SameTextIgnoreCase("MImEI", "mimei"));
  EXPECT_FALSE(SameTextIgnoreCase(Ansi("Ç"), Ansi("ç")));
  EXPECT_FALSE(SameTextIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(SameTextIgnoreCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
  EXPECT_TRUE(StartsWithIgnoreCase("Content-Type: x", "CONTENT-TYPE"));
  EXPECT_FALSE(StartsWithIgnoreCase("Content", "CONTENT-TYPE"));
}

TEST_F(AsciiCase, Trimming) {
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  EXPECT_EQ(TrimBlanks("\r\na\r\n"), "\r\na\r\n");
  EXPECT_EQ(TrimControls("\r\n\x01 a b \t\r\n"), "a b");
  EXPECT_EQ(TrimControls(Ansi(" \u00A0a\u00A0 ")), Ansi("\u00A0a\u00A0"));
  EXPECT_EQ(TrimBlanks("   "), "");
}

}  // namespace
}  // namespace zel
