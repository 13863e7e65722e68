// Datasets and what their connection does around them, against the test server in both protocol
// modes: DisconnectedMode (the connection closes after every operation, the dataset keeps its
// rows), LocalFailover re-running the statement that lost its session, and conditions added after
// a statement that ends in a comment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_support.h"
#include "dataaccess/my_query.h"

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

// With DisconnectedMode every operation connects for its statement and the connection closes
// again when it ends; the dataset stays open with its rows (those a partial fetch had not read yet
// included), gets the server's id for an appended row, and edits, deletes and refreshes as usual.
TEST_P(DataSetAndConnection, DisconnectedModeKeepsTheRowsAcrossEveryStatement) {
  connection->Options().SetDisconnectedMode(true);
  for (const bool fetch_all : {true, false}) {
    SCOPED_TRACE(fetch_all ? "FetchAll" : "FetchRows 1");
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

}  // namespace
}  // namespace zel
