// Datasets and what their connection does around them, against the test server in both protocol
// modes: DisconnectedMode (the connection closes after every operation, the dataset keeps its
// rows), LocalFailover re-running the statement that lost its session, and conditions added after
// a statement that ends in a comment.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_support.h"
#include "dataaccess/my_query.h"
#include "dataaccess/my_table.h"
#include "mysql/session/recordset.h"
#include "mysql/transport/vio.h"
#include "support/null_io_handler.h"

namespace zel {
namespace {

std::string ProtocolModeName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Direct" : "ClientLibrary";
}

class DataSetAndConnection : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    connection = test::NewMyConnection("MyLoja");
    connection->Options().SetDirect(GetParam());
    connection->LoginPrompt = false;
    table = test::UniqueTable("dc");
    observer.Exec("CREATE TABLE " + table +
                  " (id INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), ativo CHAR(1), "
                  "ts TIMESTAMP NOT NULL DEFAULT '2020-01-01 00:00:00')");
    ResetRows();
  }
  // Rows 1 to 3: 'a' (the only active one), 'b', 'c', each a day newer than the one before.
  void ResetRows() {
    observer.Exec("DELETE FROM " + table + " WHERE id > 3");
    observer.Exec("REPLACE INTO " + table +
                  " (id, nome, ativo, ts) VALUES (1, 'a', 'S', '2020-01-01'), "
                  "(2, 'b', 'N', '2020-01-02'), (3, 'c', 'N', '2020-01-03')");
  }
  void TearDown() override { observer.Exec("DROP TABLE IF EXISTS " + table); }

  std::unique_ptr<TMyQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TMyQuery>("tbProduto");
    q->SetConnection(connection.get());
    q->SQL().SetText(sql);
    return q;
  }
  std::string Count(const std::string& where) {
    return observer.Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }

  std::unique_ptr<TMyConnection> connection;
  test::Observer observer;
  std::string table;
};

INSTANTIATE_TEST_SUITE_P(Modes, DataSetAndConnection, ::testing::Values(true, false),
                         ProtocolModeName);

// A connection tells its IO handler when it starts and stops using it: on a change of handler and
// when the connection goes away.
TEST(ConnectionIOHandler, RegisterAndUnregisterFollowTheConnection) {
  struct CountingHandler : test::NullIOHandler {
    void RegisterClient(void* client) override { clients.push_back(client); }
    void UnRegisterClient(void* client) override { std::erase(clients, client); }
    std::vector<void*> clients;
  } first, second;
  {
    TMyConnection c("MyLoja");
    c.SetIOHandler(&first);
    EXPECT_EQ(first.clients, std::vector<void*>{&c});
    c.SetIOHandler(&first);  // the same handler again: nothing changes
    EXPECT_EQ(first.clients.size(), 1u);
    c.SetIOHandler(&second);
    EXPECT_TRUE(first.clients.empty());
    EXPECT_EQ(second.clients, std::vector<void*>{&c});
    c.SetIOHandler(nullptr);
    EXPECT_TRUE(second.clients.empty());
    c.SetIOHandler(&second);
  }
  EXPECT_TRUE(second.clients.empty());
}

