// End to end: the program's start-up and stock closing against the test MariaDB server (a
// throwaway copy of the store's databases per test) and the test SMTP server, through the scripted
// user-interface operations and a fixed clock. The database contents are compared with the rows
// the routines must write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "../mail/smtp_spool.h"
#include "config/admin_settings.h"
#include "data/data_module.h"
#include "mail/codecs.h"
#include "platform/ansi_text.h"
#include "platform/machine_id.h"
#include "platform/system_names.h"
#include "routines/clock.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "store_databases.h"
#include "support/file_text.h"
#include "support/test_services.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::StoreDb;

// Adds an encoded date to an encoded time; an invalid part fails the current test through
// EXPECT_TRUE. The defaults give 09:05:00, so At(2026, 12, 8) is 8 December 2026 at 09:05.
TDateTime At(int y, int mo, int d, int h = 9, int mi = 5, int s = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

// The operator stamp the routines record with their rows; expectations compare against it.
std::string Stamp() { return OperatorStamp(); }

// Each test gets a fresh StoreDatabases member, so its four databases exist only for that test. It
// also gets its own case folder, created in SetUp.
class StoreRoutinesTest : public ::testing::Test {
 protected:
  // Per-handler results of one Run. A handler that Run does not call keeps the value Completed.
  struct Outcomes {
    HandlerOutcome DataModule = HandlerOutcome::Completed;
    HandlerOutcome Start = HandlerOutcome::Completed;
    HandlerOutcome Closing = HandlerOutcome::Completed;
  };

  // Seeds the store name, branch 4 and three shifts, the last of which crosses midnight (22:00 to
  // 05:59). It then writes a settings file with mail off; tests that need other keys rewrite it.
  void SetUp() override {
    dir_ = test::FreshCaseDirectory("zel-routines");
    store_.Exec(StoreDb::Local, "INSERT INTO configuracao (Nome) VALUES ('Loja Centro')");
    store_.Exec(StoreDb::Local,
                "INSERT INTO Filial (Codigofilial, Nomefilial) VALUES (4, 'Centro')");
    store_.Exec(
        StoreDb::Local,
        "INSERT INTO Turno (descricao, horaabertura, horafechamento) VALUES "
        "('Manha', '06:00', '12:00'), ('Tarde', '12:00', '18:00'), ('Noite', '22:00', '05:59')");
    WriteIni("", "ENVIAEMAIL=N");
  }
  // Removes the case folder, together with the settings file, the run log and the bin folder.
  void TearDown() override { fs::remove_all(dir_); }

  // Rewrites the settings file and keeps its path for the next Run.
  void WriteIni(const std::string& local_keys, const std::string& geral_keys) {
    ini_ = store_.WriteIni(dir_, local_keys, geral_keys);
  }

  // The program's start-up and, when `closing`, a press of "&Transferencia" with `answers` for the
  // message boxes. The store server's date follows the clock.
  Outcomes Run(TDateTime now, bool closing, std::deque<int> answers = {kIdYes}) {
    // A new ScriptedUi and FixedClock are made for each run, so the boxes and texts inspected
    // afterwards belong to this run only. They are members so the test can still read them after
    // Run returns.
    ui_ = std::make_unique<ScriptedUi>();
    ui_->Answers = std::move(answers);
    clock_ = std::make_unique<FixedClock>(now);
    StoreProgramOptions options;
    options.IniPath = ini_;
    options.SiblingDirectory = dir_ + "/bin/";
    options.TimeSource = clock_.get();
    options.RunLogPath = dir_ + "/run.log";
    StoreProgram program(*ui_, options);
    Outcomes outcomes;
    outcomes.DataModule = program.CreateDataModule();
    // The timestamp is set only when the data module opened its connections, because the statement
    // goes through the store connection. For At(2026, 12, 8) it sends SET timestamp =
    // UNIX_TIMESTAMP('2026-12-08 09:05:00'), so that session's current date matches the clock.
    if (outcomes.DataModule == HandlerOutcome::Completed) {
      const CivilDate d = DecodeDate(now);
      const ClockTime t = DecodeTime(now);
      char stamp[64];
      std::snprintf(stamp, sizeof stamp,
                    "SET timestamp = UNIX_TIMESTAMP('%04d-%02d-%02d %02d:%02d:%02d')", d.Year,
                    d.Month, d.Day, t.Hour, t.Minute, t.Second);
      program.DataModule().MyLoja.ExecSQL(stamp);
    }
    // The window-creation handler runs even after a failed data module, so tests can see the
    // bookkeeping's own error box. WindowClosing is always called.
    outcomes.Start = program.WindowCreated();
    if (closing) outcomes.Closing = program.TransferenciaClicked();
    program.WindowClosing();
    // Kept for the assertion messages that print failure_.
    failure_ = program.LastFailure();
    return outcomes;
  }

  std::vector<std::string> Rows(StoreDb db, const std::string& sql) { return store_.Rows(db, sql); }
  // Converts each box's text from the program's ANSI encoding to UTF-8 so expectations can use
  // UTF-8 literals.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_->Boxes) texts.push_back(AnsiToUtf8(box.Text));
    return texts;
  }
  std::string RunLogText() const { return test::FileText(dir_ + "/run.log"); }

  test::StoreDatabases store_;
  std::string dir_, ini_, failure_;
  std::unique_ptr<ScriptedUi> ui_;
  std::unique_ptr<FixedClock> clock_;
};

// ---- Start-up bookkeeping ----

