// Character set names, byte-order marks and both conversion engines. The built-in tables are
// checked entry by entry against the system's iconv.
#include "mail/charset_tables.h"
#include "mail/charsets.h"
#include "platform/ansi_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace zel {
namespace {

using enum TMimeChar;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The code point glibc gives for one byte of `charset`, or U+FFFD when it rejects it.
char32_t IconvCodePoint(const char* charset, unsigned char byte) {
  iconv_t cd = iconv_open("UCS-4BE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv lacks " << charset;
    return 0;
  }
  char in_byte = static_cast<char>(byte);
  char out_bytes[16];
  char* in = &in_byte;
  char* out = out_bytes;
  size_t in_left = 1, out_left = sizeof out_bytes;
  const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out_bytes - 4) {
    return 0xFFFD;
  }
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(out_bytes[i]);
  return value;
}

TEST(CharsetTables, EveryEntryMatchesIconv) {
  const char* names[kOneByteTableCount] = {
      "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
      "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
      "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "WINDOWS-1250", "WINDOWS-1251",
      "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256",
      "WINDOWS-1257", "WINDOWS-1258", "KOI8-R",       nullptr,        "IBM852"};
  for (int t = 0; t < kOneByteTableCount; ++t) {
    const auto value = static_cast<TMimeChar>(t);
    if (value == CP1252) continue;  // read through the system's own table (below)
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char* name = names[t];
      // The Czech Kamenicky page (CP895) equals code page 437 from B0 hex on; iconv has no
      // table of its own for it.
      if (name == nullptr) {
        if (b < 0xB0) continue;
        name = "IBM437";
      }
      EXPECT_EQ(kOneByteTables[t][b - 0x80], IconvCodePoint(name, static_cast<unsigned char>(b)))
          << MimeCharName(value) << " byte " << b;
    }
  }
  // Kamenicky's own letters: a few anchors of the published page.
  EXPECT_EQ(kOneByteTables[static_cast<int>(CP895)][0x00], 0x010C);  // 80: C caron
  EXPECT_EQ(kOneByteTables[static_cast<int>(CP895)][0x1B], 0x0160);  // 9B: S caron
  EXPECT_EQ(kOneByteTables[static_cast<int>(CP895)][0x2F], 0x00BB);  // AF: right guillemet
}

TEST(CharsetTables, EveryDefinedByteRoundTripsThroughUtf8) {
  for (int t = 0; t < kOneByteTableCount; ++t) {
    const auto value = static_cast<TMimeChar>(t);
    if (value == CP1252) continue;
    for (int b = 0x80; b <= 0xFF; ++b) {
      if (kOneByteTables[t][b - 0x80] == 0xFFFD) continue;
      const std::string byte(1, static_cast<char>(b));
      const std::string utf8 = TranscodeTextBuiltIn(byte, value, UTF_8);
      // A table may hold one character twice; the first byte carrying it wins.
      const std::string back = TranscodeTextBuiltIn(utf8, UTF_8, value);
      ASSERT_EQ(back.size(), 1u) << MimeCharName(value) << " byte " << b;
      EXPECT_EQ(kOneByteTables[t][static_cast<unsigned char>(back[0]) - 0x80],
                kOneByteTables[t][b - 0x80]);
      EXPECT_EQ(TranscodeText(utf8, UTF_8, value), back) << MimeCharName(value) << " byte " << b;
    }
  }
}