// With DisconnectedMode every operation connects for its statement and the connection closes
// again when it ends; the dataset stays open with its rows (those a partial fetch had not read yet
// included), gets the server's id for an appended row, and edits, deletes and refreshes as usual;
// also when its session is a pooled one that goes back to the pool at every disconnect.
TEST_P(DataSetAndConnection, DisconnectedModeKeepsTheRowsAcrossEveryStatement) {
  connection->Options().SetDisconnectedMode(true);
  const struct {
    bool fetch_all;
    bool pooling;  // the session goes back to the pool at every disconnect
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto& [fetch_all, pooling] : cases) {
    SCOPED_TRACE(std::string(fetch_all ? "FetchAll" : "FetchRows 1") + (pooling ? ", pooled" : ""));
    connection->SetPooling(pooling);
    auto q = Query("select * from " + table + " order by id");
    if (!fetch_all) {
      q->SetFetchAll(false);
      q->SetFetchRows(1);
    }
    q->Open();
    EXPECT_FALSE(connection->Connected());
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 3);

    q->Append();
    q->FieldByName("nome").SetAsString("novo");
    q->Post();
    EXPECT_FALSE(connection->Connected());
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(q->RecordCount(), 4);
    const std::string id = q->FieldByName("id").AsString();
    EXPECT_EQ(Count("id = " + id + " AND nome = 'novo'"), "1");

    q->Edit();
    q->FieldByName("nome").SetAsString("editado");
    q->Post();
    EXPECT_EQ(Count("id = " + id + " AND nome = 'editado'"), "1");
    observer.Exec("UPDATE " + table + " SET ativo = 'X' WHERE id = " + id);
    q->RefreshRecord();
    EXPECT_EQ(q->FieldByName("ativo").AsString(), "X");
    q->Delete();
    EXPECT_EQ(Count("id = " + id), "0");
    EXPECT_EQ(q->RecordCount(), 3);
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_FALSE(connection->Connected());
    // Closing the connection by hand leaves the dataset open too.
    connection->Open();
    connection->Close();
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 3);
  }
}

