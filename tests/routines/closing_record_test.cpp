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
#include "platform/ascii_case.h"
#include "routines/clock.h"
#include "routines/closing_record.h"
#include "routines/copy_journal.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "store_databases.h"
#include "support/file_text.h"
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

  // A journal entry of a copy into estoque on the test store, as a copy opens it; its id.
  std::int64_t JournalEntry(const std::string& state, std::int64_t controle_before,
                            std::int64_t planned_rows = 2) {
    store_.Exec(StoreDb::Store, CopyJournalCreateStatement());
    store_.Exec(StoreDb::Store,
                "INSERT INTO zel_transferencias (tabela, data, filial, modo, maquina, operador, "
                "sessao, controle_antes, incremento, deslocamento, previstas, estado, inicio) "
                "VALUES ('" +
                    AsciiLowerCase(store_.Name(StoreDb::Store)) +
                    ".estoque', CURDATE(), 0, "
                    "'manual', 'CAIXA2', 'ana', 0, " +
                    std::to_string(controle_before) + ", 1, 1, " + std::to_string(planned_rows) +
                    ", '" + state + "', NOW())");
    return std::stoll(store_.Rows(StoreDb::Store, "SELECT MAX(id) FROM zel_transferencias").at(0));
  }

  test::StoreDatabases store_;
  std::string dir_, ini_, failure_;
};

TEST_F(ClosingRecordTest, ASecondConfirmedClosingTheSameDayAddsItsOwnCopy) {
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_FALSE(fs::exists(RecordPath()));
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(CopiesPerProduct(), (std::vector<std::string>{"1|2", "2|2"}));
}

TEST_F(ClosingRecordTest, TheFailedCopysRowsGoAndOnlyThoseItsJournalEntryBounds) {
  // Today's completed closing (Controle 1 and 2), then a failed copy that started after Controle 2
  // (10 and 11, today, branch 0), a row of another branch (12), and a later copy of another
  // machine whose journal entry began after Controle 12 (13 and 14): only 10 and 11 go.
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  const std::string today = IsoDateText(SystemClock().Today());
  // (It was to copy three products: with two rows it did not complete.)
  ClosingRecord record = FailedCopy("estoque");
  record.JournalId = JournalEntry("copiando", 2, 3);
  record.LastControle = 2;
  store_.Exec(StoreDb::Store,
              "INSERT INTO estoque (Controle, Codigoproduto, Data, codigofilial) VALUES "
              "(10, 1, '" +
                  today + "', 0), (11, 2, '" + today + "', 0), (12, 2, '" + today + "', 7)");
  JournalEntry("concluida", 12);
  store_.Exec(StoreDb::Store,
              "INSERT INTO estoque (Controle, Codigoproduto, Data, codigofilial) VALUES "
              "(13, 1, '" +
                  today + "', 0), (14, 2, '" + today + "', 0)");
  WriteClosingRecord(RecordPath(), record);

  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_FALSE(fs::exists(RecordPath()));
  EXPECT_EQ(CopiesPerProduct(), (std::vector<std::string>{"1|3", "2|4"}));
  EXPECT_EQ(
      store_.Rows(StoreDb::Store, "SELECT Controle FROM estoque WHERE Controle BETWEEN 10 AND 14"),
      (std::vector<std::string>{"12", "13", "14"}));
  EXPECT_EQ(
      store_.Rows(StoreDb::Store, "SELECT estado, linhas FROM zel_transferencias WHERE id = " +
                                      std::to_string(record.JournalId)),
      std::vector<std::string>{"desfeita|2"});
}

TEST_F(ClosingRecordTest, ARecordOfACompletedCopyDeletesNothing) {
  // A power cut brought back the record of a copy whose journal entry says it completed: the
  // attempt that seemed to fail had done today's copy, so the retry deletes nothing and copies
  // nothing more.
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  ClosingRecord record = FailedCopy("estoque");
  record.JournalId = std::stoll(store_
                                    .Rows(StoreDb::Store,
                                          "SELECT MAX(id) FROM zel_transferencias WHERE estado = "
                                          "'concluida'")
                                    .at(0));
  WriteClosingRecord(RecordPath(), record);
  ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
  EXPECT_FALSE(fs::exists(RecordPath()));
  EXPECT_EQ(CopiesPerProduct(), (std::vector<std::string>{"1|1", "2|1"}));
}