TEST(CharsetNames, LabelsAndLookups) {
  EXPECT_EQ(CharsetLabel(UTF_8), "UTF-8");
  EXPECT_EQ(CharsetLabel(CP1252), "WINDOWS-1252");
  EXPECT_EQ(CharsetLabel(ISO_8859_1), "ISO-8859-1");
  EXPECT_EQ(CharsetLabel(CP895), "CP-895");
  EXPECT_EQ(CharsetLabel(UTF_7mod), "mUTF-7");
  EXPECT_EQ(CharsetLabel(UCS_2), "ISO-10646-UCS-2");
  EXPECT_EQ(CharsetLabel(CP852), "852");

  const std::pair<const char*, TMimeChar> names[] = {
      {"utf8", UTF_8},          {"UTF-8", UTF_8},
      {"windows-1252", CP1252}, {"cp1252", CP1252},
      {"MSANSI", CP1252},       {"us-ascii", ISO_8859_1},
      {"latin1", ISO_8859_1},   {"ISO_8859-1:1987", ISO_8859_1},
      {"Kamenicky", CP895},     {"x-cp895", CP895},
      {"mutf-7", UTF_7mod},     {"x-unknown", ISO_8859_1},
      {"", ISO_8859_1},         {"UTF", ISO_8859_1},
      {"koi8-u", KOI8_U},       {"ISO-8859-15", ISO_8859_15},
      {"shift_jis", SHIFT_JIS}, {"UCS-2LE", UCS_2LE},
  };
  for (const auto& [name, value] : names) {
    EXPECT_EQ(CharsetFromName(name), value) << name;
  }
}

TEST(CharsetNames, EveryValueHasALabelThatReadsBack) {
  for (int i = 0; i < kMimeCharCount; ++i) {
    const auto value = static_cast<TMimeChar>(i);
    EXPECT_EQ(CharsetFromName(CharsetLabel(value)), value) << MimeCharName(value);
    TMimeChar back{};
    ASSERT_TRUE(MimeCharFromValueName(MimeCharName(value), back));
    EXPECT_EQ(back, value);
  }
  EXPECT_EQ(MimeCharName(CP1125), "CP1125");
  EXPECT_EQ(MimeCharName(UTF_7mod), "UTF_7mod");
}

TEST(CharsetNames, CodePagesAndSystemCharset) {
  EXPECT_EQ(SystemCharset(), CP1252);
  const std::pair<int, TMimeChar> pages[] = {
      {1252, CP1252},    {65001, UTF_8},    {28591, ISO_8859_1}, {20127, ISO_8859_1},
      {437, ISO_8859_1}, {850, ISO_8859_1}, {1200, UCS_2LE},     {0, UCS_2LE},
      {1250, CP1250},    {12345, CP1252}};
  for (const auto& [page, value] : pages) EXPECT_EQ(CharsetFromCodePage(page), value) << page;
}

