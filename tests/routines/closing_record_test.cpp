// The record of a copy in progress: what the next closing does with it on a healthy server. A
// completed closing leaves none (a second confirmed closing the same day adds its own copy); a
// record whose cleanup fails, that cannot be read or that names another server stops the closing
// before it copies anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/ansi_text.h"
#include "routines/clock.h"
#include "routines/closing_record.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "store_databases.h"
#include "support/test_services.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::StoreDb;

class ClosingRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::FreshCaseDirectory("zel-closing-record");
    store_.Exec(StoreDb::Local, "INSERT INTO configuracao (Nome) VALUES ('Loja Centro')");
    store_.Exec(
        StoreDb::Local,
        "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
        "ativo) VALUES (1, 'Arroz', 10, 7, 3, 'S'), (2, 'Feijao', 8, 5, 4, 'S')");
    ini_ = store_.WriteIni(dir_, "ATIVO=T", "ENVIAEMAIL=N");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One start of the program and a confirmed closing; the closing's outcome.
  HandlerOutcome Close() {
    ScriptedUi ui;
    ui.DefaultAnswer = kIdYes;
    StoreProgramOptions options;
    options.IniPath = ini_;
    options.SiblingDirectory = dir_ + "/bin/";
    options.RunLogPath = dir_ + "/run.log";
    StoreProgram program(ui, options);
    EXPECT_EQ(program.CreateDataModule(), HandlerOutcome::Completed) << program.LastFailure();
    EXPECT_EQ(program.WindowCreated(), HandlerOutcome::Completed) << program.LastFailure();
    const HandlerOutcome outcome = program.TransferenciaClicked();
    failure_ = AnsiToUtf8(program.LastFailure());
    return outcome;
  }

  std::vector<std::string> CopiesPerProduct() {
    return store_.Rows(StoreDb::Store,
                       "SELECT Codigoproduto, COUNT(*) FROM estoque WHERE Data = '" +
                           IsoDateText(SystemClock().Today()) + "' GROUP BY Codigoproduto");
  }

  // A record of a failed copy into `table` on the test store.
  ClosingRecord FailedCopy(const std::string& table) const {
    const auto& db = test::MySqlServer();
    ClosingRecord record;
    record.Table = table;
    record.Date = IsoDateText(SystemClock().Today());
    record.Server = db.Host;
    record.Port = db.Port;
    record.Database = store_.Name(StoreDb::Store);
    return record;
  }

  std::string RecordPath() const { return ClosingRecordPath(dir_); }

  test::StoreDatabases store_;
  std::string dir_, ini_, failure_;
};

TEST_F(ClosingRecordTest, ASecondConfirmedClosingTheSameDayAddsItsOwnCopy) {
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_FALSE(fs::exists(RecordPath()));
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(CopiesPerProduct(), (std::vector<std::string>{"1|2", "2|2"}));
}

TEST_F(ClosingRecordTest, TheFailedCopysRowsGoAndOnlyThoseAboveTheRecordedControle) {
  // Yesterday's closing, today's completed closing, then the rows of a failed one (Controle above
  // the recorded 2, today, branch 0) and a row of another branch.
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  const std::string today = IsoDateText(SystemClock().Today());
  store_.Exec(StoreDb::Store,
              "INSERT INTO estoque (Controle, Codigoproduto, Data, codigofilial) VALUES "
              "(10, 1, '" +
                  today + "', 0), (11, 2, '" + today + "', 0), (12, 2, '" + today + "', 7)");
  ClosingRecord record = FailedCopy("estoque");
  record.LastControle = 2;
  WriteClosingRecord(RecordPath(), record);

  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_FALSE(fs::exists(RecordPath()));
  EXPECT_EQ(CopiesPerProduct(), (std::vector<std::string>{"1|2", "2|3"}));
  EXPECT_EQ(
      store_.Rows(StoreDb::Store, "SELECT Controle FROM estoque WHERE Controle BETWEEN 10 AND 12"),
      std::vector<std::string>{"12"});
}

TEST_F(ClosingRecordTest, ACleanupThatFailsStopsTheClosingBeforeItCopies) {
  WriteClosingRecord(RecordPath(), FailedCopy("estoque_sumida"));
  EXPECT_EQ(Close(), HandlerOutcome::Failed);
  EXPECT_NE(failure_.find("estoque_sumida"), std::string::npos) << failure_;
  EXPECT_TRUE(CopiesPerProduct().empty());
  EXPECT_TRUE(fs::exists(RecordPath()));
}

TEST_F(ClosingRecordTest, AnUnreadableOrForeignRecordStopsTheClosing) {
  struct Case {
    const char* Name;
    std::string Text;         // the record file's contents; empty: FailedCopy on another port
    const char* MessagePart;  // in the error shown
  };
  const std::vector<Case> cases = {
      {"missing key", "tabela=estoque\ndata=2026-12-13\n", "não tem a linha filial"},
      {"bad number", "tabela=estoque\ndata=2026-12-13\nfilial=x\n", "filial inválido (x)"},
      {"bad date", "tabela=estoque\ndata=13/12/2026\n", "tabela ou data inválida"},
      {"statement as table",
       "tabela=estoque where 1=0; DELETE FROM produto; -- \ndata=2026-12-13\n",
       "tabela ou data inválida"},
      {"another server", "", "não no servidor da loja configurado agora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Text.empty()) {
      ClosingRecord foreign = FailedCopy("estoque");
      foreign.Port = test::MySqlServer().Port == 3306 ? 3307 : 3306;
      WriteClosingRecord(RecordPath(), foreign);
    } else {
      std::ofstream(RecordPath(), std::ios::binary | std::ios::trunc) << c.Text;
    }
    EXPECT_EQ(Close(), HandlerOutcome::Failed);
    EXPECT_NE(failure_.find(c.MessagePart), std::string::npos) << failure_;
    EXPECT_TRUE(CopiesPerProduct().empty());
    EXPECT_TRUE(fs::exists(RecordPath()));
  }
}

TEST(ClosingRecordFile, WrittenRecordReadsBackAndNoRecordIsNothing) {
  const std::string dir =
      (fs::temp_directory_path() / ("zel-record-" + std::to_string(::getpid()))).string();
  // A folder that does not exist yet (the user's state directory on a first run).
  const std::string path = ClosingRecordPath(dir + "/state/zel");
  EXPECT_FALSE(ReadClosingRecord(path).has_value());
  ClosingRecord record{"zel.estoque", "2026-12-13", 4,    9123, 77,
                       1765000000,    "loja.local", 3307, "Zel"};
  WriteClosingRecord(path, record);
  const auto back = ReadClosingRecord(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Table, record.Table);
  EXPECT_EQ(back->Date, record.Date);
  EXPECT_EQ(back->Branch, 4);
  EXPECT_EQ(back->LastControle, 9123);
  EXPECT_EQ(back->Session, 77);
  EXPECT_EQ(back->ServerStarted, 1765000000);
  EXPECT_EQ(back->Server, "loja.local");
  EXPECT_EQ(back->Port, 3307);
  EXPECT_EQ(back->Database, "Zel");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // A value that would split the record is refused.
  record.Table = "estoque\nsessao=1";
  EXPECT_THROW(WriteClosingRecord(path, record), Exception);
  RemoveClosingRecord(path);
  EXPECT_FALSE(fs::exists(path));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zel