TEST_F(StoreRoutinesTest, FirstStartOfTheDayLogsOnceAndASecondStartOnlyPreparesTheWindow) {
  // Tuesday 8 December 2026, 09:05.
  ASSERT_EQ(Run(At(2026, 12, 8), false).Start, HandlerOutcome::Completed) << failure_;
  // Only the first 20 characters of the stamp are compared with the usuarios column.
  const std::string stamp20 = Stamp().substr(0, 20);
  EXPECT_EQ(
      Rows(StoreDb::Store, "SELECT data, hora, diasemana, situacao, usuarios, imei FROM Trabalhos"),
      std::vector<std::string>{"2026-12-08|09:05:00|" + Ansi("Terça-feira") + "|S|" + stamp20 +
                               "|" + ComputeMachineId()});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT data, hora FROM NumeroCaixaLoja"),
            std::vector<std::string>{"2026-12-08|09:05:00"});
  EXPECT_EQ(ui_->Text(Widget::lbl1), "08/12/2026");
  EXPECT_EQ(ui_->Text(Widget::lbl3), "09:05:00");
  EXPECT_EQ(ui_->Text(Widget::WindowCaption),
            Ansi("LOJA Loja Centro - ZEL SISTEMAS - LOJA VERSÃO 03-06-2024 / 19:30"));
  EXPECT_FALSE(ui_->Visible(Widget::Sair));
  EXPECT_FALSE(ui_->Visible(Widget::lbl5));
  EXPECT_TRUE(ui_->Visible(Widget::Transferencia));
  // No message box appears on a normal first start.
  EXPECT_TRUE(ui_->Boxes.empty());

  // A second start at 15:00 on the same day adds no row to either table and leaves the caption as
  // it was.
  ASSERT_EQ(Run(At(2026, 12, 8, 15, 0), false).Start, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM Trabalhos"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM NumeroCaixaLoja"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(ui_->Text(Widget::WindowCaption),
            Ansi("LOJA Loja Centro - ZEL SISTEMAS - LOJA VERSÃO 03-06-2024 / 19:30"));
  EXPECT_NE(RunLogText().find("day already logged"), std::string::npos);
}

TEST_F(StoreRoutinesTest, AWorkLogRowDatedAfterTodayMakesEveryStartTheFirst) {
  // This row is left in place, so both runs on 2026-12-08 count as first starts, and each adds a
  // work-log row and a counter row.
  store_.Exec(StoreDb::Store, "INSERT INTO Trabalhos (data, hora) VALUES ('2027-01-01', '08:00')");
  Run(At(2026, 12, 8), false);
  Run(At(2026, 12, 8, 10, 0), false);
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM Trabalhos WHERE data = '2026-12-08'"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM NumeroCaixaLoja"),
            std::vector<std::string>{"2"});
}

TEST_F(StoreRoutinesTest, TransferenciaOtherThanSDoesNothing) {
  // A lowercase s is not accepted: start-up completes without setting any text or logging the day.
  WriteIni("TRANSFERENCIA=s", "ENVIAEMAIL=N");
  EXPECT_EQ(Run(At(2026, 12, 8), false).Start, HandlerOutcome::Completed);
  EXPECT_TRUE(ui_->Texts.empty());
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM Trabalhos"), std::vector<std::string>{"0"});
}

// Purges delete what is older than 2, 180 and 40 days, on the first of a month and in January.
TEST_F(StoreRoutinesTest, PurgesCutAtTheServersDateArithmetic) {
  // Each case gives the day of the run and, for each of the three tables, the newest date that
  // stays and the next older one that goes. From 2026-03-01, two days back crosses February's 28
  // days to 2026-02-27.
  struct Case {
    TDateTime now;
    const char* keep_counter;  // 2 days before
    const char* drop_counter;  // 3 days before
    const char* keep_log;      // 180 days before
    const char* drop_log;      // 181 days before
    const char* keep_history;  // 40 days before
    const char* drop_history;  // 41 days before
  } cases[] = {
      {At(2026, 3, 1), "2026-02-27", "2026-02-26", "2025-09-02", "2025-09-01", "2026-01-20",
       "2026-01-19"},
      {At(2026, 1, 12), "2026-01-10", "2026-01-09", "2025-07-16", "2025-07-15", "2025-12-03",
       "2025-12-02"},
  };
  for (const Case& c : cases) {
    // The tables are emptied for each case because both cases share the databases. Emptying
    // Trabalhos also makes each run the first of its day.
    for (const char* table : {"NumeroCaixaLoja", "Trabalhos", "estoque"})
      store_.Exec(StoreDb::Store, std::string("DELETE FROM ") + table);
    store_.Exec(StoreDb::Store, std::string("INSERT INTO NumeroCaixaLoja (data) VALUES ('") +
                                    c.keep_counter + "'), ('" + c.drop_counter + "')");
    store_.Exec(StoreDb::Store, std::string("INSERT INTO Trabalhos (data) VALUES ('") + c.drop_log +
                                    "'), ('" + c.keep_log + "')");
    store_.Exec(StoreDb::Store, std::string("INSERT INTO estoque (Data) VALUES ('") +
                                    c.keep_history + "'), ('" + c.drop_history + "')");
    // The closing is refused, so the stock-history table holds only the rows inserted here.
    const Outcomes outcomes = Run(c.now, true, {kIdNo});
    ASSERT_EQ(outcomes.Start, HandlerOutcome::Completed) << failure_;
    ASSERT_EQ(outcomes.Closing, HandlerOutcome::Completed) << failure_;
    // The run's own work-log row carries the server's date, which SET timestamp tied to the clock.
    // That date is read back and expected next to the kept rows, as is the run's own counter row.
    const std::string today =
        Rows(StoreDb::Store, "SELECT CAST(MAX(data) AS CHAR) FROM Trabalhos")[0];
    EXPECT_EQ(Rows(StoreDb::Store, "SELECT data FROM NumeroCaixaLoja ORDER BY data"),
              (std::vector<std::string>{c.keep_counter, today}));
    EXPECT_EQ(Rows(StoreDb::Store, "SELECT data FROM Trabalhos ORDER BY data"),
              (std::vector<std::string>{c.keep_log, today}));
    EXPECT_EQ(Rows(StoreDb::Store, "SELECT Data FROM estoque"),
              std::vector<std::string>{c.keep_history});
  }
}