TEST(ByteOrderMarks, OnlyTheFiveMarkedSets) {
  EXPECT_EQ(ByteOrderMark(UCS_2), Bytes({0xFE, 0xFF}));
  EXPECT_EQ(ByteOrderMark(UCS_4), Bytes({0, 0, 0xFE, 0xFF}));
  EXPECT_EQ(ByteOrderMark(UTF_8), Bytes({0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(ByteOrderMark(UCS_2LE), Bytes({0xFF, 0xFE}));
  EXPECT_EQ(ByteOrderMark(UCS_4LE), Bytes({0xFF, 0xFE, 0, 0}));
  int marked = 0;
  for (int i = 0; i < kMimeCharCount; ++i)
    marked += !ByteOrderMark(static_cast<TMimeChar>(i)).empty();
  EXPECT_EQ(marked, 5);
}

// Cases both engines must agree on.
TEST(Transcode, Windows1252ToUtf8WithBothEngines) {
  const std::string ansi = Bytes({'a', 0xE3, 0x80, 0xE7, 0xC9, 0x9C});  // a ã € ç É œ
  const std::string utf8 = Utf8(u8"a\u00E3\u20AC\u00E7\u00C9\u0153");
  EXPECT_EQ(TranscodeText(ansi, CP1252, UTF_8), utf8);
  EXPECT_EQ(TranscodeTextBuiltIn(ansi, CP1252, UTF_8), utf8);
  EXPECT_EQ(TranscodeText(utf8, UTF_8, CP1252), ansi);
  EXPECT_EQ(TranscodeTextBuiltIn(utf8, UTF_8, CP1252), ansi);
  EXPECT_EQ(TranscodeText(Bytes({0xE3}), CP1252, UTF_8), Bytes({0xC3, 0xA3}));
  EXPECT_EQ(TranscodeText(Bytes({0x80}), CP1252, UTF_8), Bytes({0xE2, 0x82, 0xAC}));
}

// Windows-1252 is the system's own text: both engines read it with the system's table, so every
// byte, the five the code page leaves undefined included, gives the same character as everywhere
// else in the system and comes back unchanged.
TEST(Transcode, Windows1252FollowsTheSystemTable) {
  for (int b = 0; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = AnsiToUtf8(byte);
    EXPECT_EQ(TranscodeText(byte, CP1252, UTF_8), utf8) << b;
    EXPECT_EQ(TranscodeTextBuiltIn(byte, CP1252, UTF_8), utf8) << b;
    EXPECT_EQ(TranscodeText(utf8, UTF_8, CP1252), byte) << b;
    EXPECT_EQ(TranscodeTextBuiltIn(utf8, UTF_8, CP1252), byte) << b;
  }
  EXPECT_EQ(TranscodeText(Bytes({0x81}), CP1252, UTF_8), Bytes({0xC2, 0x81}));
}

TEST(Transcode, BuiltInEngineRules) {
  // A character the target lacks: "_" (and U+FFFD never turns into an undefined byte).
  EXPECT_EQ(TranscodeTextBuiltIn(Utf8(u8"x\u20ACy\u4E2D"), UTF_8, ISO_8859_1), "x_y_");
  EXPECT_EQ(TranscodeTextBuiltIn(Utf8(u8"\uFFFD"), UTF_8, CP1252), "_");
  EXPECT_EQ(TranscodeTextBuiltIn(Utf8(u8"\U0001F600!"), UTF_8, CP1252), "_!");
  // One-byte sets beyond the first 25 read as ISO-8859-1.
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0xC1, 0x41}), KOI8_U, UTF_8), Utf8(u8"\u00C1A"));
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0xC1}), KOI8_R, UTF_8), Utf8(u8"\u0430"));
  // Characters above U+FFFF survive UTF-8 to UTF-8 through the 16-bit intermediate.
  EXPECT_EQ(TranscodeTextBuiltIn(Utf8(u8"\U0001F600"), UTF_8, UCS_4), Bytes({0, 0x01, 0xF6, 0x00}));
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0, 0x01, 0xF6, 0x00}), UCS_4, UTF_8), Utf8(u8"\U0001F600"));
  // Malformed UTF-8: stray continuation, cut sequence, FF.
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0x80, 'a', 0xC3, 'b', 0xFF}), UTF_8, CP1252), "_a_b_");
}

TEST(Transcode, EqualCharsetsReturnTheInputByteForByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (TMimeChar value : {CP1252, UTF_8, UCS_2, UTF_7mod, KOI8_U}) {
    EXPECT_EQ(TranscodeText(all, value, value), all);
    EXPECT_EQ(TranscodeTextBuiltIn(all, value, value), all);
  }
}

TEST(Transcode, WideFormsAndByteOrderMarks) {
  const std::string ansi = Bytes({'O', 'i', 0xE3});
  EXPECT_EQ(TranscodeTextBuiltIn(ansi, CP1252, UCS_2), Bytes({0, 'O', 0, 'i', 0, 0xE3}));
  EXPECT_EQ(TranscodeTextBuiltIn(ansi, CP1252, UCS_2LE), Bytes({'O', 0, 'i', 0, 0xE3, 0}));
  EXPECT_EQ(TranscodeTextBuiltIn(ansi, CP1252, UCS_4LE),
            Bytes({'O', 0, 0, 0, 'i', 0, 0, 0, 0xE3, 0, 0, 0}));
  // A mark is skipped; a reversed mark switches the byte order for the rest.
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0xFE, 0xFF, 0, 'A', 0xFF, 0xFE, 'B', 0}), UCS_2, CP1252),
            "AB");
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0xFF, 0xFE, 0, 0, 'C', 0, 0, 0}), UCS_4, CP1252), "C");
  // A UTF-8 mark is dropped; the odd trailing byte of a 16-bit text is ignored.
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0xEF, 0xBB, 0xBF, 'x'}), UTF_8, CP1252), "x");
  EXPECT_EQ(TranscodeTextBuiltIn(Bytes({0, 'x', 0}), UCS_2, CP1252), "x");
  // glibc agrees on the wide forms.
  EXPECT_EQ(TranscodeText(ansi, CP1252, UCS_2LE), Bytes({'O', 0, 'i', 0, 0xE3, 0}));
}

