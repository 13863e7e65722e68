// The pure parts of the SMTP dialogue: reply codes, enhanced status codes, capabilities, the AUTH
// lines and the dot-stuffed DATA sends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/codecs.h"
#include "mail/smtp_auth.h"
#include "mail/smtp_reply.h"

namespace zel {
namespace {

// ParseReplyCode gives a value only when the first three characters are all digits. Anything
// shorter, a non-digit in any of the three places, a sign or a leading blank gives 0, so a caller
// can read 0 as "no reply code". "354" shows that nothing needs to follow the three digits.
TEST(SmtpReply, ReplyCodeIsTheValueOfTheFirstThreeCharacters) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"250 OK", 250},   {"220-greeting", 220}, {"354", 354},  {"25", 0},
      {"", 0},           {"abc def", 0},        {"2x0 OK", 0}, {"\xff\x01\x02", 0},
      {"-05 signed", 0}, {" 25 blank", 0},      {"+25", 0},
  };
  for (const auto& [line, code] : cases) EXPECT_EQ(ParseReplyCode(line), code) << line;
}

// The hyphen must be in the fourth place: "250 SIZE-100" shows that a hyphen later in the text
// does not count, and "25-0" shows that one in the third place does not either.
TEST(SmtpReply, ContinuationIsAHyphenInTheFourthPlace) {
  EXPECT_TRUE(IsContinuationLine("250-SIZE 100"));
  EXPECT_FALSE(IsContinuationLine("250 SIZE-100"));
  EXPECT_FALSE(IsContinuationLine("25-0"));
  EXPECT_FALSE(IsContinuationLine(""));
  // Only the first hyphen counts.
  EXPECT_FALSE(IsContinuationLine("-50-x"));
}

// Any rejected part zeroes all three fields, not only the bad one. The class must be one digit
// other than 0, while subject and detail allow up to three digits each ("123" and "456" pass,
// "1234" fails). An empty part rejects the code, but a non-empty non-numeric part only reads as 0.
TEST(SmtpReply, EnhancedCodeTable) {
  struct Case {
    std::string line;
    int c1, c2, c3;
  };
  const std::vector<Case> cases = {
      {"250 2.0.0 Ok: queued", 2, 0, 0},
      {"550 5.1.1 <x@refused.invalid>: recipient refused", 5, 1, 1},
      {"530 5.7.0 Authentication required", 5, 7, 0},
      {"250-2.1.5 Ok", 2, 1, 5},
      {"451 4.123.456 detail", 4, 123, 456},
      {"250 2.0.0", 2, 0, 0},
      {"250 2. 0 .0 x", 2, 0, 0},    // parts are trimmed
      {"250 2.0. 0 x", 0, 0, 0},     // the detail is cut at the first space: empty
      {"250 2.a.bc text", 2, 0, 0},  // non-numeric subject and detail count as 0
      {"250 OK", 0, 0, 0},           // no dots
      {"250 0.1.1 zero class", 0, 0, 0},
      {"250 22.1.1 long class", 0, 0, 0},
      {"250 2.1234.1 long subject", 0, 0, 0},
      {"250 2.1.1234 long detail", 0, 0, 0},
      {"250 2..1 empty subject", 0, 0, 0},
      {"250 2.1. empty detail", 0, 0, 0},
      {"250 2.1", 0, 0, 0},
      {"250", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each field is checked separately, with the line streamed, so a failure names both the input
    // and the part that differed.
    const TEnhancedCode code = ParseEnhancedCode(c.line);
    EXPECT_EQ(code.Class, c.c1) << c.line;
    EXPECT_EQ(code.Subject, c.c2) << c.line;
    EXPECT_EQ(code.Detail, c.c3) << c.line;
  }
}

// CapabilitiesFromReply drops the greeting line and the four-character "250-" or "250 " prefix of
// the rest.
TEST(SmtpReply, CapabilitiesFromAFourLineEhloReply) {
  const std::vector<std::string> reply = {"250-mail.example greets you", "250-AUTH LOGIN PLAIN",
                                          "250-STARTTLS", "250 SIZE 10240000"};
  const auto caps = CapabilitiesFromReply(reply);
  EXPECT_EQ(caps, (std::vector<std::string>{"AUTH LOGIN PLAIN", "STARTTLS", "SIZE 10240000"}));
  // FindCapability matches a prefix case-insensitively. "auth " with its trailing blank finds the
  // AUTH entry, and a missing capability gives an empty string, not an error.
  EXPECT_EQ(FindCapability(caps, "auth "), "AUTH LOGIN PLAIN");
  EXPECT_EQ(FindCapability(caps, "size"), "SIZE 10240000");
  EXPECT_EQ(FindCapability(caps, "DSN"), "");
  // substr(5) skips "SIZE " (four letters and the blank), leaving "10240000" for the integer
  // reader.
  EXPECT_EQ(IntegerValueOrZero(std::string_view(caps[2]).substr(5)), 10240000);
}

// The capability must start with "AUTH" followed by a blank or "=". The rest splits on runs of
// blanks and tabs, and each name is upper-cased ("cram-md5" becomes "CRAM-MD5"). Unknown names
// stay whole, so "XPLAIN" is never mistaken for PLAIN.
TEST(SmtpReply, OfferedAuthMechanismsAreWholeWords) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"AUTH LOGIN PLAIN", {"LOGIN", "PLAIN"}},
      {"auth=plain  cram-md5\tXOAUTH2", {"PLAIN", "CRAM-MD5", "XOAUTH2"}},
      {"AUTH XPLAIN PLAINX LOGIN2", {"XPLAIN", "PLAINX", "LOGIN2"}},
      {"AUTH", {}},
      {"AUTHENTICATE PLAIN", {}},
      {"STARTTLS", {}},
  };
  for (const auto& [capability, names] : cases)
    EXPECT_EQ(OfferedAuthMechanisms(capability), names) << capability;
  // The table's order is the order of trial.
  std::vector<std::string_view> order;
  for (const SmtpAuthMechanism& m : SmtpAuthMechanisms()) order.push_back(m.Name);
  EXPECT_EQ(order, (std::vector<std::string_view>{"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"}));
}

