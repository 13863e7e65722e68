// TMyQuery and TMyTable against the test server, over both protocol modes: open, execute, fetch
// rules, persistent fields, the generated INSERT/UPDATE/DELETE texts that reach the server, strict
// update, refresh, quick refresh and auto-refresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_support.h"
#include "dataaccess/dataset_service.h"
#include "dataaccess/my_query.h"
#include "dataaccess/my_table.h"
#include "datacore/db_error.h"
#include "mysql/session/my_error.h"
#include "mysql/session/recordset.h"
#include "platform/ui_host.h"

namespace zel {
namespace {

// The two protocol modes: the direct protocol and the client library.
constexpr bool kDirect = true, kClientLibrary = false;
std::string ModeName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Direct" : "ClientLibrary";
}

// A table name no other test (or test process) uses at the same time.
std::string UniqueTable(const std::string& stem) {
  static int counter = 0;
  return "t_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class DataSetOnServer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    connection = test::NewMyConnection("MyLoja");
    connection->Options().SetDirect(GetParam());
    connection->LoginPrompt = false;
    connection->Open();
    table = UniqueTable("ds");
  }
  void TearDown() override {
    for (const std::string& t : dropped) observer.Exec("DROP TABLE IF EXISTS " + t);
  }

  // Creates a table that TearDown drops.
  void Create(const std::string& name, const std::string& definition) {
    observer.Exec("DROP TABLE IF EXISTS " + name);
    observer.Exec("CREATE TABLE " + name + " " + definition);
    dropped.push_back(name);
  }

  std::unique_ptr<TMyQuery> Query(const std::string& sql, const std::string& name = "tbQuery") {
    auto q = std::make_unique<TMyQuery>(name);
    q->SetConnection(connection.get());
    q->SQL().SetText(sql);
    q->OnStatement = [this](const std::string& text) { sent.push_back(text); };
    return q;
  }

  std::unique_ptr<TMyConnection> connection;
  test::Observer observer;
  std::string table;
  std::vector<std::string> dropped;
  std::vector<std::string> sent;  // every text a dataset handed to the session
};

INSTANTIATE_TEST_SUITE_P(Modes, DataSetOnServer, ::testing::Values(kDirect, kClientLibrary),
                         ModeName);

TEST_P(DataSetOnServer, OpenWalkCountAndPersistentStringSize) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(45), qtd DOUBLE, dia DATE)");
  observer.Exec("INSERT INTO " + table +
                " (nome, qtd, dia) VALUES ('a', 1.5, '2026-12-01'), "
                "('b', NULL, NULL), ('c', 3, '2026-12-03')");
  auto q = Query("select * from " + table + " order by id");
  auto& nome = q->AddField<TStringField>("nome", 20);
  q->AddField<TIntegerField>("id");
  q->AddField<TFloatField>("qtd");
  q->AddField<TDateField>("dia");
  EXPECT_EQ(q->RecordCount(), 0);
  q->Open();
  EXPECT_EQ(nome.Size(), 45);
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_EQ(q->FieldByName("id").AutoGenerateValue, arAutoInc);
  q->Next();
  EXPECT_EQ(nome.AsString(), "b");
  EXPECT_EQ(q->FieldByName("qtd").AsFloat(), 0.0);
  EXPECT_EQ(q->FieldByName("dia").AsDateTime(), 0.0);
  q->Last();
  EXPECT_EQ(q->FieldByName("qtd").AsInteger(), 3);

  // A column bound to a field of another kind.
  auto bad = Query("select nome from " + table);
  bad->AddField<TIntegerField>("nome");
  EXPECT_THROW(bad->Open(), EDbError);
  EXPECT_FALSE(bad->Active());
}