TEST_F(ClosingRecordTest, RowsWhoseOwnerCannotBeProvenStayAndTheOperatorIsTold) {
  // A failed copy after Controle 2 that left rows 3 and 4; one case has no journal entry at all
  // (a record of an earlier version), one a row in its range that the copying session, numbering
  // in steps of 2 from 1, could not have written, one more rows than the copy had products.
  const std::string today = IsoDateText(SystemClock().Today());
  store_.Exec(StoreDb::Store,
              "INSERT INTO estoque (Controle, Codigoproduto, Data, codigofilial) VALUES "
              "(1, 1, '" +
                  today + "', 0), (2, 2, '" + today + "', 0), (3, 1, '" + today +
                  "', 0), (4, 2, '" + today + "', 0)");
  struct Case {
    const char* Name;
    const char* Journal;  // the entry's changes; nullptr: no entry
    const char* MessagePart;
  };
  for (const Case& c :
       {Case{"no journal entry", nullptr, "não indica a transferência"},
        Case{"foreign row", "incremento = 2", "não foram numeradas pela sessão"},
        Case{"more rows than products", "previstas = 1", "mais do que os 1 produto(s)"},
        // An entry written with its planned products (linhas set from the start) whose products
        // are gone: its range is not judged whole as an entry of the earlier form's would be.
        Case{"planned products lost", "linhas = 0",
             "o diário tem 0 dos 2 produto(s) previstos da transferência, gravados com ela"}}) {
    SCOPED_TRACE(c.Name);
    ClosingRecord record = FailedCopy("estoque");
    record.LastControle = 2;
    if (c.Journal) {
      record.JournalId = JournalEntry("copiando", 2);
      store_.Exec(StoreDb::Store, "UPDATE zel_transferencias SET " + std::string(c.Journal) +
                                      " WHERE id = " + std::to_string(record.JournalId));
    }
    WriteClosingRecord(RecordPath(), record);
    EXPECT_EQ(Close(), HandlerOutcome::Failed);
    EXPECT_NE(failure_.find(c.MessagePart), std::string::npos) << failure_;
    EXPECT_NE(failure_.find("de " + today + " (filial 0, tabela estoque)"), std::string::npos)
        << failure_;
    EXPECT_NE(failure_.find("Há 2 linha(s) dessa data e filial com Controle acima de 2"),
              std::string::npos)
        << failure_;
    EXPECT_EQ(store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
              std::vector<std::string>{"4"});
    EXPECT_TRUE(fs::exists(RecordPath()));
  }
}

// A product that the failed copy's range holds more often than the copy planned (a writer without
// the copy lock copied it too, here before the copy's own row) cannot be told apart: none of its
// rows is taken for the copy's, they stay and the operator is told. With the copy's last planned
// product proven, the copy is complete all the same.
TEST_F(ClosingRecordTest, RowsOfAProductFoundMoreOftenThanPlannedStay) {
  const std::string today = IsoDateText(SystemClock().Today());
  struct Case {
    const char* Name;
    std::vector<int> Products;  // of the range's rows, Controle 10, 11, ... (after Controle 2)
    const char* Journal;
    std::vector<std::string> Copies;  // "product|rows" of today afterwards
    const char* Note;
  };
  for (const Case& c : {Case{"the writer's row first, the copy stopped before product 2",
                             {1, 1},
                             "desfeita|0",
                             {"1|3", "2|1"},
                             "desfeita: 0 linha(s) removida(s) de estoque. 2 linha(s)"},
                        Case{"every planned product written",
                             {1, 1, 2},
                             "concluida|2",
                             {"1|2", "2|1"},
                             "foi dada como concluída e nada foi apagado. 2 linha(s)"}}) {
    SCOPED_TRACE(c.Name);
    store_.Exec(StoreDb::Store, "DROP TABLE IF EXISTS zel_transferencias, zel_transferencia_itens");
    store_.Exec(StoreDb::Store, "DELETE FROM estoque");
    fs::remove(dir_ + "/run.log");
    ClosingRecord record = FailedCopy("estoque");
    record.JournalId = JournalEntry("copiando", 2);
    record.LastControle = 2;
    // Written as a copy writes it: with its planned products, 1 then 2.
    store_.Exec(StoreDb::Store, PlannedProductsCreateStatement());
    store_.Exec(StoreDb::Store, "UPDATE zel_transferencias SET linhas = 0");
    store_.Exec(StoreDb::Store,
                "INSERT INTO zel_transferencia_itens (transferencia, parte, codigos) VALUES (" +
                    std::to_string(record.JournalId) + ", 0, '1 2')");
    std::string rows;
    for (std::size_t i = 0; i < c.Products.size(); ++i)
      rows += std::string(i == 0 ? "" : ", ") + "(" + std::to_string(10 + i) + ", " +
              std::to_string(c.Products[i]) + ", '" + today + "', 0, 'F')";
    store_.Exec(StoreDb::Store,
                "INSERT INTO estoque (Controle, Codigoproduto, Data, codigofilial, Fechada) "
                "VALUES " +
                    rows);
    WriteClosingRecord(RecordPath(), record);

    ASSERT_EQ(Close(), HandlerOutcome::Completed) << failure_;
    EXPECT_EQ(
        store_.Rows(StoreDb::Store, "SELECT estado, linhas FROM zel_transferencias WHERE id = " +
                                        std::to_string(record.JournalId)),
        std::vector<std::string>{c.Journal});
    // None of the range's rows went.
    EXPECT_EQ(
        store_.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque WHERE Controle BETWEEN 10 AND " +
                                        std::to_string(9 + c.Products.size())),
        std::vector<std::string>{std::to_string(c.Products.size())});
    EXPECT_EQ(CopiesPerProduct(), c.Copies);
    const std::string log = test::FileText(dir_ + "/run.log");
    EXPECT_NE(log.find(c.Note), std::string::npos) << log;
  }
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
  ClosingRecord record{31, "zel.estoque", "2026-12-13", 4,    9123,
                       77, 1765000000,    "loja.local", 3307, "Zel"};
  WriteClosingRecord(path, record);
  const auto back = ReadClosingRecord(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->JournalId, 31);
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
