/*
 * Tests the double-to-text and text-to-double conversions, each of which takes an explicit decimal
 * separator. Every test runs in the test::BrazilianCLocale fixture. FloatToText gives the general
 * form, which is plain or exponent notation with an upper-case 'E' and no '+' or leading zeros, at
 * 15 significant digits unless told otherwise. TryTextToFloat and TryTextToInt64 either accept the
 * whole text or leave the output untouched. A randomized sweep compares FloatToText with
 * std::to_chars at every precision from 1 to 17.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/brazilian_c_locale.h"

namespace zel {
namespace {

using NumberText = test::BrazilianCLocale;

// With 15 digits, 123456789012345 stays plain, but 1234567890123456 rounds to 1.23456789012346
// with exponent 15, which is not below the digit count, so the text switches to E form. 1.5e-5 has
// exponent -5, below -4, so it also switches.
TEST_F(NumberText, FloatToTextIsTheShortestGeneralForm) {
  struct Case {
    double value;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {12.5, '.', "12.5"},
      {12.5, ',', "12,5"},
      {-3, '.', "-3"},
      {0.1, '.', "0.1"},
      {1e20, '.', "1E20"},
      {1.5e-5, '.', "1.5E-5"},
      {123456789012345.0, '.', "123456789012345"},
      {1234567890123456.0, '.', "1.23456789012346E15"},
      {1.0 / 3, '.', "0.333333333333333"},
      {0, ',', "0"},
  };
  // Streaming the expected text names the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(FloatToText(c.value, c.separator), c.text) << c.text;
  // The overload without a separator is used for non-finite values, which come out upper-case.
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FloatToText(std::nan("")), "NAN");
}

TEST_F(NumberText, AppendFloatTextTouchesOnlyWhatItAppends) {
  // A statement is written piece by piece: the separator of the new number only is replaced, and
  // what stands before it (a point of an earlier number included) stays.
  std::string out = "1.5;";
  // Nothing is inserted between numbers, so "2,25" runs straight on from "1.5;".
  AppendFloatText(out, 2.25, ',');
  EXPECT_EQ(out, "1.5;2,25");
  AppendFloatText(out, 1.5e-5, ',');
  EXPECT_EQ(out, "1.5;2,251,5E-5");
  AppendFloatText(out, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(out, "1.5;2,251,5E-5-INF");
}

TEST_F(NumberText, FixedTextKeepsItsPlaces) {
  EXPECT_EQ(FloatToFixedText(12.5, 2), "12.50");
  EXPECT_EQ(FloatToFixedText(12.5, 2, ','), "12,50");
  // Rounding -0.125 to no places keeps the sign.
  EXPECT_EQ(FloatToFixedText(-0.125, 0), "-0");
  EXPECT_EQ(FloatToFixedText(2.675, 2), "2.67");  // the double just below 2.675
  // 1e300 in fixed form is 301 digits and no point, so large values are not cut or switched to
  // exponent form.
  EXPECT_EQ(FloatToFixedText(1e300, 0).size(), 301u);
}

TEST_F(NumberText, TextToFloatReadsOnlyTheGivenSeparator) {
  struct Case {
    const char* text;
    char separator;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"12.50", '.', true, 12.5}, {"12,50", ',', true, 12.5},     {"12,50", '.', false, 0},
      {"12.50", ',', false, 0},   {" -1.5E3 ", '.', true, -1500}, {"+.5", '.', true, 0.5},
      {"5.", '.', true, 5},       {".", '.', false, 0},           {"", '.', false, 0},
      {"1e", '.', false, 0},      {"1.000,5", ',', false, 0},     {"1e999", '.', false, 0},
      {"0x10", '.', false, 0},    {"nan", '.', false, 0},         {"inf", '.', false, 0},
      {"1,5", ',', true, 1.5},    {" -2,25 ", ',', true, -2.25},  {",5", ',', true, 0.5},
      {"3,", ',', true, 3},       {"1e3", ',', true, 1000},       {"1,5E-1", ',', true, 0.15},
      {",", ',', false, 0},       {"abc", ',', false, 0},
  };
  for (const Case& c : cases) {
    // -7 is a sentinel: any refused case that still wrote to value would show up at the next
    // check.
    double value = -7;
    EXPECT_EQ(TryTextToFloat(c.text, value, c.separator), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -7) << c.text;
  }
}

// Spaces and a single '+' are allowed, the int64 minimum reads exactly, and one past the maximum
// is refused. A refused text leaves value at -7.
TEST_F(NumberText, TextToInt64) {
  std::int64_t value = -7;
  EXPECT_TRUE(TryTextToInt64(" +42 ", value));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(TryTextToInt64("-9223372036854775808", value));
  EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
  for (const char* bad : {"", "+", "+-1", "1.5", "9223372036854775808", "12a", "1 2"}) {
    value = -7;
    EXPECT_FALSE(TryTextToInt64(bad, value)) << bad;
    EXPECT_EQ(value, -7) << bad;
  }
}

// Whole numbers and short decimals take a cheaper conversion; every value must still come out as
// the general form rounded to the asked digits. Compared in plain form (where the general form
// has an exponent, ours must have one too).
TEST_F(NumberText, FloatToTextMatchesTheRoundedGeneralFormEverywhere) {
  // The fixed seed makes the 40000 random values the same on every run.
  std::mt19937_64 random(20261213);
  std::vector<double> values = {-0.0,
                                1e-4,
                                9.99999999999999e-5,
                                0.0001000000000000001,
                                0.25,
                                7.25,
                                12.5,
                                999999999999999.0,
                                1e15,
                                1e15 - 0.5,
                                999999999999999.9,
                                99999999999999.99,
                                0.1 + 0.2,
                                1e17 - 1,
                                123456789.123456789,
                                -45.678};
  for (int i = 0; i < 20000; ++i) {
    // random() % 24 - 6 spans -6..17, so the scale runs from 1e-6 to 1e17.
    const double scale = std::pow(10.0, static_cast<int>(random() % 24) - 6);
    // 0 to 999.99 in steps of 0.01, which exercises the short-decimal path.
    const double cents = static_cast<double>(random() % 100000) / 100;
    // On odd rounds, the top 53 random bits scaled by 2^-53 give a value in [0, 1) with a full
    // mantissa, which exercises the general path.
    values.push_back((i % 2 == 0 ? cents : std::ldexp(static_cast<double>(random() >> 11), -53)) *
                     scale);
    // Each value is also tried negated.
    values.push_back(-values.back());
  }
  for (int digits = 1; digits <= 17; ++digits) {
    for (double v : values) {
      char buffer[64];
      const auto r =
          std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
      const std::string general(buffer, r.ptr);
      const std::string ours = FloatToText(v, '.', digits);
      // to_chars writes a lower-case 'e' with a sign and at least two exponent digits, for example
      // "1e+20", so exponent forms are only checked for having an 'E'.
      if (general.find('e') != std::string::npos)
        EXPECT_NE(ours.find('E'), std::string::npos) << general << " at " << digits << " digits";
      else
        ASSERT_EQ(ours, general) << "at " << digits << " digits";
    }
  }
}

TEST_F(NumberText, ShortestTextReadsBackAsTheSameDouble) {
  for (double v : {0.1, 2.0 / 3, 1e-300, 123456.789, -98765.4321}) {
    double back = 0;
    // 17 significant digits are enough to read any double back bit for bit.
    ASSERT_TRUE(TryTextToFloat(FloatToText(v, '.', 17), back, '.'));
    EXPECT_EQ(back, v);
  }
}

}  // namespace
}  // namespace zel