// With LocalFailover a session killed under a posted change, a delete, a record refresh, a quick
// refresh or a parameterised ExecSQL is reconnected and the statement runs again once: the
// operation succeeds and its effect is on the server exactly once.
TEST_P(DataSetAndConnection, LocalFailoverRunsTheLostStatementAgain) {
  connection->Options().SetLocalFailover(true);
  std::vector<TConnLostCause> causes;
  connection->OnConnectionLost = [&](TComponent&, TComponent*, TConnLostCause cause,
                                     TRetryMode& mode) {
    causes.push_back(cause);
    mode = rmReconnectExecute;
  };
  const struct {
    const char* name;
    TConnLostCause cause;
    std::function<void(TMyQuery&)> run;
    std::function<void(TMyQuery&)> check;
  } cases[] = {
      {"Post of an append", clApply,
       [](TMyQuery& q) {
         q.Append();
         q.FieldByName("nome").SetAsString("novo");
         q.Post();
       },
       [&](TMyQuery& q) {
         EXPECT_EQ(q.State(), dsBrowse);
         EXPECT_EQ(Count("nome = 'novo'"), "1");
         EXPECT_EQ(Count("id = " + q.FieldByName("id").AsString()), "1");
       }},
      {"Post of an edit", clApply,
       [](TMyQuery& q) {
         q.Edit();
         q.FieldByName("nome").SetAsString("editado");
         q.Post();
       },
       [&](TMyQuery& q) {
         EXPECT_EQ(q.State(), dsBrowse);
         EXPECT_EQ(Count("nome = 'editado'"), "1");
       }},
      {"Delete", clApply, [](TMyQuery& q) { q.Delete(); },
       [&](TMyQuery& q) {
         EXPECT_EQ(q.RecordCount(), 2);
         EXPECT_EQ(Count("nome = 'a'"), "0");
       }},
      {"RefreshRecord", clRefresh,
       [&](TMyQuery& q) {
         observer.Exec("UPDATE " + table + " SET nome = 'lido' WHERE nome = 'a'");
         q.RefreshRecord();
       },
       [](TMyQuery& q) { EXPECT_EQ(q.FieldByName("nome").AsString(), "lido"); }},
      {"RefreshQuick", clRefresh,
       [&](TMyQuery& q) {
         observer.Exec("INSERT INTO " + table + " (nome, ts) VALUES ('chegou', NOW())");
         q.RefreshQuick(true);
       },
       [](TMyQuery& q) {
         EXPECT_EQ(q.RecordCount(), 4);
         EXPECT_TRUE(q.Locate("nome", {TVariant("chegou")}));
       }},
      {"ExecSQL with values", clExecute,
       [&](TMyQuery&) {
         connection->ExecSQL("INSERT INTO " + table + " (nome) VALUES (:nome)",
                             {TVariant("direto")});
       },
       [&](TMyQuery&) { EXPECT_EQ(Count("nome = 'direto'"), "1"); }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    ResetRows();
    causes.clear();
    auto q = Query("select * from " + table + " order by id");
    q->Open();
    const unsigned long lost = test::ThreadId(*connection);
    ASSERT_NE(lost, 0u);
    observer.Kill(lost);
    EXPECT_NO_THROW(item.run(*q));
    item.check(*q);
    EXPECT_EQ(causes, std::vector<TConnLostCause>{item.cause});
    EXPECT_TRUE(connection->Connected());
    EXPECT_NE(test::ThreadId(*connection), lost);
  }
}

// A condition added to a statement whose last line is a "--" or "#" comment (FilterSQL, and the
// quick refresh that adds its TIMESTAMP condition the same way) still narrows the rows.
TEST_P(DataSetAndConnection, ConditionAfterATrailingCommentNarrowsTheRows) {
  const std::string select = "select * from " + table;
  const std::string statements[] = {
      select + " -- every product",
      select + " # every product",
      select + " where id > 0 -- every product",
      select + " where id > 0 # every product\r\norder by id",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    auto q = Query(sql);
    q->SetFilterSQL("ativo = 'S'");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("nome").AsString(), "a");
    // The quick refresh asks only for the rows changed since the newest one it has seen.
    q->SetFilterSQL("");
    observer.Exec("UPDATE " + table + " SET nome = 'z', ts = NOW() WHERE id = 3");
    std::vector<std::string> sent;
    q->OnStatement = [&](const std::string& text) { sent.push_back(text); };
    q->RefreshQuick(false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(observer.Scalar("SELECT COUNT(*) FROM (" + sent[0] + ") AS changed"), "1");
    EXPECT_TRUE(q->Locate("nome", {TVariant("z")}));
    ResetRows();
  }
}

// The connection's DefaultSortType is how local sorting compares texts unless IndexFieldNames
// names a comparison for the column (ICU's order: "a" < "b" < "B" case-sensitively, "B" = "b"
// ignoring case, bytes: "B" < "a").
TEST_P(DataSetAndConnection, DefaultSortTypeOrdersLocalSorting) {
  observer.Exec("UPDATE " + table + " SET nome = ELT(id, 'B', 'a', 'b')");
  const struct {
    TSortType sort_type;
    const char* index_field_names;
    const char* ids;
  } cases[] = {
      {stCaseSensitive, "nome;id", "2 3 1"},
      {stCaseInsensitive, "nome;id", "2 1 3"},
      {stBinary, "nome;id", "1 2 3"},
      {stCaseInsensitive, "nome CS;id", "2 3 1"},
      {stCaseSensitive, "nome CIS;id", "2 1 3"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.index_field_names + std::string(" with default ") +
                 std::to_string(item.sort_type));
    connection->Options().SetDefaultSortType(item.sort_type);
    auto q = Query("select id, nome from " + table);
    q->SetIndexFieldNames(item.index_field_names);
    q->Open();
    std::string ids;
    for (; !q->Eof(); q->Next()) ids += (ids.empty() ? "" : " ") + q->FieldByName("id").AsString();
    EXPECT_EQ(ids, item.ids);
  }
}

// FindKey compares its values with the dataset's key fields in order (KeyFields when set, else the
// auto-increment column), not with the sort columns; a missing value is NULL.
TEST_P(DataSetAndConnection, FindKeyUsesTheKeyFields) {
  const struct {
    const char* key_fields;
    std::vector<TVariant> values;
    bool found;
    const char* nome;  // the current row afterwards
  } cases[] = {
      {"", {TVariant(2)}, true, "b"},
      {"", {TVariant(7)}, false, "c"},
      {"nome;ativo", {TVariant("a"), TVariant("S")}, true, "a"},
      {"nome;ativo", {TVariant("a")}, false, "c"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.key_fields);
    auto q = Query("select * from " + table);
    q->KeyFields = item.key_fields;
    q->SetIndexFieldNames("nome DESC");
    q->Open();
    EXPECT_EQ(q->FindKey(item.values), item.found);
    EXPECT_EQ(q->FieldByName("nome").AsString(), item.nome);
  }
  auto no_keys = Query("select 1 as um");
  no_keys->Open();
  try {
    no_keys->FindKey({TVariant(1)});
    FAIL() << "FindKey without key fields";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbProduto: Key fields required to call FindKey or FindNearest");
  }
}

// QueryRecCount: with FetchAll off the count comes from the server before any row is read, follows
// the rows posted and deleted, and becomes the buffer's own count once every row is read. Without
// it, RecordCount is the rows read so far.
TEST_P(DataSetAndConnection, QueryRecCountCountsOnTheServer) {
  const struct {
    bool query_rec_count;
    int at_open, after_append, after_delete;
  } cases[] = {{true, 3, 4, 3}, {false, 1, 2, 1}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.query_rec_count);
    auto q = Query("select * from " + table + " where id > :desde order by id -- all");
    q->ParamByName("desde").SetAsInteger(0);
    q->SetFetchAll(false);
    q->SetFetchRows(1);
    q->Options.QueryRecCount = item.query_rec_count;
    q->Open();
    EXPECT_EQ(q->RecordCount(), item.at_open);
    q->Append();
    q->FieldByName("nome").SetAsString("novo");
    q->Post();
    EXPECT_EQ(q->RecordCount(), item.after_append);
    q->Delete();
    EXPECT_EQ(q->RecordCount(), item.after_delete);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3);
    q->Close();
    ResetRows();
  }
}