// Leading blanks and a minus sign are accepted. Trailing letters, empty text and a value beyond
// int range all give 0, while 2147483647 itself still parses, so out-of-range input becomes 0
// rather than being clipped.
TEST(SmtpReply, IntegerValueRejectsWhatIsNotANumber) {
  EXPECT_EQ(IntegerValueOrZero("  42"), 42);
  EXPECT_EQ(IntegerValueOrZero("-7"), -7);
  EXPECT_EQ(IntegerValueOrZero("12a"), 0);
  EXPECT_EQ(IntegerValueOrZero(""), 0);
  EXPECT_EQ(IntegerValueOrZero("99999999999999999999"), 0);
  EXPECT_EQ(IntegerValueOrZero("2147483647"), 2147483647);
}

// The explicit length 10 (1 + 4 + 1 + 4) keeps the embedded NULs, which the literal alone would
// stop at.
TEST(SmtpReply, AuthLines) {
  EXPECT_EQ(AuthPlainLine("user", "pass"),
            "AUTH PLAIN " + EncodeBase64(std::string("\0user\0pass", 10)));
  // The literal is split after "\x01" because a hex escape swallows every following hex digit, and
  // the "a" of "auth" would join it.
  EXPECT_EQ(AuthXOAuth2Line("me@x.com", "tok"),
            "AUTH XOAUTH2 " + EncodeBase64("user=me@x.com\x01"
                                           "auth=Bearer tok\x01\x01"));
  // RFC 2195 example: challenge <1896.697170952@postoffice.reston.mci.net>, secret
  // tanstaaftanstaaf.
  const std::string line = "334 " + EncodeBase64("<1896.697170952@postoffice.reston.mci.net>");
  // CramMd5Answer receives the whole "334 " reply, so it skips the code and decodes the challenge
  // itself. The decoded answer is the user, a blank and 32 hex digits.
  EXPECT_EQ(DecodeBase64(CramMd5Answer(line, "tim", "tanstaaftanstaaf")),
            "tim b913a602c7eda7a495b4e6e7334d3890");
}

TEST(SmtpReply, DataSendsAreDotStuffedAndBatched) {
  // Each line gets CR LF, a leading dot is doubled ("." becomes ".."), and an empty line stays a
  // bare CR LF. No end-of-data dot line is appended.
  EXPECT_EQ(BuildDataSends({".", ".hidden", "plain", ""}),
            std::vector<std::string>{"..\r\n..hidden\r\nplain\r\n\r\n"});
  EXPECT_TRUE(BuildDataSends({}).empty());

  // 100 lines of 98 bytes (+ CR LF = 100): a line joins the batch while the batch plus the line
  // without its CR LF stays under 1500, so 15 lines go together (1400 + 98 < 1500).
  const std::vector<std::string> lines(100, std::string(98, 'x'));
  const auto sends = BuildDataSends(lines);
  std::string joined;
  for (const auto& send : sends) {
    // The rule compares without the new line's CR LF, so a batch is at most 1499 + 2 = 1501 bytes.
    EXPECT_LE(send.size(), 1501u);
    joined += send;
  }
  // 15 lines × 100 = 1500. The 16th would give 1500 + 98, which is not under 1500.
  EXPECT_EQ(sends.front().size(), 1500u);
  // 100 lines × 100 bytes: batching neither loses nor repeats a byte.
  EXPECT_EQ(joined.size(), 10000u);

  // A line longer than a batch goes out whole, alone.
  const auto long_sends = BuildDataSends({"a", std::string(3000, 'y'), "b"});
  // "a" goes alone because adding 3000 bytes would pass the limit, then the long line, then "b":
  // three sends.
  ASSERT_EQ(long_sends.size(), 3u);
  EXPECT_EQ(long_sends[1], std::string(3000, 'y') + "\r\n");
}

}  // namespace
}  // namespace zel