TEST_F(StoreRoutinesTest, ShiftOverMidnightNeverMatchesSoTheRegisterCheckUsesShiftZero) {
  // 23:30 lies in "Noite" (22:00-05:59), which the text comparison never matches; an open
  // register of shift 0 from an earlier day is then found.
  store_.Exec(
      StoreDb::Local,
      "INSERT INTO abrefechacaixa (NumCaixa, DataAbertura, turno) VALUES ('1', '2026-12-07', 0)");
  // Start-up stops without an error outcome after showing its two boxes. Each box's flags are
  // compared as plain numbers.
  EXPECT_EQ(Run(At(2026, 12, 8, 23, 30), false).Start, HandlerOutcome::SilentAbort);
  ASSERT_EQ(BoxTexts(),
            (std::vector<std::string>{"O Caixa não foi Fechado  !!!",
                                      "Manutenção e Relatorios do Caixa não instalado"}));
  EXPECT_EQ(AnsiToUtf8(ui_->Boxes[0].Caption), "Zel Sistemas, Atenção !!!");
  EXPECT_EQ(ui_->Boxes[0].Flags, 48);
  EXPECT_EQ(ui_->Boxes[1].Caption, "ERRO");
  EXPECT_EQ(ui_->Boxes[1].Flags, 16);
}

TEST_F(StoreRoutinesTest, OpenRegisterRunsTheSiblingProgramAndGoesOn) {
  // 09:05 is in "Manha" (controle 1); a register of that shift opened yesterday is still open,
  // one opened today and one already closed do not count.
  store_.Exec(StoreDb::Local,
              "INSERT INTO abrefechacaixa (NumCaixa, DataAbertura, turno, DataFechamento) VALUES "
              "('1', '2026-12-07', 1, NULL), ('2', '2026-12-08', 2, NULL), ('3', '2026-12-01', 1, "
              "'2026-12-01')");
  // A shell script written under the sibling program's name records its first argument, without a
  // newline, in bin/argument beside it. chmod makes the script executable.
  const std::string program = dir_ + "/bin/Plinoras.exe";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\n";
  }
  ::chmod(program.c_str(), 0755);
  WriteIni("LANCAPAGARFIXA=S", "ENVIAEMAIL=N");
  EXPECT_EQ(Run(At(2026, 12, 8), false).Start, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"O Caixa não foi Fechado  !!!"});
  // The argument is compared verbatim, including its trailing blank.
  EXPECT_EQ(test::FileText(dir_ + "/bin/argument"), "QAIysfrqrgo ");
  // The routine went on to the fixed payables: the month's marker exists.
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT data FROM lancapagarfixa"),
            std::vector<std::string>{"2026-12-01"});
}

// ---- Monthly fixed payables ----

class FixedPayablesTest : public StoreRoutinesTest {
 protected:
  // Every payables test turns fixed payables on.
  void SetUp() override {
    StoreRoutinesTest::SetUp();
    WriteIni("LANCAPAGARFIXA=S", "ENVIAEMAIL=N");
  }
  // valor and diavenc are spliced into the SQL as given, so a caller passes a quoted day such as
  // '10', or NULL. The management code 12, 'Aluguel', is the same for every supplier.
  void AddSupplier(int code, const char* name, const char* valor, const char* diavenc) {
    store_.Exec(
        StoreDb::Local,
        "INSERT INTO Fornecedor (CodigoFornecedor, Nome, CodigoGerencial, Gerencial, valor, "
        "diavenc) VALUES (" +
            std::to_string(code) + ", '" + name + "', 12, 'Aluguel', " + valor + ", " + diavenc +
            ")");
  }
};

// A zero value or a null due day leaves a supplier out, while a negative value is kept. Rows
// follow supplier code, 3 before 7, even though 7 was inserted first.
TEST_F(FixedPayablesTest, QualifyingSuppliersInCodeOrderWithEveryColumn) {
  AddSupplier(7, "Aluguel Ltda", "1500.5", "'10'");
  AddSupplier(3, "Zelador", "-50", "'5'");
  AddSupplier(9, "Sem valor", "0", "'5'");
  AddSupplier(11, "Sem dia", "80", "NULL");
  // Thursday 4 June 2026.
  ASSERT_EQ(Run(At(2026, 6, 4), false).Start, HandlerOutcome::Completed) << failure_;
  // The payables month is shown as its first day.
  EXPECT_EQ(ui_->Text(Widget::DateEdit2), "01/06/2026");
  const auto rows =
      Rows(StoreDb::Local,
           "SELECT Controle, Nota, Codigofilial, filial, nomefilial, CodigoFornecedor, "
           "Nome, nomefornecedor, codigogerencial, gerencial, gerenial, codigotipo, "
           "tipo, parcelas, condicao, Obs, pago, Dataemissao, Valor, Datavenc, "
           "horalanc FROM Pagar ORDER BY Controle");
  // Columns shared by both rows. The horalanc at the end is an empty string, since a null would
  // read NULL.
  const std::string fixed =
      Ansi("|12|Aluguel|Aluguel|2|FIXA|1|1ª PARCELA|LANÇAMENTO AUTOMATICO|N|2026-06-01|");
  ASSERT_EQ(rows.size(), 2u);
  // Controle counts from 1, and Nota is that number over 1. Datavenc is the month plus diavenc, so
  // 2026-06 and 5 give 2026-06-05.
  EXPECT_EQ(rows[0], "1|1/1|4|Centro|Centro|3|Zelador|Zelador" + fixed + "-50|2026-06-05|");
  EXPECT_EQ(rows[1],
            "2|2/1|4|Centro|Centro|7|Aluguel Ltda|Aluguel Ltda" + fixed + "1500.5|2026-06-10|");
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT data, usuario FROM lancapagarfixa"),
            std::vector<std::string>{"2026-06-01|" + Stamp()});

  // Later starts of the month write nothing more.
  store_.Exec(StoreDb::Store, "DELETE FROM Trabalhos");
  ASSERT_EQ(Run(At(2026, 6, 5), false).Start, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Local, "SELECT COUNT(*) FROM Pagar"), std::vector<std::string>{"2"});
}