// A TMyTable lists its table's indexes with their columns in order.
TEST_P(DataSetAndConnection, TableIndexDefsComeFromTheServer) {
  observer.Exec("CREATE UNIQUE INDEX nome_ativo ON " + table + " (nome, ativo)");
  observer.Exec("CREATE INDEX por_ts ON " + table + " (ts)");
  TMyTable t("tbConfiguracao");
  t.SetConnection(connection.get());
  EXPECT_THROW(t.IndexDefs(), EDbError);  // no table name
  t.SetTableName(table);
  std::string listed;
  for (const TIndexDef& index : t.IndexDefs())
    listed += index.Name + "(" + index.Fields + ")" + (index.Primary ? " primary" : "") +
              (index.Unique ? " unique" : "") + "\n";
  EXPECT_EQ(listed, "PRIMARY(id) primary unique\nnome_ativo(nome;ativo) unique\npor_ts(ts)\n");
}

// Blob compression is not supported: a dataset asked for it refuses to open instead of sending the
// values uncompressed.
TEST_P(DataSetAndConnection, CompressBlobModeIsRefusedAtOpen) {
  auto q = Query("select * from " + table);
  q->Options.CompressBlobMode = cbClientServer;
  try {
    q->Open();
    FAIL() << "opened with CompressBlobMode";
  } catch (const EDbError& e) {
    EXPECT_NE(std::string(e.what()).find("CompressBlobMode is not supported"), std::string::npos);
  }
  EXPECT_FALSE(q->Active());
}

// Execute asks the server's reply whether the statement has rows: a statement of any kind that
// returns rows opens the dataset on them, one that returns none keeps its affected-row count.
// While it runs, the dataset says whether its statement returns no rows (a lost connection is
// judged by it): before the first reply by the statement's first word, then by the reply.
TEST_P(DataSetAndConnection, ExecuteOpensWhenTheReplyHasRows) {
  const std::string procedure = table + "_p";
  observer.Exec("CREATE PROCEDURE " + procedure + "() SELECT nome FROM " + table + " ORDER BY id");
  const struct {
    std::string sql;
    bool opens;
    int rows;  // records when open, affected rows otherwise
    bool guessed_rows;
  } cases[] = {
      {"select nome from " + table, true, 3, true},
      {"call " + procedure + "()", true, 3, true},
      {"insert into " + table + " (nome) values ('novo') returning nome", true, 1, false},
      {"update " + table + " set ativo = 'S' where id > 1", false, 2, false},
      {"delete from " + table + " where id = 3", false, 1, false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.sql);
    auto q = Query(item.sql);
    std::vector<bool> no_rows_while_running;
    q->OnStatement = [&](const std::string&) {
      no_rows_while_running.push_back(q->ClientReturnsNoRows());
    };
    for (int run = 0; run < 2; ++run) {
      q->Execute();
      EXPECT_EQ(q->Active(), item.opens);
      EXPECT_EQ(item.opens ? q->RecordCount() : q->RowsAffected(), item.rows);
      if (item.opens) {
        EXPECT_FALSE(q->FieldByName("nome").AsString().empty());
      }
      ResetRows();
    }
    EXPECT_EQ(no_rows_while_running, (std::vector<bool>{!item.guessed_rows, !item.opens}));
    EXPECT_FALSE(q->ClientReturnsNoRows());  // only while it runs
  }
  observer.Exec("DROP PROCEDURE " + procedure);
}

