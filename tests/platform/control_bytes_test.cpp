// Control bytes kept off terminals and log lines: C0, DEL and C1 in both their UTF-8 and
// single-byte forms go, every printable character stays (accented letters whose UTF-8 form holds
// 0x80-0x9F bytes too).
#include "platform/control_bytes.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(ControlBytes, OnlyControlCharactersGo) {
  const struct {
    std::string_view text;
    bool keep_line_breaks;
    std::string_view expected;
  } cases[] = {
      {"Table 'a\x1b[2Jb' doesn't exist", false, "Table 'a[2Jb' doesn't exist"},
      {"title\x1b]0;owned\x07 end", false, "title]0;owned end"},
      {std::string_view("one\r\ntwo\tthree\x7f\0 four", 21), false, "onetwothree four"},
      {"one\r\ntwo\n", true, "one\ntwo\n"},
      // U+009B (CSI) and U+0085 in UTF-8; Ã (C3 83), ç (C3 A7), € (E2 82 AC) stay.
      {"a\xc2\x9b"
       "2Jb\xc2\x85 \xc3\x83\xc3\xa7\xe2\x82\xac",
       false, "a2Jb \xc3\x83\xc3\xa7\xe2\x82\xac"},
      // Latin-1 bytes outside UTF-8: the C1 byte goes, é (E9) stays.
      {"caf\xe9\x9b"
       "2J",
       false,
       "caf\xe9"
       "2J"},
      // A cut UTF-8 sequence at the end is a single byte of its own.
      {"fim\xc3", false, "fim\xc3"},
      {"", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithoutControlBytes(c.text, c.keep_line_breaks), c.expected) << c.text;
}

}  // namespace
}  // namespace zel