// June has 30 days, so due day 31 fails the whole month. Supplier 3, though valid, is not written
// either, and no marker is stored.
TEST_F(FixedPayablesTest, ADueDayTheMonthLacksWritesNothingUntilCorrected) {
  AddSupplier(3, "Zelador", "50", "'5'");
  AddSupplier(8, "Aluguel Ltda", "900", "'31'");
  EXPECT_EQ(Run(At(2026, 6, 4), false).Start, HandlerOutcome::Failed);
  ASSERT_EQ(ui_->Boxes.size(), 1u);
  EXPECT_NE(AnsiToUtf8(ui_->Boxes[0].Text).find("8 - Aluguel Ltda"), std::string::npos)
      << AnsiToUtf8(ui_->Boxes[0].Text);
  EXPECT_EQ(ui_->Boxes[0].Flags, kMbOkError);
  EXPECT_EQ(Rows(StoreDb::Local, "SELECT COUNT(*) FROM Pagar"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM lancapagarfixa"),
            std::vector<std::string>{"0"});
  EXPECT_NE(RunLogText().find("start-up (bookkeeping): error"), std::string::npos);

  // Next day, supplier corrected: the month is generated once.
  store_.Exec(StoreDb::Local, "UPDATE Fornecedor SET diavenc = '30' WHERE CodigoFornecedor = 8");
  // The 5 June run is the first of its day, and since no marker was stored, both suppliers are
  // written once.
  ASSERT_EQ(Run(At(2026, 6, 5), false).Start, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Local, "SELECT CodigoFornecedor, Datavenc FROM Pagar ORDER BY Controle"),
            (std::vector<std::string>{"3|2026-06-05", "8|2026-06-30"}));
}

// ---- Stock closing ----

class StockClosingTest : public StoreRoutinesTest {
 protected:
  // Six products cover the selection's edge cases: a null quantity, an inactive product, code 0,
  // an empty description and a 120-character description.
  void SetUp() override {
    StoreRoutinesTest::SetUp();
    store_.Exec(
        StoreDb::Local,
        "INSERT INTO produto (codigoproduto, descricao, precovenda, precocusto, quantidade, "
        "ativo) VALUES (20, 'Cafe', 12.5, 8.25, 30, 'S'), (10, 'Acucar', 4.99, 3, NULL, "
        "'S'), (30, 'Inativo', 1, 1, 5, 'N'), (0, 'Codigo zero', 1, 1, 1, 'S'), (40, '', "
        "1, 1, 1, 'S'), (50, '" +
            std::string(120, 'D') + "', 2, 1, 7, 'S')");
  }
};

// With ATIVO=A, the copy keeps active products with a nonzero code and a nonempty description: 10,
// 20 and 50. The null quantity becomes 0, prices and costs have two decimals, and the long
// description is cut to 100 characters.
TEST_F(StockClosingTest, ActiveSelectionCopiesEveryColumnInCodeOrder) {
  WriteIni("ATIVO=A", "ENVIAEMAIL=N");
  const Outcomes outcomes = Run(At(2026, 12, 8, 18, 30), true);
  ASSERT_EQ(outcomes.Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store,
                 "SELECT Codigoproduto, descricao, Quantidade, preco, custo, Data, Fechada, "
                 "codigofilial, Hora FROM estoque ORDER BY Controle"),
            (std::vector<std::string>{
                "10|Acucar|0|4.99|3.00|2026-12-08|F|4|18:30:00",
                "20|Cafe|30|12.50|8.25|2026-12-08|F|4|18:30:00",
                "50|" + std::string(100, 'D') + "|7|2.00|1.00|2026-12-08|F|4|18:30:00"}));
  // The progress bar ends at the row count, and pending events are processed at least once for
  // each of the three rows.
  EXPECT_EQ(ui_->Text(Widget::label2), "Numero de Registro Filtrados : 3");
  EXPECT_EQ(ui_->ProgressMaximum, 3);
  EXPECT_EQ(ui_->ProgressPositionValue, 3);
  EXPECT_GE(ui_->PendingEventCalls, 3);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{" Confirma o Dovazodudo ra Vazazud Neste Momento!!!",
                                      "O Formulario jà pode ser Fechado"}));
  EXPECT_EQ(ui_->Boxes[0].Flags, 8484);
  EXPECT_EQ(AnsiToUtf8(ui_->Boxes[1].Caption), "Atenção");
  EXPECT_EQ(ui_->Boxes[1].Flags, 64);
  // The clock does not move, so the end time equals the start time and the elapsed time is zero.
  EXPECT_EQ(ui_->Text(Widget::lbl5), "18:30:00");
  EXPECT_EQ(ui_->Text(Widget::lbl7), "00:00:00");
  // After a closing, the exit button is shown and the transfer button is hidden.
  EXPECT_TRUE(ui_->Visible(Widget::Sair));
  EXPECT_FALSE(ui_->Visible(Widget::Transferencia));
  EXPECT_NE(RunLogText().find("rows: estoque=3"), std::string::npos) << RunLogText();
}

