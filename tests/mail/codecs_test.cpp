// Base64, quoted-printable and the digests against the published vectors.
#include "mail/codecs.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// Each pair is checked both ways, so the decoder must also accept padded input. The last case is
// built with an explicit length so its leading zero byte stays in the string, and its encoding
// shows the '/' and '+' characters of the standard alphabet.
TEST(Base64, EncodesRfc4648VectorsWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(EncodeBase64(plain), coded) << plain;
    EXPECT_EQ(DecodeBase64(coded), plain) << coded;
  }
}

// The decoder ignores anything outside the alphabet: CRLF, spaces, NUL and high bytes are all
// dropped, and "====" on its own yields nothing.
TEST(Base64, DecoderSkipsBytesOutsideTheAlphabet) {
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(DecodeBase64(" Z m 9 v Y g = = "), "foob");
  // The length 9 keeps the embedded NUL. The three bytes between "Zm" and "9vYg" are all skipped,
  // leaving the same input as "Zm9vYg".
  EXPECT_EQ(DecodeBase64(std::string("Zm\x00\x80\xFF"
                                     "9vYg",
                                     9)),
            "foob");
  EXPECT_EQ(DecodeBase64("===="), "");
  EXPECT_EQ(DecodeBase64("Z"), "");  // six bits make no byte
}

// Each rotation holds all 256 byte values: 85 full groups of three, plus one byte that needs two
// pad characters. Rotating by 0, 1 and 2 already puts every value in each position of a group.
TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t n = 0; n < 7; ++n) {
    const std::string data = all.substr(n) + all.substr(0, n);
    EXPECT_EQ(DecodeBase64(EncodeBase64(data)), data);
  }
}

TEST(QuotedPrintable, SetsHoldTheNamedBytes) {
  // The general set holds control bytes 0 to 31, bytes 127 to 255 and '='. The header set holds
  // the same control and high bytes plus the specials listed below.
  for (int b = 0; b < 256; ++b) {
    const bool control_or_high = b <= 31 || b >= 127;
    EXPECT_EQ(QpGeneralSet().test(b), control_or_high || b == '=') << b;
    const bool special =
        std::string_view("\"(),/:;<=>?@[\\]_").find(static_cast<char>(b)) != std::string_view::npos;
    EXPECT_EQ(QpHeaderSet().test(b), control_or_high || (b != 0 && special)) << b;
  }
  // 32 control bytes, 129 bytes from 127 to 255 and the 16 specials give 177.
  EXPECT_EQ(QpHeaderSet().count(), 32u + 129u + 16u);
  EXPECT_FALSE(QpGeneralSet().test(' '));
  EXPECT_FALSE(QpHeaderSet().test(' '));
}

TEST(QuotedPrintable, EscapesWithUpperCaseHex) {
  // The space passes through unchanged, while '=', tab, CR, LF, DEL and high bytes each become '='
  // plus two upper-case hex digits. The input length 9 is given explicitly.
  EXPECT_EQ(EncodeQuotedPrintable(std::string("a=b \xE3\t\r\n\x7F", 9)), "a=3Db =E3=09=0D=0A=7F");
  // The header form also escapes ':', '_', '(', ')' and '?', yet it still leaves the space as a
  // space.
  EXPECT_EQ(EncodeQuotedPrintableHeader("n\xE3o: a_b (x)?"), "n=E3o=3A a=5Fb =28x=29=3F");
  EXPECT_EQ(EncodeQuotedPrintable(std::string(1, '\0')), "=00");
}

// Builds the 80-character input of the last digest vector from ten digits repeated eight times.
std::string EightTimes(const std::string& piece) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += piece;
  return text;
}

TEST(Md5, MatchesRfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {EightTimes("1234567890"), "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : cases) {
    // Md5 returns the 16 raw digest bytes, and HexLower turns them into text comparable with the
    // published hex.
    const std::string digest = Md5(text);
    EXPECT_EQ(digest.size(), 16u);
    EXPECT_EQ(HexLower(digest), hex) << text;
  }
}

TEST(HmacMd5, MatchesRfc2104AndRfc2202Vectors) {
  struct Case {
    std::string key, text, hex;
  };
  const Case cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xAA'), std::string(50, '\xDD'), "56be34521d144c88dbb8c733f0e8b3f6"},
      // A key longer than the 64-byte block is first hashed.
      {std::string(80, '\xAA'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xAA'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  // HmacMd5 takes the text first and the key second, the reverse of the field order in the table.
  for (const auto& c : cases) EXPECT_EQ(HexLower(HmacMd5(c.text, c.key)), c.hex) << c.text;
}

TEST(HexLower, RendersTwoLowerCaseDigitsPerByte) {
  // The explicit length keeps the leading NUL, which must render as "00".
  EXPECT_EQ(HexLower(std::string("\x00\x0f\xA0\xff", 4)), "000fa0ff");
  EXPECT_EQ(HexLower(""), "");
}

}  // namespace
}  // namespace zel