TEST_P(DataSetOnServer, FailureTextsAndSqlChange) {
  auto q = Query("");
  try {
    q->Open();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: No SQL statement provided");
  }
  try {
    q->SetFetchRows(0);
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: FetchRows must be 1..10000");
  }
  TMyQuery orphan("tbOrphan");
  orphan.SQL().SetText("select 1");
  try {
    orphan.Open();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbOrphan: Connection is not defined");
  }
  TMyTable nameless("tbNameless");
  nameless.SetConnection(connection.get());
  EXPECT_THROW(nameless.Open(), EDbError);

  q->SQL().SetText("select :a + :b as s");
  q->ParamByName("a").SetAsInteger(2);
  q->ParamByName("b").SetAsInteger(3);
  q->Open();
  EXPECT_EQ(q->FieldByName("s").AsInteger(), 5);
  q->SQL().SetText("select :b * 10 as s");
  EXPECT_FALSE(q->Active());  // changing the text closes
  EXPECT_THROW(q->ParamByName("a"), EDbError);
  q->Open();
  EXPECT_EQ(q->FieldByName("s").AsInteger(), 30);  // the value survived under the same name

  q->SQL().SetText("select * from t_missing_table_xyz");
  try {
    q->Open();
    FAIL();
  } catch (const EMyError& e) {
    EXPECT_EQ(e.ErrorCode, 1146);
    EXPECT_EQ(std::string(e.what()).rfind("tbQuery: ", 0), 0u);
  }
  EXPECT_FALSE(q->Active());
}

TEST_P(DataSetOnServer, ExecuteOpensOnRowsElseCountsAffectedRows) {
  Create(table, "(id INT PRIMARY KEY, v INT)");
  auto q = Query("insert into " + table + " values (1, 10), (2, 20)");
  q->Execute();
  EXPECT_FALSE(q->Active());
  EXPECT_EQ(q->RowsAffected(), 2);
  q->SQL().SetText("select * from " + table);
  q->Execute();
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(q->RecordCount(), 2);
  // A batch whose first statement has no rows opens on the first result that has them.
  q->SQL().SetText("update " + table + " set v = v + 1; select v from " + table + " order by id");
  q->Execute();
  ASSERT_TRUE(q->Active());
  EXPECT_EQ(q->FieldByName("v").AsInteger(), 11);
  q->Close();
  EXPECT_EQ(q->RecordCount(), 0);
}

TEST_P(DataSetOnServer, FetchRowsBlocksAsTheCursorMoves) {
  Create(table, "(id INT PRIMARY KEY)");
  observer.Exec("INSERT INTO " + table + " SELECT seq FROM seq_1_to_60");
  auto q = Query("select id from " + table + " order by id");
  q->SetFetchAll(false);
  q->SetFetchRows(25);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 25);
  int seen = 0;
  while (!q->Eof()) {
    ++seen;
    q->Next();
  }
  EXPECT_EQ(seen, 60);
  EXPECT_EQ(q->FieldByName("id").AsInteger(), 60);
  q->Close();
  q->Open();
  q->Last();  // reads the rest
  EXPECT_EQ(q->RecordCount(), 60);
  q->Close();
  q->SetIndexFieldNames("id DESC");  // a local sort reads every row first
  q->Open();
  EXPECT_EQ(q->RecordCount(), 60);
  EXPECT_EQ(q->FieldByName("id").AsInteger(), 60);
  q->SetIndexFieldNames("");
  q->Close();
  q->Open();
  EXPECT_TRUE(q->Locate("id", {TVariant(50)}));  // a search reads on until it finds the row
  EXPECT_EQ(q->RecordCount(), 60);
}

TEST_P(DataSetOnServer, TableGeneratesItsSelect) {
  Create(table, "(id INT PRIMARY KEY, nome VARCHAR(10))");
  observer.Exec("INSERT INTO " + table + " VALUES (1, 'x'), (2, 'y'), (3, 'z')");
  TMyTable t("tbTable");
  t.SetConnection(connection.get());
  t.SetTableName("  " + table + " ");
  EXPECT_EQ(t.GenerateSelect(), "SELECT * FROM " + table);
  t.OrderFields = "id desc";
  t.Limit = 2;
  EXPECT_EQ(t.GenerateSelect(), "SELECT * FROM " + table + " ORDER BY id desc LIMIT 0, 2");
  t.Limit = -1;
  t.Offset = 1;
  EXPECT_EQ(t.GenerateSelect(), "SELECT * FROM " + table + " ORDER BY id desc LIMIT 1, 2147483647");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("id").AsInteger(), 2);
  TMyTable odd("tbOdd");
  odd.SetTableName("9 tabela");
  EXPECT_EQ(odd.GenerateSelect(), "SELECT * FROM `9 tabela`");
}

