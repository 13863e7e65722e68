// The generated update statement texts and the identifier and condition rules, without a server.
#include <gtest/gtest.h>

#include "dataaccess/update_sql.h"

namespace zel {
namespace {

// From the cases: a name of letters, digits, @ $ # and _ that does not start with a digit stays
// bare. A blank, a leading digit, a back quote or a non-ASCII byte makes it back-quoted, with
// inner back quotes doubled. Names already in back, double or single quotes pass untouched. A
// dotted name is quoted part by part unless quote_names quotes every part, and a dot at either end
// makes the whole text one name.
TEST(UpdateSqlNames, IdentifierRule) {
  struct Case {
    const char* name;
    bool quote_names;
    const char* expected;
  } cases[] = {
      {"codigo", false, "codigo"},
      {"a@b$c#_9", false, "a@b$c#_9"},
      {"nome completo", false, "`nome completo`"},
      {"9coluna", false, "`9coluna`"},
      {"a`b", false, "`a``b`"},  // the back quote inside is doubled
      {"a`) x", false, "`a``) x`"},
      {"pre\xE7o", false, "`pre\xE7o`"},  // a non-ASCII byte
      {"codigo", true, "`codigo`"},
      {"`ja quoted`", false, "`ja quoted`"},
      {"\"dq\"", false, "\"dq\""},
      {"'ap'", false, "'ap'"},
      {"loja.produtos", false, "loja.produtos"},
      {"loja.minha tabela", false, "loja.`minha tabela`"},
      {"loja.produtos", true, "`loja`.`produtos`"},
      {".lead", false, "`.lead`"},
      {"trail.", false, "`trail.`"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteSqlName(c.name, c.quote_names), c.expected) << c.name;
}

TEST(UpdateSqlTexts, InsertUpdateDeleteAsTabled) {
  // Each pair is a column name and its parameter name; only the column goes through the identifier
  // rule, so "nome x" is quoted while its parameter stays nome_x, and clauses are split by CRLF.
  const TUpdateSqlText insert =
      GenerateInsertSql("estoque", {{"codigo", "codigo"}, {"nome x", "nome_x"}, {"qtd", "qtd"}});
  EXPECT_EQ(insert.Text,
            "INSERT INTO estoque\r\n  (codigo, `nome x`, qtd)\r\nVALUES\r\n  (?, ?, ?)");
  ASSERT_EQ(insert.Params.size(), 3u);
  EXPECT_EQ(insert.Params[1].Name, "nome_x");
  EXPECT_FALSE(insert.Params[1].Old);
  // Positions holds the byte offset of each marker in Text, one per parameter.
  ASSERT_EQ(insert.Positions.size(), 3u);
  for (size_t p : insert.Positions) EXPECT_EQ(insert.Text[p], '?');

  const TUpdateSqlText update =
      GenerateUpdateSql("estoque", {{"qtd", "qtd"}}, {{"id", "id", false}, {"loja", "loja", true}});
  EXPECT_EQ(update.Text,
            "UPDATE estoque\r\nSET\r\n  qtd = ?\r\nWHERE\r\n  id = ? AND loja IS NULL");
  ASSERT_EQ(update.Params.size(), 2u);
  EXPECT_EQ(update.Params[0].Name, "qtd");
  EXPECT_EQ(update.Params[1].Name, "Old_id");
  EXPECT_TRUE(update.Params[1].Old);
  EXPECT_EQ(update.Text[update.Positions[1]], '?');

  // Nothing to set gives empty text, while an insert with no columns still gives the whole
  // statement with empty lists.
  EXPECT_TRUE(GenerateUpdateSql("estoque", {}, {{"id", "id", false}}).Text.empty());
  EXPECT_EQ(GenerateInsertSql("estoque", {}).Text, "INSERT INTO estoque\r\n  ()\r\nVALUES\r\n  ()");

  // Table names follow the same rule: 2tab starts with a digit and is quoted.
  const TUpdateSqlText del = GenerateDeleteSql("2tab", {{"a", "a", false}, {"b", "b", false}});
  EXPECT_EQ(del.Text, "DELETE FROM `2tab`\r\nWHERE\r\n  a = ? AND b = ?");
  EXPECT_EQ(del.Params[1].Name, "Old_b");
}

TEST(UpdateSqlTexts, MarkerInsideStringValueIsNeverAPosition) {
  // A column whose name holds "?" is quoted; only the recorded positions are markers.
  const TUpdateSqlText insert = GenerateInsertSql("t", {{"what?", "what"}});
  EXPECT_EQ(insert.Text, "INSERT INTO t\r\n  (`what?`)\r\nVALUES\r\n  (?)");
  ASSERT_EQ(insert.Positions.size(), 1u);
  // The ? inside the quoted column is not recorded; the one position is size - 2, the marker
  // before the closing parenthesis.
  EXPECT_EQ(insert.Positions[0], insert.Text.size() - 2);
}

TEST(UpdateSqlTexts, RefreshAndCheckDeleted) {
  // Each selected column is read as _ plus its number, gaps kept, and prefixed with the table name
  // when the alias is empty.
  const TUpdateSqlText refresh = GenerateRefreshSql(
      "Trabalhos", "", {{"id", 0}, {"data", 1}, {"situacao", 3}}, {{"id", "id", false}}, false);
  EXPECT_EQ(refresh.Text,
            "SELECT Trabalhos.id AS _0, Trabalhos.data AS _1, Trabalhos.situacao AS _3 FROM "
            "Trabalhos\r\nWHERE\r\n  id = ?");
  EXPECT_EQ(refresh.Params[0].Name, "id");

  const TUpdateSqlText aliased =
      GenerateRefreshSql("produtos", "p", {{"codigo", 0}}, {{"codigo", "codigo", false}}, true);
  EXPECT_EQ(aliased.Text, "SELECT p.codigo AS _0 FROM produtos p\r\nWHERE\r\n  codigo = :codigo");
  EXPECT_TRUE(aliased.Positions.empty());

  // The FROM and WHERE are kept and the select list and ORDER BY become the key columns; an alias
  // is written only when it differs from the column apart from case, so ID adds none.
  EXPECT_EQ(GenerateCheckDeletedSql("Select * From Trabalhos\r\nOrder By Data", "Trabalhos",
                                    {{"id", "ID"}}),
            "SELECT id FROM Trabalhos ORDER BY id");
  EXPECT_EQ(GenerateCheckDeletedSql("select * from t where loja = 1 order by x", "t",
                                    {{"a", "chave"}, {"b", "b"}}),
            "SELECT a AS chave, b FROM t WHERE loja = 1  ORDER BY a, b");
}

// With no WHERE, CRLF WHERE and the condition go before the first ORDER, GROUP or LIMIT outside
// parentheses, or at the end after trimming blanks and before a semicolon. An existing condition
// is wrapped in parentheses and ANDed, with a line break first when it ends in a comment. A
// non-SELECT comes back unchanged.
TEST(UpdateSqlConditions, AddWhereCondition) {
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      // The program's two-line statement: a line break before the added WHERE.
      {"Select * From Trabalhos\r\nOrder By Data",
       "Select * From Trabalhos\r\n\r\nWHERE c = 1 Order By Data"},
      {"select * from t  ", "select * from t\r\nWHERE c = 1 "},
      {"select * from t;", "select * from t\r\nWHERE c = 1 ;"},
      {"select * from t where a = 1 order by b",
       "select * from t where (a = 1 ) AND c = 1 order by b"},
      {"select * from t where a = 1  ", "select * from t where (a = 1) AND c = 1 "},
      {"select * from t where a = 1 /* x */ group by b",
       "select * from t where (a = 1 /* x */ \r\n) AND c = 1 group by b"},
      // A line comment at the end runs to the next line feed: what is added starts after one.
      {"select * from t -- all", "select * from t -- all\r\nWHERE c = 1 "},
      {"select * from t # all\r\n", "select * from t # all\r\nWHERE c = 1 "},
      {"select * from t where a = 1 -- one", "select * from t where (a = 1 -- one\r\n) AND c = 1 "},
      {"select * from t where a = 1 # one\r\norder by b",
       "select * from t where (a = 1 # one\r\n\r\n) AND c = 1 order by b"},
      // WHERE and ORDER inside parentheses belong to the subquery.
      {"select * from (select * from u where z = 2 order by z) q limit 5",
       "select * from (select * from u where z = 2 order by z) q \r\nWHERE c = 1 limit 5"},
      // A WHERE right after the macro character does not count.
      {"select * from t &where order by a", "select * from t &where \r\nWHERE c = 1 order by a"},
      {"update t set a = 1", "update t set a = 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddWhereCondition(c.sql, "c = 1"), c.expected) << c.sql;
  EXPECT_EQ(AddWhereCondition("select * from t", ""), "select * from t");
  // The quick refresh builds field >= value and inserts it the same way, hence the CRLF and
  // trailing blank.
  EXPECT_EQ(GenerateQuickRefreshSql("Select * From Trabalhos", "dataprocessamento",
                                    "'2026-12-13 10:00:00'"),
            "Select * From Trabalhos\r\nWHERE dataprocessamento >= '2026-12-13 10:00:00' ");
}

TEST(UpdateSqlConditions, WhereConditionOf) {
  // The condition runs up to the next clause keyword, keeping its blank; no WHERE gives an empty
  // string.
  EXPECT_EQ(WhereConditionOf("select * from t where a = 1 order by b"), "a = 1 ");
  EXPECT_EQ(WhereConditionOf("select * from t where a = 1"), "a = 1");
  EXPECT_EQ(WhereConditionOf("select * from t order by b"), "");
}

}  // namespace
}  // namespace zel