// A stock-history table setting that would add statements is refused before any is sent: no
// product of either server is lost and no row is copied.
TEST_F(StockClosingTest, ATableSettingThatAddsAStatementIsRefusedBeforeAnyIsSent) {
  // The store server's own product table, the one such a setting would empty.
  store_.Exec(StoreDb::Store, "CREATE TABLE produto (codigoproduto INT, descricao VARCHAR(40))");
  store_.Exec(StoreDb::Store, "INSERT INTO produto VALUES (7, 'Sal')");
  std::string ini = test::FileText(ini_);
  const std::string key = "TABELAESTOQUE=estoque";
  const std::string value = "estoque where 1=0; DELETE FROM produto; -- ";
  // Replaces the table name in the [LOJA] section of the written file with a value that ends the
  // statement and adds another one.
  ini.replace(ini.find(key), key.size(), "TABELAESTOQUE=" + value);
  {
    std::ofstream out(ini_, std::ios::binary);
    out << ini;
  }
  const Outcomes outcomes = Run(At(2026, 12, 8, 18, 30), true);
  // The refusal happens during start-up, before the closing handler runs.
  EXPECT_EQ(outcomes.Start, HandlerOutcome::Failed);
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM produto"), std::vector<std::string>{"1"});
  // The local server still holds all six seeded products.
  EXPECT_EQ(Rows(StoreDb::Local, "SELECT COUNT(*) FROM produto"), std::vector<std::string>{"6"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"0"});
  ASSERT_FALSE(ui_->Boxes.empty());
  const std::string& shown = ui_->Boxes[0].Text;
  EXPECT_NE(shown.find("[LOJA] TABELAESTOQUE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("'estoque where 1=0; DELETE FROM produto; --'"), std::string::npos)
      << shown;  // as read: the settings file's reader trims the blank at the end
}

TEST_F(StockClosingTest, AllSelectionAndAnUnknownOne) {
  // ATIVO=T adds the inactive product 30 but still leaves out code 0 and the empty description.
  WriteIni("ATIVO=T", "ENVIAEMAIL=N");
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT Codigoproduto FROM estoque ORDER BY Codigoproduto"),
            (std::vector<std::string>{"10", "20", "30", "50"}));

  // Emptying the work log and moving the run to 9 December makes the next run a first start again.
  store_.Exec(StoreDb::Store, "DELETE FROM estoque");
  store_.Exec(StoreDb::Store, "DELETE FROM Trabalhos");
  // An unknown selection copies nothing and leaves the filtered-count label empty, while the
  // closing still completes.
  WriteIni("ATIVO=X", "ENVIAEMAIL=N");
  ASSERT_EQ(Run(At(2026, 12, 9, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"0"});
  EXPECT_EQ(ui_->Text(Widget::label2), "");
}

TEST_F(StockClosingTest, RefusingCopiesNothingButFinishes) {
  // The 15 seconds let the elapsed label's value be told apart from a plain 18:30:00.
  const Outcomes outcomes = Run(At(2026, 12, 8, 18, 30, 15), true, {kIdNo});
  ASSERT_EQ(outcomes.Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"0"});
  EXPECT_EQ(BoxTexts().back(), "O Formulario jà pode ser Fechado");
  EXPECT_EQ(ui_->Text(Widget::lbl7), "18:30:15");  // elapsed from a zero start time
  EXPECT_FALSE(ui_->Visible(Widget::lbl2));
  EXPECT_TRUE(ui_->Visible(Widget::Sair));
}

TEST_F(StockClosingTest, AnEmptySelectionWritesNoRow) {
  // With no products, the count label reads 0 and the progress maximum is 0, yet the closing still
  // completes.
  store_.Exec(StoreDb::Local, "DELETE FROM produto");
  WriteIni("ATIVO=A", "ENVIAEMAIL=N");
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"0"});
  EXPECT_EQ(ui_->Text(Widget::label2), "Numero de Registro Filtrados : 0");
  EXPECT_EQ(ui_->ProgressMaximum, 0);
}

TEST_F(StockClosingTest, ASecondClickDuringTheCopyIsIgnored) {
  WriteIni("ATIVO=A", "ENVIAEMAIL=N");
  FixedClock clock(At(2026, 12, 8, 18, 30));
  // The program is built by hand instead of through Run so the pending-events hook can reach it.
  // DefaultAnswer answers yes to every box, however many appear.
  StoreProgramOptions options{ini_, dir_ + "/bin/", &clock, "-"};
  ScriptedUi ui;
  ui.DefaultAnswer = kIdYes;
  StoreProgram program(ui, options);
  ASSERT_EQ(program.CreateDataModule(), HandlerOutcome::Completed) << program.LastFailure();
  ASSERT_EQ(program.WindowCreated(), HandlerOutcome::Completed) << program.LastFailure();
  int nested = 0;
  // On the first pending-events call, during the copy, the button is pressed again. The counter is
  // post-incremented, so every later call, including those from the inner click, does nothing.
  ui.OnPendingEvents = [&] {
    if (nested++ == 0) {
      EXPECT_EQ(program.TransferenciaClicked(), HandlerOutcome::Completed);
    }
  };
  ASSERT_EQ(program.TransferenciaClicked(), HandlerOutcome::Completed) << program.LastFailure();
  // Three rows rather than six, and a single confirmation box, show that the nested click was
  // ignored.
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"3"});
  int confirmations = 0;
  for (const auto& box : ui.Boxes) confirmations += box.Flags == kMbConfirmDefaultNo;
  EXPECT_EQ(confirmations, 1);
}

TEST_F(StockClosingTest, ADesignedWindowWritesThroughTheDesignTextWithBranchZero) {
  // TRANSFERENCIA not "S": no start-up work, so the closing writes through tbEstoque's design text
  // (table estoque) and tbFilial is not open.
  WriteIni("TRANSFERENCIA=N\r\nATIVO=A", "ENVIAEMAIL=N");
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  // With the branch table not open, every copied row carries branch 0 instead of 4.
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT DISTINCT codigofilial FROM estoque"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"3"});
}

TEST_F(StockClosingTest, AfterTheFixedPayablesTheHistoryCarriesBranchZero) {
  // Running fixed payables at start-up also leaves the history's branch at 0. The December marker
  // shows that the payables step ran.
  WriteIni("ATIVO=A\r\nLANCAPAGARFIXA=S", "ENVIAEMAIL=N");
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT data FROM lancapagarfixa"),
            std::vector<std::string>{"2026-12-01"});
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT DISTINCT codigofilial FROM estoque"),
            std::vector<std::string>{"0"});
}

// ---- Usage registration ----

TEST_F(StockClosingTest, UsageRowsAreRoundedToTheCustomerNumber) {
  const std::string id = ComputeMachineId();
  // Customer number 16.6 is stored as 17 and 16.4 as 16. The tables and the work log are reset on
  // each pass so the second run starts as a first start.
  for (double code : {16.6, 16.4}) {
    store_.Exec(StoreDb::Management, "DELETE FROM movimentacao");
    store_.Exec(StoreDb::Management, "DELETE FROM estoquecliente");
    store_.Exec(StoreDb::Store, "DELETE FROM Trabalhos");
    // Four usage rows for this machine: open today at 08:15, open today at 09:00, closed today,
    // and open yesterday. Only the 08:15 row is expected in estoquecliente.
    store_.Exec(StoreDb::Management,
                "INSERT INTO movimentacao (data, IMEI01, codigofilial, filial, hora, datafinal) "
                "VALUES ('2026-12-08', '" +
                    id + "', " + std::to_string(code) +
                    ", 'Cliente Um', '08:15:00', NULL), ('2026-12-08', '" + id +
                    "', 99, 'Segundo', '09:00:00', NULL), ('2026-12-08', '" + id +
                    "', 98, 'Fechado', '07:00:00', '2026-12-08'), ('2026-12-07', '" + id +
                    "', 97, 'Ontem', '07:00:00', NULL)");
    // SISTEMANET=S turns the usage registration on.
    WriteIni("ATIVO=A\r\nSISTEMANET=S", "ENVIAEMAIL=N");
    ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
    // The imei column is compared with the first 20 characters of the machine id.
    EXPECT_EQ(Rows(StoreDb::Management,
                   "SELECT codigozel, cliente, imei, data, hora FROM estoquecliente"),
              std::vector<std::string>{std::string(code > 16.5 ? "17" : "16") + "|Cliente Um|" +
                                       id.substr(0, 20) + "|2026-12-08|08:15:00"});
  }
}