TEST_P(DataSetOnServer, AppendGetsTheServerIdAndSendsOnlyNonNullColumns) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), qtd DOUBLE, obs TEXT)");
  auto q = Query("select * from " + table);
  q->Open();
  q->Append();
  q->FieldByName("nome").SetAsString("primeiro");
  q->FieldByName("qtd").SetAsFloat(2.5);
  q->Post();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "INSERT INTO " + table + "\r\n  (nome, qtd)\r\nVALUES\r\n  ('primeiro', 2.5)");
  const std::int64_t id = q->FieldByName("id").AsInteger();
  EXPECT_GT(id, 0);
  EXPECT_EQ(q->LastInsertId(), static_cast<std::uint64_t>(id));
  EXPECT_EQ(observer.Scalar("SELECT nome FROM " + table + " WHERE id = " + std::to_string(id)),
            "primeiro");

  // Insert also works (same INSERT), and a duplicate key leaves the dataset in insert state.
  q->Insert();
  q->FieldByName("id").SetAsInteger(id);
  q->FieldByName("obs").SetAsString("memo");
  try {
    q->Post();
    FAIL();
  } catch (const EMyError& e) {
    EXPECT_TRUE(e.IsKeyViolation());
  }
  EXPECT_EQ(q->State(), dsInsert);
  EXPECT_EQ(q->FieldByName("obs").AsString(), "memo");
  q->FieldByName("id").SetAsInteger(id + 100);
  q->Post();
  EXPECT_EQ(q->RecordCount(), 2);
  EXPECT_EQ(observer.Scalar("SELECT obs FROM " + table + " WHERE id = " + std::to_string(id + 100)),
            "memo");
}

// A run of appends reuses its INSERT text only while the same fields are set: a row that sets
// another field, then one like the first, each get their own column list and their own values;
// a reopen on another table with the same field names writes into the new table.
TEST_P(DataSetOnServer, ConsecutiveAppendsWriteTheColumnsOfEachRow) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), qtd DOUBLE)");
  auto q = Query("select * from " + table);
  q->Open();
  auto append = [&](const char* nome, const double* qtd) {
    q->Append();
    q->FieldByName("nome").SetAsString(nome);
    if (qtd != nullptr) q->FieldByName("qtd").SetAsFloat(*qtd);
    q->Post();
  };
  const double one = 1.25, two = 2;
  append("a", &one);
  append("b", nullptr);
  append("c", &two);
  append("d", &two);
  ASSERT_EQ(sent.size(), 5u);
  const std::string head = "INSERT INTO " + table + "\r\n  ";
  EXPECT_EQ(sent[1], head + "(nome, qtd)\r\nVALUES\r\n  ('a', 1.25)");
  EXPECT_EQ(sent[2], head + "(nome)\r\nVALUES\r\n  ('b')");
  EXPECT_EQ(sent[3], head + "(nome, qtd)\r\nVALUES\r\n  ('c', 2)");
  EXPECT_EQ(sent[4], head + "(nome, qtd)\r\nVALUES\r\n  ('d', 2)");
  EXPECT_EQ(
      observer.Scalar("SELECT GROUP_CONCAT(CONCAT(nome, '=', IFNULL(qtd, '-')) ORDER BY id) FROM " +
                      table),
      "a=1.25,b=-,c=2,d=2");

  const std::string other = UniqueTable("ds_other");
  Create(other, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), qtd DOUBLE)");
  q->Close();
  q->SQL().SetText("select * from " + other);
  q->Open();
  append("e", &one);
  EXPECT_EQ(sent.back(), "INSERT INTO " + other + "\r\n  (nome, qtd)\r\nVALUES\r\n  ('e', 1.25)");
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + other), "1");
}

