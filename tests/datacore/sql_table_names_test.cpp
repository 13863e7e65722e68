/*
 * Tests the checks on a table name taken from a setting. CheckTableName accepts the name or
 * throws, TableNameInsideQuotes returns the text that goes between back quotes, and
 * QuotedTableName returns the whole quoted form. Each takes the setting's key, kSetting here, for
 * its error messages.
 */
#include "datacore/sql_table_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"

namespace zel {
namespace {

constexpr const char* kSetting = "[LOJA] TABELAESTOQUE";

struct NameCase {
  std::string Value;
  std::string InsideQuotes;  // empty: refused
  std::string Quoted;
};

TEST(TableNames, AcceptedFormsAndHowTheyAreWritten) {
  // A dot splits a bare name into two quoted parts; inside back quotes the dot belongs to the
  // name, and doubled back quotes stay doubled.
  const NameCase cases[] = {
      {"estoque", "estoque", "`estoque`"},
      {"Estoque_2024$", "Estoque_2024$", "`Estoque_2024$`"},
      {"2024", "2024", "`2024`"},
      {"loja.estoque", "loja.estoque", "`loja`.`estoque`"},
      {"`estoque hist`", "estoque hist", "`estoque hist`"},
      {"`a``b`", "a``b", "`a``b`"},
      {"`a.b`", "a.b", "`a.b`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_NO_THROW(CheckTableName(c.Value, kSetting));
    EXPECT_EQ(TableNameInsideQuotes(c.Value, kSetting), c.InsideQuotes);
    EXPECT_EQ(QuotedTableName(c.Value, kSetting), c.Quoted);
  }
}

TEST(TableNames, EverythingElseIsRefusedNamingTheKeyAndTheValue) {
  // Spaces, a third or empty dotted part, letters outside A-Z, unbalanced back quotes, text after
  // a closing quote and control bytes are all refused.
  const std::string refused[] = {
      "estoque where 1=0; DELETE FROM produto; -- ",
      "x` (a int); drop table y; -- ",
      "estoque ",
      " estoque",
      "a.b.c",
      ".estoque",
      "loja.",
      "est-oque",
      "est\xE3o",  // a letter outside A-Z needs the back quotes
      "`",
      "``",
      "`a`b`",
      "`a` (x int); DROP TABLE produto; -- `",
      "`a`.`b`",
      "`a\r\nb`",
      std::string("est\0oque", 8),
      std::string("`est\0oque`", 10),
  };
  for (const auto& value : refused) {
    SCOPED_TRACE(value);
    try {
      CheckTableName(value, kSetting);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(kSetting), std::string::npos) << message;
      // CR, LF and NUL never reach the message, and only a value free of them is expected there in
      // single quotes.
      EXPECT_EQ(message.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << message;
      if (value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
        EXPECT_NE(message.find("'" + value + "'"), std::string::npos) << message;
      }
    }
    EXPECT_THROW(TableNameInsideQuotes(value, kSetting), Exception);
    EXPECT_THROW(QuotedTableName(value, kSetting), Exception);
  }
}

TEST(TableNames, TheEmptyNameIsLeftToTheServerUnlessItMustBeQuoted) {
  // An empty name passes the check and gives empty inside text, but it cannot be quoted.
  EXPECT_NO_THROW(CheckTableName("", kSetting));
  EXPECT_EQ(TableNameInsideQuotes("", kSetting), "");
  try {
    QuotedTableName("", kSetting);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(kSetting), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zel