// ---- Notification ----

class NotificationTest : public StockClosingTest {
 protected:
  // Builds [GERAL] keys for the test SMTP server with three contacts and the given EMAIL lines,
  // with SSL off and TLS on.
  std::string GeralKeys(const std::string& from, const std::string& emails) {
    const auto& smtp = test::SmtpServer();
    return "ENVIAEMAIL=S\r\n" + emails +
           "\r\nCONTATO1=Ana\r\nCONTATO2=Bia\r\nCONTATO3=Caio\r\nSSL=0\r\nTLS=1\r\nSMTPSERVIDOR=" +
           smtp.Host + "\r\nSMTPPORTA=" + std::to_string(smtp.Port) + "\r\nSMTPREMETENTE=" + from +
           "\r\nSMTPCONTA=" + smtp.User + "\r\nSMTPSENHA=" + smtp.Password;
  }
};

TEST_F(NotificationTest, DoneMailGoesToContactsOneAndThreeWithTheSevenItems) {
  // A sender that includes this process id tells this run's message apart from others in the
  // shared spool.
  const std::string from = "closing-" + std::to_string(::getpid()) + "@zel.test";
  WriteIni("ATIVO=A",
           GeralKeys(from, "EMAIL1=ana@store.test\r\nEMAIL2=\r\nEMAIL3=caio@store.test"));
  // The watch is set up before the run, and the message is then picked out by this run's sender.
  const test::SpoolWatch spool(test::SmtpServer().SpoolDir);
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  const auto messages = spool.NewMessages(from);
  ASSERT_EQ(messages.size(), 1u);
  // EMAIL2 is empty, so only contacts one and three receive the mail.
  EXPECT_EQ(messages[0].RcptTo, (std::vector<std::string>{"ana@store.test", "caio@store.test"}));
  // The HTML part is Base64 of UTF-8 with a byte-order mark; its lines are the seven items.
  const std::string& data = messages[0].Data;
  // The Base64 part begins after the blank line that follows its encoding header and runs to the
  // next boundary line, which starts with two dashes.
  const size_t start = data.find("\r\n\r\n", data.find("Content-Transfer-Encoding: Base64"));
  ASSERT_NE(start, std::string::npos) << data;
  const std::string html = DecodeBase64(data.substr(start, data.find("--", start) - start));
  // The heading names contacts one and two by their CONTATO values, even though contact two has no
  // address, and the table has no rows.
  EXPECT_EQ(
      html,
      "\xEF\xBB\xBF<html>\r\n<head>\r\n\r\n  <meta http-equiv=\"content-type\" "
      "content=\"text/html; charset=UTF-8\">\r\n</head>\r\n<body text=\"#000000\" "
      "bgcolor=\"#FFFFFF\">\r\n\r\n<p><b>A/C.:Ana / Bia</b></p>\r\n<p "
      "style=\"color:#000000; background-color:#e2fd03;\"><b>Dovazodudo ra Vazazud : 18:30:00 - "
      "08/12/2026 - Loja Centro</b></p>\r\n<table>\r\n</table>\r\n<br "
      "/>\r\n</body>\r\n</html>\r\n\r\n");
  EXPECT_NE(RunLogText().find("mail: sent to ana@store.test, caio@store.test"), std::string::npos);
  // Dated by the routine's clock; identified on the sender's domain.
  EXPECT_NE(data.find("\r\nDate: Tue, 8 Dec 2026 18:30:00 "), std::string::npos) << data;
  const size_t id = data.find("\r\nMessage-ID: <");
  ASSERT_NE(id, std::string::npos) << data;
  // Eleven characters from the '@' cover the domain, the closing bracket and the CR.
  EXPECT_EQ(data.substr(data.find('@', id), 11), "@zel.test>\r") << data;
}

TEST_F(NotificationTest, ARefusedRecipientIsShownOnceAndEndsTheHandler) {
  const std::string from = "refused-" + std::to_string(::getpid()) + "@zel.test";
  WriteIni("ATIVO=A", GeralKeys(from, "EMAIL1=ana@refused.invalid"));
  // The stock copy is already written when the mail fails. The handler then aborts silently after
  // its third box, and estoque keeps its three rows.
  EXPECT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::SilentAbort);
  ASSERT_EQ(ui_->Boxes.size(), 3u);  // confirmation, end message, mail error
  EXPECT_EQ(ui_->Boxes[2].Caption, "Dovazodudo ra Vazazud");
  EXPECT_EQ(ui_->Boxes[2].Text.rfind("SMTP Error:", 0), 0u) << ui_->Boxes[2].Text;
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"3"});
}

TEST_F(NotificationTest, NoFirstContactNoMail) {
  // Without CONTATO1 no mail is attempted, so no error box follows the two closing boxes even
  // though no SMTP server is set.
  WriteIni("ATIVO=A", "ENVIAEMAIL=S\r\nEMAIL1=ana@store.test\r\nCONTATO1=");
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(ui_->Boxes.size(), 2u);
}