// A dataset without update event handlers writes its generated statements straight from the
// record; with a handler they go through the parameters. Both must send the very same texts and
// leave the same rows, for every column type the record writes directly and for a boolean, which
// always goes through the parameters; with and without UTF-8 on the wire.
TEST_P(DataSetOnServer, DirectAndParameterWrittenStatementsAreTheSame) {
  const std::string columns =
      "(id INT AUTO_INCREMENT PRIMARY KEY, small SMALLINT, big BIGINT, qtd DOUBLE, "
      "preco DECIMAL(10,2), dia DATE, hora TIME, quando DATETIME, sigla CHAR(4), "
      "nome VARCHAR(20), texto VARCHAR(200), flag TINYINT(1))";
  auto post_rows = [&](const std::string& name, bool handler) {
    Create(name, columns);
    auto q = Query("select * from " + name);
    int seen = 0;
    if (handler)
      q->AfterUpdateExecute = [&seen](TCustomMyDataSet&, TStatementType, TDbParams&) { ++seen; };
    q->Open();
    sent.clear();
    q->Append();
    q->FieldByName("small").SetAsInteger(-32768);
    q->FieldByName("big").SetAsFloat(-9007199254740993.0);
    q->FieldByName("qtd").SetAsFloat(0.1 + 0.2);
    q->FieldByName("preco").SetAsFloat(1234.5);
    q->FieldByName("dia").SetAsDateTime(46003.75);
    q->FieldByName("hora").SetAsDateTime(0.5 + 7.0 / 86400);
    q->FieldByName("quando").SetAsDateTime(46003.5);
    q->FieldByName("sigla").SetAsString("ab");
    q->FieldByName("nome").SetAsString("O'Brien \\ \"x\"");
    q->FieldByName("texto").SetAsString(std::string("quebra\r\nde linha \xE7 ") +
                                        std::string(80, 'z'));
    q->FieldByName("flag").SetAsInteger(1);
    q->Post();
    q->Append();  // every column but the key left null
    q->Post();
    q->First();
    q->Edit();
    q->FieldByName("qtd").SetAsFloat(-0.05);
    q->FieldByName("nome").SetAsString("");
    q->FieldByName("flag").SetAsInteger(0);
    q->Post();
    q->Last();
    q->Delete();
    EXPECT_EQ(seen, handler ? 4 : 0);
    std::vector<std::string> texts = sent;
    // The table name differs between the two runs.
    for (std::string& text : texts)
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
        text.replace(at, name.size(), "T");
    return texts;
  };
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "UTF-8" : "single-byte");
    connection->Close();
    connection->Options().SetUseUnicode(unicode);
    connection->Open();
    const std::string direct_table = UniqueTable("direct"), bound_table = UniqueTable("bound");
    const std::vector<std::string> direct = post_rows(direct_table, false);
    const std::vector<std::string> bound = post_rows(bound_table, true);
    ASSERT_EQ(direct.size(), 4u);
    EXPECT_EQ(direct, bound);
    const std::string row =
        "SELECT CONCAT_WS('|', small, big, qtd, preco, dia, hora, quando, sigla, nome, texto, "
        "flag) FROM ";
    EXPECT_EQ(observer.Scalar(row + direct_table), observer.Scalar(row + bound_table));
    EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + direct_table), "1");
  }
}

TEST_P(DataSetOnServer, EditSendsOneSetItemWithTheOldKeyAndNothingWhenUnchanged) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), qtd INT)");
  observer.Exec("INSERT INTO " + table + " (nome, qtd) VALUES ('a', 1)");
  auto q = Query("select * from " + table);
  q->Open();
  const std::string id = q->FieldByName("id").AsString();
  q->Edit();
  q->FieldByName("qtd").SetAsInteger(7);
  q->Post();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "UPDATE " + table + "\r\nSET\r\n  qtd = 7\r\nWHERE\r\n  id = " + id);
  EXPECT_EQ(observer.Scalar("SELECT qtd FROM " + table), "7");

  q->Edit();
  q->FieldByName("qtd").SetAsInteger(7);  // the same value: nothing changed
  q->Post();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(q->State(), dsBrowse);

  // An UPDATE writing what the row already holds still finds one row.
  observer.Exec("UPDATE " + table + " SET nome = 'b'");
  q->Edit();
  q->FieldByName("nome").SetAsString("b");
  q->Post();
  EXPECT_EQ(q->State(), dsBrowse);

  // Another client deleted the row: strict update fails and the edit stays.
  observer.Exec("DELETE FROM " + table);
  q->Edit();
  q->FieldByName("qtd").SetAsInteger(9);
  try {
    q->Post();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Update failed. Found 0 records");
  }
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(q->FieldByName("qtd").AsInteger(), 9);
  q->Cancel();
  EXPECT_EQ(q->FieldByName("qtd").AsInteger(), 7);  // the stored row as it was
}

