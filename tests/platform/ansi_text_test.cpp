/*
 * Tests the conversion between UTF-8 and the single-byte code page: UTF-8 literals become single
 * bytes, every byte value survives a round trip, and each character the code page cannot hold or
 * each malformed sequence becomes one question mark.
 */
#include "platform/ansi_text.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(AnsiText, PortugueseLiteralBecomesSingleBytes) {
  EXPECT_EQ(Ansi("não instalado"), "n\xE3o instalado");
  EXPECT_EQ(Ansi("Atenção"), "Aten\xE7\xE3o");
  EXPECT_EQ(AnsiToUtf8("Aten\xE7\xE3o"), "Atenção");
}

TEST(AnsiText, HighControlRangeMapsToTypographicCharacters) {
  EXPECT_EQ(AnsiToUtf8("\x80\x96\x99"), "€–™");
  EXPECT_EQ(Utf8ToAnsi("€–™"), "\x80\x96\x99");
}

TEST(AnsiText, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiText, UnmappableAndMalformedInputBecomesQuestionMark) {
  EXPECT_EQ(Utf8ToAnsi("日本"), "??");
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");          // truncated sequence at the end
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAFx"), "?x");      // overlong form of a slash
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80x"), "?x");  // surrogate half
  // The length is given explicitly, so the embedded NUL is part of the input and must pass
  // through.
  EXPECT_EQ(Utf8ToAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace zel