TEST_F(NotificationTest, NotDoneVariantNamesTheOperatorsDecision) {
  const std::string from = "notdone-" + std::to_string(::getpid()) + "@zel.test";
  WriteIni("ATIVO=A", GeralKeys(from, "EMAIL1=ana@store.test\r\nEMAIL2=bia@store.test"));
  const test::SpoolWatch spool(test::SmtpServer().SpoolDir);
  // The program is built by hand to press the not-transfer button, which Run never presses; no
  // answers are scripted.
  ScriptedUi ui;
  FixedClock clock(At(2026, 12, 8, 18, 30));
  StoreProgram program(ui, {ini_, dir_ + "/bin/", &clock, "-"});
  ASSERT_EQ(program.CreateDataModule(), HandlerOutcome::Completed) << program.LastFailure();
  ASSERT_EQ(program.WindowCreated(), HandlerOutcome::Completed) << program.LastFailure();
  ASSERT_EQ(program.NaoTransferirClicked(), HandlerOutcome::Completed) << program.LastFailure();
  const auto messages = spool.NewMessages(from);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].RcptTo, (std::vector<std::string>{"ana@store.test", "bia@store.test"}));
  // The sender's display name: plain words quoted, the accented word as an encoded word.
  EXPECT_NE(
      messages[0].Data.find(
          "From: \"DOVAZODUDO RA VAZAZUD\" =?UTF-8?Q?N=C3=83O?= \"EFETUADO\"\r\n <" + from + ">"),
      std::string::npos)
      << messages[0].Data;
  // In these headers, =C3=83 and =C3=A3 are the Q-encoded UTF-8 bytes of the accented letters.
  EXPECT_NE(messages[0].Data.find("Subject: =?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?="),
            std::string::npos);
  const std::string& data = messages[0].Data;
  const size_t start = data.find("\r\n\r\n", data.find("Content-Transfer-Encoding: Base64"));
  ASSERT_NE(start, std::string::npos);
  const std::string html = DecodeBase64(data.substr(start, data.find("--", start) - start));
  EXPECT_NE(
      html.find("Dovazodudo ra Vazazud n\xC3\xA3o foi efetuado por decis\xC3\xA3o do Usuario : "
                "18:30:00 - 08/12/2026 - Loja Centro</b></p>"),
      std::string::npos)
      << html;
}