TEST_P(DataSetOnServer, CompositeKeyNullKeyAndDelete) {
  // No auto-increment; a two-column primary key wins over another indexed column.
  Create(table,
         "(loja INT NOT NULL, codigo INT NOT NULL, nome VARCHAR(20), ref INT, "
         "PRIMARY KEY (loja, codigo), KEY (ref))");
  observer.Exec("INSERT INTO " + table + " VALUES (1, 1, 'a', 5), (1, 2, 'b', 6)");
  auto q = Query("select * from " + table + " order by codigo");
  q->Open();
  q->Next();
  q->Edit();
  q->FieldByName("nome").SetAsString("B");
  q->Post();
  EXPECT_EQ(sent.back(),
            "UPDATE " + table + "\r\nSET\r\n  nome = 'B'\r\nWHERE\r\n  loja = 1 AND codigo = 2");
  q->Delete();
  EXPECT_EQ(sent.back(), "DELETE FROM " + table + "\r\nWHERE\r\n  loja = 1 AND codigo = 2");
  EXPECT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + table), "1");

  // A key field whose old value is NULL is written with IS NULL.
  const std::string other = table + "_n";
  Create(other, "(chave INT NULL, v INT, UNIQUE KEY (chave))");
  observer.Exec("INSERT INTO " + other + " VALUES (NULL, 1)");
  auto n = Query("select * from " + other);
  n->Open();
  n->Edit();
  n->FieldByName("v").SetAsInteger(2);
  n->Post();
  EXPECT_EQ(sent.back(), "UPDATE " + other + "\r\nSET\r\n  v = 2\r\nWHERE\r\n  chave IS NULL");
}

TEST_P(DataSetOnServer, NamesThatNeedQuoting) {
  const std::string odd = table + "_q";
  Create("`" + odd + "`",
         "(`id` INT AUTO_INCREMENT PRIMARY KEY, `nome completo` VARCHAR(20), "
         "`9dig` INT, `c$d` INT, `x``y` INT)");
  auto q = Query("select * from " + odd);
  q->Open();
  q->Append();
  q->FieldByName("nome completo").SetAsString("n");
  q->FieldByName("9dig").SetAsInteger(1);
  q->FieldByName("c$d").SetAsInteger(3);
  q->FieldByName("x`y").SetAsInteger(4);
  q->Post();
  EXPECT_EQ(sent.back(),
            "INSERT INTO " + odd +
                "\r\n  (`nome completo`, `9dig`, c$d, `x``y`)\r\nVALUES\r\n  ('n', 1, 3, 4)");
  EXPECT_EQ(observer.Scalar("SELECT `x``y` FROM " + odd), "4");
}

TEST_P(DataSetOnServer, RefreshRecordAndRefreshKeepsTheRow) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20))");
  observer.Exec("INSERT INTO " + table + " (nome) VALUES ('a'), ('b'), ('c')");
  auto q = Query("select * from " + table + " order by id");
  q->Open();
  q->Next();
  observer.Exec("UPDATE " + table + " SET nome = 'B2' WHERE nome = 'b'");
  q->RefreshRecord();
  EXPECT_EQ(q->FieldByName("nome").AsString(), "B2");
  EXPECT_EQ(sent.back(), "SELECT " + table + ".id AS _0, " + table + ".nome AS _1 FROM " + table +
                             "\r\nWHERE\r\n  id = " + q->FieldByName("id").AsString());

  observer.Exec("INSERT INTO " + table + " (id, nome) VALUES (0, 'zero')");
  observer.Exec("UPDATE " + table + " SET nome = 'B3' WHERE nome = 'B2'");
  q->Refresh();
  EXPECT_EQ(q->RecordCount(), 4);
  EXPECT_EQ(q->FieldByName("nome").AsString(), "B3");  // the same row by key
  EXPECT_EQ(q->RowsAffected(), -1);

  observer.Exec("DELETE FROM " + table + " WHERE nome = 'B3'");
  q->Refresh();
  EXPECT_EQ(q->RecNo(), 1);  // the row is gone: first row
  observer.Exec("DELETE FROM " + table);
  EXPECT_THROW(q->RefreshRecord(), EDbError);  // "Refresh failed. Found 0 records"
}