TEST(Transcode, Utf7BothForms) {
  struct Case {
    std::string utf8, utf7;
    TMimeChar form;
  };
  const Case cases[] = {
      {Utf8(u8"Hi Mom -\u263A-!"), "Hi Mom -+Jjo--!", UTF_7},
      {Utf8(u8"\u65E5\u672C\u8A9E"), "+ZeVnLIqe-", UTF_7},
      {"1 + 1", "1 +- 1", UTF_7},
      {Utf8(u8"~peter/mail/\u53F0\u5317/\u65E5\u672C\u8A9E"), "~peter/mail/&U,BTFw-/&ZeVnLIqe-",
       UTF_7mod},
      {"Tom & Jerry", "Tom &- Jerry", UTF_7mod},
      {Utf8(u8"n\u00E3o"), "n&AOM-o", UTF_7mod},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranscodeTextBuiltIn(c.utf8, UTF_8, c.form), c.utf7) << c.utf7;
    EXPECT_EQ(TranscodeTextBuiltIn(c.utf7, c.form, UTF_8), c.utf8) << c.utf7;
    EXPECT_EQ(TranscodeText(c.utf7, c.form, UTF_8), c.utf8) << c.utf7;
  }
  // TranscodeText's UTF-7 output reads back to the same text, with its last run closed.
  const std::string text = Utf8(u8"a\u00E3\u00E7b \u263A");
  const std::string utf7 = TranscodeText(text, UTF_8, UTF_7);
  EXPECT_EQ(utf7.back(), '-');
  EXPECT_EQ(TranscodeTextBuiltIn(utf7, UTF_7, UTF_8), text);
  // Decoding stops a run at the first byte outside the alphabet and keeps that byte.
  EXPECT_EQ(TranscodeTextBuiltIn("+AOM.x", UTF_7, UTF_8), Utf8(u8"\u00E3.x"));
  EXPECT_EQ(TranscodeTextBuiltIn("&AOM", UTF_7mod, UTF_8), Utf8(u8"\u00E3"));
}

TEST(Transcode, IconvEngineSkipsWhatItCannotTake) {
  // Undefined Windows-1250 byte: iconv drops it and converts the rest.
  EXPECT_EQ(TranscodeText(Bytes({'a', 0x81, 'b'}), CP1250, UTF_8), "ab");
  // Malformed UTF-8 is skipped, not the end of the text.
  EXPECT_EQ(TranscodeText(Bytes({'a', 0xFF, 'b', 0xC3}), UTF_8, CP1252), "ab");
  // Characters the target lacks never vanish silently: transliterated or replaced.
  const std::string out = TranscodeText(Utf8(u8"x\u4E2Dy"), UTF_8, ISO_8859_1);
  EXPECT_EQ(out.front(), 'x');
  EXPECT_EQ(out.back(), 'y');
  EXPECT_GT(out.size(), 2u);
  // A stateful target ends in its initial state.
  const std::string jis = TranscodeText(Utf8(u8"\u65E5"), UTF_8, ISO_2022_JP);
  EXPECT_EQ(jis.substr(jis.size() - 3), "\x1B(B");
}

}  // namespace
}  // namespace zel