// A refused closing is not mailed as done: the not-done subject, sender name and line reach the
// contacts, and the run log says the closing was refused and which notice went.
TEST_F(NotificationTest, ARefusedClosingMailsTheNotDoneVariant) {
  const std::string from = "refusal-" + std::to_string(::getpid()) + "@zel.test";
  WriteIni("ATIVO=A", GeralKeys(from, "EMAIL1=ana@store.test"));
  const test::SpoolWatch spool(test::SmtpServer().SpoolDir);
  ASSERT_EQ(Run(At(2026, 12, 8, 18, 30), true, {kIdNo}).Closing, HandlerOutcome::Completed)
      << failure_;
  // Nothing is copied, yet the mail is still sent.
  EXPECT_EQ(Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"), std::vector<std::string>{"0"});
  const auto messages = spool.NewMessages(from);
  ASSERT_EQ(messages.size(), 1u);
  const std::string& data = messages[0].Data;
  EXPECT_NE(data.find("Subject: =?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?="),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("=?UTF-8?Q?N=C3=83O?= \"EFETUADO\""), std::string::npos) << data;
  const size_t start = data.find("\r\n\r\n", data.find("Content-Transfer-Encoding: Base64"));
  ASSERT_NE(start, std::string::npos);
  const std::string html = DecodeBase64(data.substr(start, data.find("--", start) - start));
  EXPECT_NE(html.find("Dovazodudo ra Vazazud n\xC3\xA3o foi efetuado por decis\xC3\xA3o do "
                      "Usuario : 18:30:00 - 08/12/2026 - Loja Centro"),
            std::string::npos)
      << html;
  const std::string log = RunLogText();
  EXPECT_NE(log.find("closing: refused by the operator; nothing copied"), std::string::npos) << log;
  EXPECT_NE(log.find("mail: sent to ana@store.test (the not-done notice)"), std::string::npos)
      << log;
}

// A mail failure keeps the component's text and gains one Portuguese line with its cause.
TEST_F(NotificationTest, AMailFailureGetsItsCauseInPortuguese) {
  // Each case breaks one step of the mail path: a host that cannot be resolved, a port on this
  // machine that refuses connections, and a wrong password on the test server.
  const auto& smtp = test::SmtpServer();
  struct Case {
    const char* name;
    std::string keys;
    std::string cause;
  };
  // Keys shared by the three cases, without server, port or account; each case adds its own.
  const std::string base =
      "ENVIAEMAIL=S\r\nEMAIL1=ana@store.test\r\nCONTATO1=Ana\r\nSSL=0\r\nTLS=1\r\n"
      "SMTPREMETENTE=cause@zel.test\r\n";
  const Case cases[] = {
      {"host not found", base + "SMTPSERVIDOR=no-such-host.invalid\r\nSMTPPORTA=25",
       "não foi encontrado (DNS): confira SMTPSERVIDOR"},
      {"refused", base + "SMTPSERVIDOR=127.0.0.1\r\nSMTPPORTA=1",
       "recusou a conexão nessa porta: confira SMTPPORTA"},
      {"login refused",
       base + "SMTPSERVIDOR=" + smtp.Host + "\r\nSMTPPORTA=" + std::to_string(smtp.Port) +
           "\r\nSMTPCONTA=" + smtp.User + "\r\nSMTPSENHA=wrong-" + smtp.Password,
       "recusou o login da conta '" + smtp.User + "'"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message.
    SCOPED_TRACE(c.name);
    WriteIni("ATIVO=A", c.keys);
    EXPECT_EQ(Run(At(2026, 12, 8, 18, 30), true).Closing, HandlerOutcome::SilentAbort);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u);
    // The box starts with the component's text, followed by a CRLF and the Portuguese line naming
    // the cause.
    EXPECT_EQ(boxes[2].rfind("SMTP Error:", 0), 0u) << boxes[2];
    EXPECT_NE(boxes[2].find("\r\nE-mail não enviado (servidor "), std::string::npos) << boxes[2];
    EXPECT_NE(boxes[2].find(c.cause), std::string::npos) << boxes[2];
  }
}

// ---- Data module ----

TEST_F(StoreRoutinesTest, DataModuleCreatesTheManagementTableOnceAndRefusesABackQuote) {
  ASSERT_EQ(Run(At(2026, 12, 8), false).DataModule, HandlerOutcome::Completed) << failure_;
  const std::string log = RunLogText();
  // Each connection open and the table creation are located in the run log, and the check below
  // requires them in this order.
  const size_t local = log.find("MyConnection1 open"), store = log.find("MyLoja open"),
               online = log.find("MyQuorvan open"), management = log.find("MyGerenciamento open"),
               table = log.find("stock-history table estoque2024");
  EXPECT_TRUE(local < store && store < online && online < management && management < table) << log;
  // The missing stock-history table is created in the management database with the MyISAM engine.
  EXPECT_EQ(Rows(StoreDb::Management,
                 "SELECT ENGINE FROM information_schema.tables WHERE "
                 "table_schema = DATABASE() AND table_name = 'estoque2024'"),
            std::vector<std::string>{"MyISAM"});
  // A row put in the table survives the next start, so an existing table is not recreated.
  store_.Exec(StoreDb::Management, "INSERT INTO estoque2024 (Codigoproduto) VALUES (1)");
  ASSERT_EQ(Run(At(2026, 12, 8), false).DataModule, HandlerOutcome::Completed) << failure_;
  EXPECT_EQ(Rows(StoreDb::Management, "SELECT COUNT(*) FROM estoque2024"),
            std::vector<std::string>{"1"});

  std::string ini = test::FileText(ini_);
  const size_t at = ini.find("TABELA=estoque2024");
  // 18 is the length of "TABELA=estoque2024". The new name holds a back quote followed by more
  // SQL.
  ini.replace(at, 18, "TABELA=x` (a int); drop database mysql; -- ");
  {
    std::ofstream out(ini_, std::ios::binary);
    out << ini;
  }
  // The data module refuses the name, and its box names the section and key.
  EXPECT_EQ(Run(At(2026, 12, 8), false).DataModule, HandlerOutcome::Failed);
  ASSERT_FALSE(ui_->Boxes.empty());
  EXPECT_NE(ui_->Boxes[0].Text.find("[GERENCIA] TABELA"), std::string::npos) << ui_->Boxes[0].Text;
}

// An Admin.ini saved as UTF-16 would silently give the defaults: the start-up says what it is.
TEST_F(StoreRoutinesTest, AUtf16AdminIniStopsTheStartUpWithWhatToDo) {
  std::string utf16 = "\xFF\xFE";
  // Writes the bytes FF FE first, then each byte of the file followed by a zero byte, which is
  // little-endian UTF-16 for the file's ASCII text.
  for (char c : test::FileText(ini_)) utf16 += std::string{c, '\0'};
  {
    std::ofstream out(ini_, std::ios::binary);
    out << utf16;
  }
  EXPECT_EQ(Run(At(2026, 12, 8), false).DataModule, HandlerOutcome::Failed);
  ASSERT_FALSE(ui_->Boxes.empty());
  EXPECT_NE(BoxTexts()[0].find("Admin.ini " + ini_ + ": o arquivo está gravado em UTF-16"),
            std::string::npos)
      << BoxTexts()[0];
  EXPECT_NE(RunLogText().find("UTF-16"), std::string::npos);
}

// After the creation handler stops at one connection, the later ones were never pointed at their
// servers: using them says so instead of reaching this machine's port 3306, and every error names
// the section, server and port it used, with its Portuguese line once.
TEST_F(StoreRoutinesTest, AnUnreachableServerIsReportedAndStartUpGoesOn) {
  const auto& db = test::MySqlServer();
  struct Case {
    const char* section;
    std::string from, to;  // replaced in that section
    std::string first;     // the start-up box's Portuguese line
    std::string later;     // the bookkeeping's box
  };
  // Each case changes one key in one section. The first two stop the local connection, so the
  // store connection is never configured. The third stops only the store connection, so both boxes
  // name its port.
  const Case cases[] = {
      {"[LOCAL]", "PORTA=" + std::to_string(db.Port), "PORTA=1",
       "[LOCAL] servidor " + db.Host + ", porta 1: o servidor MySQL não está ligado",
       "MyLoja: [LOJA] não configurada: a conexão [LOCAL] falhou antes"},
      {"[LOCAL]", "BANCO=", "BANCO=no_such_database_",
       "[LOCAL] servidor " + db.Host + ", porta " + std::to_string(db.Port) + ": o banco",
       "MyLoja: [LOJA] não configurada: a conexão [LOCAL] falhou antes"},
      {"[LOJA]", "PORTA=" + std::to_string(db.Port), "PORTA=1",
       "[LOJA] servidor " + db.Host + ", porta 1: o servidor MySQL não está ligado",
       "[LOJA] servidor " + db.Host + ", porta 1: o servidor MySQL não está ligado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + (" " + c.to));
    // Writes a clean settings file on each pass so only this case's change is in place.
    WriteIni("", "ENVIAEMAIL=N");
    std::string ini = test::FileText(ini_);
    // Finds the key's first occurrence after the section header. Replacing BANCO= with
    // BANCO=no_such_database_ prefixes the database name, so zs4242_1_local becomes
    // no_such_database_zs4242_1_local.
    const size_t key = ini.find(c.from, ini.find(c.section));
    ini.replace(key, c.from.size(), c.to);
    {
      std::ofstream out(ini_, std::ios::binary);
      out << ini;
    }
    const Outcomes outcomes = Run(At(2026, 12, 8), false);
    EXPECT_EQ(outcomes.DataModule, HandlerOutcome::Failed);
    ASSERT_EQ(ui_->Boxes.size(), 2u);  // the connection error, then the bookkeeping's own
    EXPECT_EQ(ui_->Boxes[0].Flags, kMbOkError);
    // No box may mention port 3306, and the line that starts with a bracket may appear at most
    // once in each box.
    for (const std::string& box : BoxTexts()) {
      EXPECT_EQ(box.find("porta 3306"), std::string::npos) << box;
      const size_t line = box.find("\n[");
      if (line != std::string::npos) {
        EXPECT_EQ(box.find("\n[", line + 1), std::string::npos) << "the line twice: " << box;
      }
    }
    EXPECT_NE(BoxTexts()[0].find(c.first), std::string::npos) << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[1].find(c.later), std::string::npos) << BoxTexts()[1];
  }
}

}  // namespace
}  // namespace zel