class QuickRefresh : public DataSetOnServer {};
INSTANTIATE_TEST_SUITE_P(Modes, QuickRefresh, ::testing::Values(kDirect, kClientLibrary), ModeName);

TEST_P(QuickRefresh, MergesNewRowsAndDropsDeletedOnes) {
  const std::string trabalhos = table + "_trab";
  Create(trabalhos,
         "(id INT AUTO_INCREMENT PRIMARY KEY, data DATE, situacao CHAR(1), "
         "dataprocessamento TIMESTAMP DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP)");
  observer.Exec("INSERT INTO " + trabalhos +
                " (data, situacao) VALUES ('2026-12-01', 'S'), ('2026-12-02', 'S')");
  auto q = Query("Select * From " + trabalhos + "\r\nOrder By Data");
  q->Open();
  ASSERT_NE(q->Service().TimestampField(), nullptr);
  const double newest = q->Service().MaxTimestamp();  // the largest value read, kept per table
  EXPECT_GT(newest, 40000.0);
  q->Append();
  q->FieldByName("data").SetAsDateTime(46000);
  q->FieldByName("situacao").SetAsString("S");
  q->Post();
  EXPECT_TRUE(q->FieldByName("dataprocessamento").IsNull());  // the server filled it
  sent.clear();
  q->RefreshQuick(false);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("Select * From " + trabalhos + "\r\n\r\nWHERE dataprocessamento >= '", 0),
            0u)
      << sent[0];
  EXPECT_NE(sent[0].find("' Order By Data\r\n"), std::string::npos) << sent[0];
  EXPECT_FALSE(q->FieldByName("dataprocessamento").IsNull());  // merged from the server
  EXPECT_EQ(q->RecordCount(), 3);

  observer.Exec("INSERT INTO " + trabalhos + " (data, situacao) VALUES ('2026-12-05', 'N')");
  observer.Exec("DELETE FROM " + trabalhos + " WHERE data = '2026-12-01'");
  q->RefreshQuick(false);
  EXPECT_EQ(q->RecordCount(), 4);  // the new row merged, the deleted one still shown
  sent.clear();
  q->RefreshQuick(true);
  EXPECT_EQ(q->RecordCount(), 3);
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0], "SELECT id FROM " + trabalhos + " ORDER BY id");
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + trabalhos), "3");  // the server untouched
  EXPECT_GE(q->Service().MaxTimestamp(), newest);
  q->Close();
  ASSERT_FALSE(q->RecordSet()->Tables().empty());
  EXPECT_EQ(q->RecordSet()->Tables()[0].MaxTimestamp, 0.0);  // reset when the cursor closes
}

TEST_P(QuickRefresh, NeedsKeysAndATimestamp) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
  auto q = Query("select * from " + table);
  q->Open();
  try {
    q->RefreshQuick(false);
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Timestamp field required");
  }
  const std::string loose = table + "_l";
  Create(loose, "(v INT, ts TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
  auto l = Query("select * from " + loose);
  l->Open();
  try {
    l->RefreshQuick(false);
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Unique keyfields required");
  }
}