// A closed dataset describes its columns without reading a row.
TEST_P(DataSetAndConnection, FieldDefsOfAClosedDataset) {
  auto q = Query("select id, nome from " + table + " order by id");
  std::vector<std::string> sent;
  q->OnStatement = [&](const std::string& text) { sent.push_back(text); };
  q->UpdateFieldDefs();
  EXPECT_FALSE(q->Active());
  ASSERT_EQ(q->FieldDefs().Count(), 2);
  EXPECT_EQ(q->FieldDefs().Items[1].Name, "nome");
  EXPECT_EQ(q->FieldDefs().Items[1].DataType, TFieldType::ftString);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("LIMIT 0"), std::string::npos) << sent[0];
  q->Open();
  EXPECT_EQ(q->RecordCount(), 3);
}

// UniDirectional with FetchAll off keeps only the rows from the current one on: walking forward
// reads every row, the buffer never holds more than a block and the current row.
TEST_P(DataSetAndConnection, UniDirectionalLetsGoOfPassedRows) {
  observer.Exec("INSERT INTO " + table + " (nome) SELECT CONCAT('n', seq) FROM seq_1_to_20");
  for (const bool unidirectional : {false, true}) {
    SCOPED_TRACE(unidirectional);
    auto q = Query("select nome from " + table + " order by id");
    q->SetFetchAll(false);
    q->SetFetchRows(4);
    q->UniDirectional = unidirectional;
    q->Open();
    int walked = 0, most_held = 0;
    for (; !q->Eof(); q->Next()) {
      ++walked;
      most_held = std::max(most_held, q->RecordSet()->RecordCount());
    }
    EXPECT_EQ(walked, 23);
    EXPECT_EQ(q->FieldByName("nome").AsString(), "n20");
    EXPECT_EQ(most_held <= 5, unidirectional) << most_held;
  }
}

// Session setting 5: auto-commit on (the server's default) unless the session is told otherwise,
// also while connected.
TEST_P(DataSetAndConnection, AutoCommitSettingReachesTheServer) {
  connection->Open();
  TMySQLConnection& session = *connection->Session();
  EXPECT_EQ(test::Scalar(session, "SELECT @@autocommit"), "1");
  for (const bool on : {false, true}) {
    session.SetProp(prAutoCommit, on);
    TVariant value;
    ASSERT_TRUE(session.GetProp(prAutoCommit, value));
    EXPECT_EQ(value.AsBoolean(), on);
    EXPECT_EQ(test::Scalar(session, "SELECT @@autocommit"), on ? "1" : "0");
  }
  session.SetProp(prAutoCommit, false);
  session.Disconnect();
  session.Connect();
  EXPECT_EQ(test::Scalar(session, "SELECT @@autocommit"), "0");
}

// Session setting 28: with convert end-of-line on, memo text arrives with CR LF lines.
TEST_P(DataSetAndConnection, ConvertEolSettingReachesTheMemoValues) {
  observer.Exec("ALTER TABLE " + table + " ADD obs TEXT");
  observer.Exec("UPDATE " + table + " SET obs = 'um\\ndois'");
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    connection->Open();
    connection->Session()->SetProp(prConvertEOL, on);
    auto q = Query("select obs from " + table + " where id = 1");
    q->Open();
    EXPECT_EQ(q->FieldByName("obs").AsString(), on ? "um\r\ndois" : "um\ndois");
  }
}

}  // namespace
}  // namespace zel
