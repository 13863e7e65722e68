#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zel {
namespace {

using namespace std::string_literals;

std::optional<std::string> Lookup(const std::string& bytes, const char* section, const char* key) {
  return IniFile(bytes).Find(section, key);
}

TEST(IniFile, ProfileRules) {
  struct Case {
    std::string bytes;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // Names compare without regard to case; blanks around names and values are dropped.
      {"[Local]\nPorta=3306\n", "LOCAL", "PORTA", "3306"},
      {"  [ LOCAL ]  \n  PORTA  =  3306  \n", "local", "porta", "3306"},
      {"[LOCAL]\nSERVIDOR=\t10.0.0.5\t\n", "LOCAL", "SERVIDOR", "10.0.0.5"},
      // One matching pair of quotes goes; blanks inside it stay.
      {"[G]\nK=\"a b\"\n", "G", "K", "a b"},
      {"[G]\nK=' a '\n", "G", "K", " a "},
      {"[G]\nK=\"\"\n", "G", "K", ""},
      {"[G]\nK=\"a\"b\"\n", "G", "K", "a\"b"},
      {"[G]\nK=\"a'\n", "G", "K", "\"a'"},
      {"[G]\nK=\"\n", "G", "K", "\""},
      {"[G]\nK=  \"x\"  \n", "G", "K", "x"},
      // Present but empty is the empty text, not absent.
      {"[G]\nK=\n", "G", "K", ""},
      {"[G]\nK=   \n", "G", "K", ""},
      // Only the first "=" separates.
      {"[G]\nK=a=b\n", "G", "K", "a=b"},
      // Absent section or key; keys before any section and lines without "=" are ignored.
      {"[G]\nK=1\n", "H", "K", std::nullopt},
      {"K=1\n[G]\n", "G", "K", std::nullopt},
      {"[G]\nK\n", "G", "K", std::nullopt},
      {"[G]\n;K=1\n", "G", "K", std::nullopt},
      // Keys belong to their own section only.
      {"[A]\nK=1\n[B]\nJ=2\n", "A", "J", std::nullopt},
      {"[A]\nK=1\n[B]\nJ=2\n", "B", "J", "2"},
      // Header forms: text after "]" ignored, a missing "]" runs to the line end.
      {"[A] junk\nK=1\n", "A", "K", "1"},
      {"[A\nK=1\n", "A", "K", "1"},
      {"[]\nK=1\n", "", "K", "1"},
      // The first section and the first key win.
      {"[A]\nK=1\nK=2\n", "A", "K", "1"},
      {"[A]\nK=1\n[a]\nK=2\nJ=3\n", "A", "K", "1"},
      {"[A]\nK=1\n[a]\nK=2\nJ=3\n", "A", "J", std::nullopt},
      // Line ends: CR LF, LF, lone CR, mixed, and none at the end.
      {"[A]\r\nK=1\r\nJ=2\r\n", "A", "J", "2"},
      {"[A]\rK=1\rJ=2\r", "A", "J", "2"},
      {"[A]\r\n\rK=1\n\r\nJ=2", "A", "J", "2"},
      {"[A]\r\nK=1", "A", "K", "1"},
      {"[A]\r\nK=1\r", "A", "K", "1"},
      // A NUL byte ends its line's text; the next line reads normally.
      {"[A]\nK=ab\0cd\nJ=2\n"s, "A", "K", "ab"},
      {"[A]\nK=ab\0cd\nJ=2\n"s, "A", "J", "2"},
      {"[A]\n\0K=1\nJ=2\n"s, "A", "K", std::nullopt},
      {"[A\0B]\nK=1\n"s, "A", "K", "1"},
      // A UTF-8 byte-order mark before the first header is skipped.
      {"\xEF\xBB\xBF[A]\nK=1\n", "A", "K", "1"},
      // Windows-1252 bytes pass unchanged.
      {"[GERAL]\nCONTATO1=Jo\xE3o Concei\xE7\xE3o\n", "GERAL", "CONTATO1",
       "Jo\xE3o Concei\xE7\xE3o"},
      {"[GERAL]\nCONTATO1=\xC3\n", "GERAL", "CONTATO1", "\xC3"},  // a lone lead byte: no UTF-8
      // UTF-8 (with a byte-order mark, or well-formed with multi-byte sequences) becomes
      // Windows-1252; characters the code page lacks become '?'.
      {"\xEF\xBB\xBF[GERAL]\nCONTATO1=Jo\xC3\xA3o\n", "GERAL", "CONTATO1", "Jo\xE3o"},
      {"[GERAL]\r\nCONTATO1=Jo\xC3\xA3o\r\nCONTATO2=\xE2\x82\xAC \xE4\xB8\xAD\r\n", "GERAL",
       "CONTATO1", "Jo\xE3o"},
      {"[GERAL]\r\nCONTATO1=Jo\xC3\xA3o\r\nCONTATO2=\xE2\x82\xAC \xE4\xB8\xAD\r\n", "GERAL",
       "CONTATO2", "\x80 ?"},
      {"\xEF\xBB\xBF[A]\nK=\xE3\n", "A", "K", "?"},  // marked UTF-8 that is not: replaced
      // Nothing at all.
      {"", "A", "K", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lookup(c.bytes, c.section, c.key), c.expected)
        << "file: " << testing::PrintToString(c.bytes) << " [" << c.section << "] " << c.key;
  }
}

TEST(IniFile, ValuesAreCutAt2047Characters) {
  const std::string exact(2047, 'x');
  EXPECT_EQ(Lookup("[A]\nK=" + exact + "\n", "A", "K"), exact);
  EXPECT_EQ(Lookup("[A]\nK=" + exact + "yz\n", "A", "K"), exact);
  // The quote pair is removed before the cut, so a quoted 2047-character value stays whole.
  EXPECT_EQ(Lookup("[A]\nK=\"" + exact + "\"\n", "A", "K"), exact);
}

TEST(IniFile, ReadStringFallsBackOnlyWhenAbsent) {
  const IniFile ini("[GERAL]\nENVIAEMAIL=\n");
  EXPECT_EQ(ini.ReadString("GERAL", "ENVIAEMAIL", "S"), "");
  EXPECT_EQ(ini.ReadString("GERAL", "SSL", "1"), "1");
  EXPECT_EQ(IniFile().ReadString("GERAL", "SSL", "1"), "1");
}

TEST(IniFile, HugeLinesAreReadWithoutTrouble) {
  const std::string huge(10u << 20, 'a');
  // A 10 MB value is cut; the keys after it are still found.
  const std::string value_line = "[LOCAL]\nSERVIDOR=" + huge + "\nBANCO=loja\n";
  EXPECT_EQ(Lookup(value_line, "LOCAL", "SERVIDOR"), std::string(2047, 'a'));
  EXPECT_EQ(Lookup(value_line, "LOCAL", "BANCO"), "loja");
  // A 10 MB key, a 10 MB header and a 10 MB run of NUL bytes.
  const std::string key_line = "[LOCAL]\n" + huge + "=1\r\nBANCO=loja";
  EXPECT_EQ(Lookup(key_line, "LOCAL", "BANCO"), "loja");
  const std::string header_line = "[" + huge + "\nBANCO=x\n[LOCAL]\nBANCO=loja\n";
  EXPECT_EQ(Lookup(header_line, "LOCAL", "BANCO"), "loja");
  const std::string nul_line = "[LOCAL]\nBANCO=" + std::string(10u << 20, '\0') + "\rPORTA=7";
  EXPECT_EQ(Lookup(nul_line, "LOCAL", "BANCO"), "");
  EXPECT_EQ(Lookup(nul_line, "LOCAL", "PORTA"), "7");
}

TEST(IniFile, BinaryJunkAfterTheSettingsDoesNotDisturbThem) {
  std::mt19937 random(20240603);
  std::string junk(1u << 20, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  const IniFile ini("[LOCAL]\r\nPORTA=3306\r\n" + junk);
  EXPECT_EQ(ini.Find("LOCAL", "PORTA"), "3306");
  // Lookups in the junk itself end normally, found or not.
  for (const char* section : {"GERAL", "LOJA", "", "\xFF"}) {
    const auto value = ini.Find(section, "SERVIDOR");
    if (value) {
      EXPECT_LE(value->size(), kMaxIniValueLength);
    }
  }
}

}  // namespace
}  // namespace zel