TEST_P(QuickRefresh, AutoRefreshTicksOnlyInBrowseState) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
  observer.Exec("INSERT INTO " + table + " (v) VALUES (1)");
  PlainUiHost host;
  std::int64_t now = 0;
  host.TimerClock = [&] { return now; };
  SetUiHost(&host);
  struct Restore {
    ~Restore() { SetUiHost(nullptr); }
  } restore;
  auto q = Query("select * from " + table);
  q->Options.AutoRefreshInterval = 2;
  q->SetAutoRefresh(true);
  q->Open();
  observer.Exec("INSERT INTO " + table + " (v) VALUES (2)");
  q->Edit();
  now += 2500;
  host.ProcessPendingEvents();
  EXPECT_EQ(q->RecordCount(), 1);  // in edit state the tick does nothing
  EXPECT_EQ(q->State(), dsEdit);
  q->Cancel();
  now += 2500;
  host.ProcessPendingEvents();
  EXPECT_EQ(q->RecordCount(), 2);  // no TIMESTAMP field: a full refresh
  q->SetAutoRefresh(false);
  EXPECT_EQ(UiHost::ActiveTimerCount(), 0);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST_P(DataSetOnServer, UpdatingTableEventsAndRefreshOptions) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), criado INT DEFAULT 42)");
  auto q = Query("select * from " + table);
  q->UpdatingTable = "nada";
  try {
    q->Open();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Wrong UpdatingTable value - table nada is unknown");
  }
  q->UpdatingTable = table;
  q->RefreshOptions.AfterInsert = true;
  std::vector<TStatementType> types;
  q->BeforeUpdateExecute = [&](TCustomMyDataSet&, TStatementType type, TDbParams& params) {
    types.push_back(type);
    if (type == stInsert) {
      EXPECT_EQ(params.ParamByName("nome").AsString(), "x");
    }
  };
  q->Open();
  q->Append();
  q->FieldByName("nome").SetAsString("x");
  q->Post();
  EXPECT_EQ(types, (std::vector<TStatementType>{stInsert, stRefresh}));
  EXPECT_EQ(q->FieldByName("criado").AsInteger(), 42);  // the server's default, read back

  // A handler that leaves a parameter without a type.
  q->BeforeUpdateExecute = [](TCustomMyDataSet&, TStatementType, TDbParams& params) {
    params[0].DataType = TFieldType::ftUnknown;
  };
  q->Edit();
  q->FieldByName("nome").SetAsString("y");
  try {
    q->Post();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Unknown type of parameter nome");
  }
  EXPECT_EQ(q->State(), dsEdit);
}

// LeakSanitizer checks this one in the sanitizer run: every cycle must give back what it took.
TEST_P(DataSetOnServer, ThousandOpenPostCloseCycles) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), obs TEXT)");
  auto q = Query("select * from " + table + " where id < 0");
  q->OnStatement = nullptr;
  for (int i = 0; i < 1000; ++i) {
    q->Open();
    q->Append();
    q->FieldByName("nome").SetAsString("n" + std::to_string(i));
    q->FieldByName("obs").SetAsString("texto");
    q->Post();
    q->Close();
  }
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + table), "1000");
}

// The dataset's own statement texts replace the generated ones: ":name" takes the field's new
// value, ":Old_name" the stored one, other names the query's own parameters; the refresh text's
// columns are copied into the row by name; StrictUpdate applies to them as to generated texts.
TEST_P(DataSetOnServer, OwnInsertUpdateDeleteAndRefreshTexts) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), qtd DOUBLE)");
  auto q = Query("select * from " + table + " where qtd >= :minimo or qtd is null order by id");
  q->ParamByName("minimo").SetAsFloat(0);
  q->SQLInsert = "INSERT INTO " + table + " (nome, qtd) VALUES (UPPER(:nome), :minimo + :qtd)";
  q->SQLUpdate = "UPDATE " + table + " SET id = :id, nome = CONCAT(:nome, '!') WHERE id = :Old_id";
  q->SQLDelete = "DELETE FROM " + table + " WHERE id = :Old_id AND nome = :OLD_NOME";
  q->SQLRefresh = "SELECT nome, qtd FROM " + table + " WHERE id = :id";
  q->RefreshOptions.AfterInsert = true;
  q->Open();

  q->Append();
  q->FieldByName("nome").SetAsString("abc");
  q->FieldByName("qtd").SetAsFloat(2);
  q->Post();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "INSERT INTO " + table + " (nome, qtd) VALUES (UPPER('abc'), 0 + 2)");
  const std::string id = q->FieldByName("id").AsString();
  EXPECT_EQ(sent[2], "SELECT nome, qtd FROM " + table + " WHERE id = " + id);
  EXPECT_EQ(q->FieldByName("nome").AsString(), "ABC");  // refreshed from the server
  EXPECT_EQ(observer.Scalar("SELECT CONCAT(nome, '/', qtd) FROM " + table), "ABC/2");

  // The new id goes into SET, the stored one into WHERE.
  q->Edit();
  q->FieldByName("id").SetAsInteger(500);
  q->FieldByName("nome").SetAsString("x");
  q->Post();
  EXPECT_EQ(sent.back(),
            "UPDATE " + table + " SET id = 500, nome = CONCAT('x', '!') WHERE id = " + id);
  EXPECT_EQ(observer.Scalar("SELECT CONCAT(id, '/', nome) FROM " + table), "500/x!");

  // The buffer still holds "x", the server "x!": the DELETE finds nothing and stays undone.
  try {
    q->Delete();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbQuery: Update failed. Found 0 records");
  }
  EXPECT_EQ(sent.back(), "DELETE FROM " + table + " WHERE id = 500 AND nome = 'x'");
  EXPECT_EQ(q->RecordCount(), 1);
  q->RefreshRecord();
  EXPECT_EQ(q->FieldByName("nome").AsString(), "x!");
  q->Delete();
  EXPECT_EQ(q->RecordCount(), 0);
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + table), "0");
}

// FilterSQL is added to the statement's WHERE clause (the query's and the table's); a new
// condition on an open dataset reopens it; a statement it cannot be added to is refused.
TEST_P(DataSetOnServer, FilterSqlNarrowsTheStatement) {
  Create(table, "(id INT AUTO_INCREMENT PRIMARY KEY, qtd DOUBLE)");
  observer.Exec("INSERT INTO " + table + " (qtd) VALUES (1), (2), (3), (4)");
  auto q = Query("select * from " + table + " where qtd > 1 order by id");
  q->SetFilterSQL("qtd < 4");
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  EXPECT_EQ(q->FieldByName("qtd").AsFloat(), 2);
  q->SetFilterSQL("qtd = 4");
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(q->RecordCount(), 1);
  q->Edit();  // refresh and update statements follow the filtered statement
  q->FieldByName("qtd").SetAsFloat(40);
  q->Post();
  EXPECT_EQ(observer.Scalar("SELECT SUM(qtd) FROM " + table), "46");
  q->SetFilterSQL("");
  EXPECT_EQ(q->RecordCount(), 3);

  TMyTable t("tbTabela");
  t.SetConnection(connection.get());
  t.SetTableName(table);
  t.OrderFields = "id";
  t.SetFilterSQL("qtd <= 2");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);

  auto del = Query("delete from " + table);
  del->SetFilterSQL("id = 1");
  try {
    del->Execute();
    FAIL();
  } catch (const EDbError& e) {
    EXPECT_NE(std::string(e.what()).find("FilterSQL needs a SELECT statement"), std::string::npos);
  }
  EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM " + table), "4");
}

// Properties the datasets and connections do not implement refuse any value other than the
// default, naming themselves, instead of being stored and ignored.
TEST(UnsupportedDataSetProperties, RaiseNamingTheProperty) {
  TMyQuery q("tbQuery");
  TMyConnection c("MyLoja");
  const struct {
    const char* property;
    std::function<void()> set_default, set_other;
  } cases[] = {
      {"CachedUpdates", [&] { q.SetCachedUpdates(false); }, [&] { q.SetCachedUpdates(true); }},
      {"LockMode", [&] { q.SetLockMode(lmNone); }, [&] { q.SetLockMode(lmOptimistic); }},
      {"MasterFields", [&] { q.SetMasterFields(""); }, [&] { q.SetMasterFields("id"); }},
      {"DetailFields", [&] { q.SetDetailFields(""); }, [&] { q.SetDetailFields("Codigoproduto"); }},
      {"IsolationLevel", [&] { c.SetIsolationLevel(ilReadCommitted); },
       [&] { c.SetIsolationLevel(ilSerializable); }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.property);
    EXPECT_NO_THROW(item.set_default());
    try {
      item.set_other();
      FAIL();
    } catch (const EDbError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(std::string(item.property) + " is not supported"), std::string::npos)
          << text;
    }
  }
  EXPECT_FALSE(q.CachedUpdates());
  EXPECT_EQ(q.LockMode(), lmNone);
  EXPECT_EQ(c.IsolationLevel(), ilReadCommitted);
}

}  // namespace
}  // namespace zel
