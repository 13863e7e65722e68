// The stock closing: on the operator's confirmation every selected product's quantity, sale price
// and cost go into the stock history with today's date; then, confirmed or not, the usage
// registration, the history purge, the end message, the times and the notification.
//
// An empty product selection writes no history row.
//
// One date per copy: every row carries the date on which its copy started, also when the copy runs
// past midnight, so that a copy is one day's whole and its cleanup finds all of it. `Hora` is the
// time of day cut to whole seconds, so a row written in a day's last half second reads 23:59:59,
// never 24:00:00.
//
// Exactly one copy: a copy that fails leaves its record behind (routines/closing_record.h) and its
// journal entry "copiando" (routines/copy_journal.h); the next confirmed closing, on this machine
// or another, first makes the history table sound (routines/sound_table.h), then resolves every
// copy the journal still has as running: a complete one is marked so, and of the others only the
// rows proven theirs are removed (routines/failed_copy.h). A completed copy clears its record, so
// a second closing on the same day adds a copy of its own. The cleanup and the copy run under the
// history table's copy lock on the store server, so that no other copy writes meanwhile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "datacore/db_error.h"
#include "platform/ansi_text.h"
#include "platform/system_names.h"
#include "routines/closing_record.h"
#include "routines/completed_closing.h"
#include "routines/failed_copy.h"
#include "routines/product_selection.h"
#include "routines/routine_context.h"
#include "routines/sound_table.h"

namespace zel {

namespace {
constexpr double kSecondsPerDay = 86400.0;

// The time of day of `now` cut to whole seconds (23:59:59.7 stays 23:59:59); the day fraction is
// first rounded to the millisecond, so that 10:00:01 held as 10:00:00.99999 stays 10:00:01.
// Whole numbers all the way: a row is stamped thousands of times in a closing, and the rounding
// functions are library calls on the baseline instruction set.
TDateTime WholeSecondOfDay(TDateTime now) {
  const double in_day = (now - std::floor(now)) * kSecondsPerDay * 1000.0;  // 0 <= in_day < 8.64e7
  auto milliseconds = static_cast<std::int64_t>(in_day);                  // cut; the rest is exact
  if (in_day - static_cast<double>(milliseconds) >= 0.5) ++milliseconds;  // halves up
  const auto seconds = static_cast<double>(milliseconds / 1000);
  return std::min(seconds, kSecondsPerDay - 1) / kSecondsPerDay;
}

// The rows of a copy that failed (in this process or in an earlier one) leave the history table
// before anything else is copied; a failure here stops the closing. Runs under the copy lock,
// the table made sound.
FailedCopyCleanup RemoveFailedCopy(RoutineContext& c, const ClosingRecord& record) {
  c.LogLine("closing: record of an unfinished copy found (" + c.ClosingRecordPath + ")");
  const FailedCopyCleanup done = UndoFailedCopy(c.Dm.MyLoja, record, c.ClosingRecordPath);
  RemoveClosingRecord(c.ClosingRecordPath);
  const std::string note = FailedCopyNote(done, record.Date, record.Table);
  c.LogLine(note);
  c.Ui.ShowNote(note);
  return done;
}

// Every other copy into the table that the journal still has as running did not complete: the
// lock is ours, and a copy holds it from its first row to its last. Whichever machine ran it,
// its complete copies are marked so and the rows proven its are removed. An entry whose rows
// cannot be told (routines/failed_copy.h) is left as it is, and logged.
void ResolveAbandonedCopies(RoutineContext& c, const std::string& table, const std::string& key) {
  for (const CopyJournalEntry& entry : ReadUnfinishedCopies(c.Dm.MyLoja, key)) {
    std::string why;
    struct Unprovable {};
    try {
      const FailedCopyCleanup done =
          ResolveUnfinishedCopy(c.Dm.MyLoja, table, entry, [&](const std::string& text) {
            why = text;
            throw Unprovable{};
          });
      const std::string note = FailedCopyNote(done, entry.Date, table) + Ansi(" (máquina ") +
                               entry.Machine + ", operador " + entry.Operator + ")";
      c.LogLine("closing: copy " + std::to_string(entry.Id) + " left running: " + note);
      c.Ui.ShowNote(note);
    } catch (const Unprovable&) {
      c.LogLine("closing: copy " + std::to_string(entry.Id) + " left running is kept: " + why);
    }
  }
}

// Before anything reads the table's ranges: a crashed table is repaired first.
void MakeHistorySound(RoutineContext& c, const std::string& table) {
  if (MakeTableSound(c.Dm.MyLoja, table) == TableSoundness::Repaired) {
    const std::string note =
        Ansi("A tabela de estoque ") + table +
        Ansi(" estava marcada como danificada no servidor da loja e foi reparada.");
    c.LogLine(note);
    c.Ui.ShowNote(note);
  }
}

// While the copy runs, a lost store connection ends it instead of being made again: a new session
// would not hold the copy lock.
class NoReconnectDuringCopy {
 public:
  explicit NoReconnectDuringCopy(TMyConnection& store)
      : store_(store), saved_(std::move(store.OnConnectionLost)) {
    store_.OnConnectionLost = [](TComponent&, TComponent*, TConnLostCause, TRetryMode& retry_mode) {
      retry_mode = rmRaise;
    };
  }
  ~NoReconnectDuringCopy() { store_.OnConnectionLost = std::move(saved_); }
  NoReconnectDuringCopy(const NoReconnectDuringCopy&) = delete;
  NoReconnectDuringCopy& operator=(const NoReconnectDuringCopy&) = delete;

 private:
  TMyConnection& store_;
  TConnectionLostEvent saved_;
};

void CopyProducts(RoutineContext& c, std::string_view selection) {
  if (c.Hooks.CopyStarts) c.Hooks.CopyStarts();
  // An automatic closing copies only a missing closing; the check is made again here, under the
  // copy lock, so that two machines closing by themselves at once write one copy between them.
  if (c.Closing.Mode == ClosingMode::Automatic) {
    if (const std::optional<CompletedClosing> done = FindCompletedClosing(c))
      throw TodaysClosingComplete{*done};
  }
  UiOperations& ui = c.Ui;
  TMyQuery& products = c.Window.tbProduto;
  TMyQuery& history = c.Window.tbEstoque;
  ReplaceSql(products, selection);
  products.Execute();
  const int count = products.RecordCount();
  ui.SetProgressMaximum(count);
  ui.SetVisible(Widget::label2, true);
  ui.SetText(Widget::label2, "Numero de Registro Filtrados : " + std::to_string(count));
  products.First();
  if (!history.Active()) history.Open();
  const std::string& table = c.State.HistoryTable;
  // The declared fields, looked up once (they live as long as their datasets).
  TField& code = products.FieldByName("CodigoProduto");
  TField& description = products.FieldByName("Descricao");
  TField& quantity = products.FieldByName("quantidade");
  TField& sale_price = products.FieldByName("precovenda");
  TField& cost = products.FieldByName("precocusto");
  TField& h_code = history.FieldByName("Codigoproduto");
  TField& h_description = history.FieldByName("descricao");
  TField& h_quantity = history.FieldByName("Quantidade");
  TField& h_price = history.FieldByName("preco");
  TField& h_cost = history.FieldByName("custo");
  TField& h_date = history.FieldByName("Data");
  TField& h_closed = history.FieldByName("Fechada");
  TField& h_branch = history.FieldByName("codigofilial");
  TField& h_time = history.FieldByName("Hora");
  TMyQuery& branch = c.Dm.tbFilial;
  long long written = 0;
  // Rows posted before an error still count in the run log.
  struct CountOnExit {
    RunLog& Log;
    const std::string& Table;
    const long long& Written;
    ~CountOnExit() { Log.CountRows(Table, Written); }
  } count_on_exit{c.Log, table, written};
  const bool copying = !products.Eof();
  const TDateTime copy_date = c.Today();
  // The branch row does not move during the copy: its code is read once for every history row.
  const double branch_code = branch.Active() ? branch.FieldByName("Codigofilial").AsFloat() : 0.0;
  CopyJournalEntry entry;
  if (copying) {
    // The products in the order the rows will be written: the proof of this copy's rows.
    std::vector<double> planned;
    planned.reserve(static_cast<std::size_t>(count));
    for (; !products.Eof(); products.Next()) planned.push_back(code.AsFloat());
    products.First();
    entry.TableKey = HistoryTableKey(c.Dm.MyLoja, table);
    entry.Date = IsoDateText(copy_date);
    entry.Branch = std::llround(branch_code);
    entry.Mode = c.Closing.Mode;
    entry.Machine = Computername();
    entry.Operator = CurrentUser();
    entry = OpenCopyJournalEntry(c.Dm.MyLoja, table, entry, planned);
    WriteClosingRecord(c.ClosingRecordPath, RecordOfCopy(c.Dm.MyLoja, table, entry));
    c.LogLine("closing: copy " + std::to_string(entry.Id) + " into " + entry.TableKey +
              " after Controle " + std::to_string(entry.ControleBefore));
  }
  std::string text_scratch;  // only for a description column that does not hold plain text
  while (!products.Eof()) {
    history.Insert();
    h_code.SetAsFloat(code.AsFloat());
    h_description.SetAsString(description.AsText(text_scratch));
    h_quantity.SetAsFloat(quantity.AsFloat());
    h_price.SetAsFloat(sale_price.AsFloat());
    h_cost.SetAsFloat(cost.AsFloat());
    h_date.SetAsDateTime(copy_date);
    h_closed.SetAsString("F");
    h_branch.SetAsFloat(branch_code);
    h_time.SetAsDateTime(WholeSecondOfDay(c.Now()));
    history.Post();
    ++written;
    products.Next();
    ui.SetProgressPosition(ui.ProgressPosition() + 1);
    ui.ProcessPendingEvents();
    ui.Repaint();
  }
  if (copying) {
    // The journal first: once it says "concluida", a record left behind deletes nothing.
    CompleteCopyJournalEntry(c.Dm.MyLoja, entry, written);
    RemoveClosingRecord(c.ClosingRecordPath);
  }
}

// Runs `body` holding the copy lock of the history table `key`.
template <typename Body>
void WithCopyLock(RoutineContext& c, const std::string& key, Body body) {
  TMyConnection& store = c.Dm.MyLoja;
  bool told = false;
  TakeCopyLock(store, key, c.Closing.CopyLockWaitSeconds, [&] {
    if (!told) {
      const std::string note = Ansi("Aguardando o fim de outra transferência para a tabela ") +
                               key + Ansi(" (no máximo ") +
                               std::to_string(c.Closing.CopyLockWaitSeconds) + " s)...";
      c.LogLine(note);
      c.Ui.ShowNote(note);
      told = true;
    }
    c.Ui.ProcessPendingEvents();
  });
  NoReconnectDuringCopy no_reconnect(store);
  try {
    body();
  } catch (const EDbError& error) {
    // A session that is gone has dropped its lock; asking a dead server would only wait.
    if (!error.IsFatalError()) ReleaseCopyLock(store, key);
    throw;
  } catch (...) {
    ReleaseCopyLock(store, key);
    throw;
  }
  ReleaseCopyLock(store, key);
}

// Under the copy lock of the history table `table` (key `key`): the table made sound, the
// recorded failed copy undone (when `record` is given), every other copy left running resolved.
// True when the recorded copy, of today, turns out complete (found so now, or already marked
// complete when the attempt failed after its last step on the server): the attempt that seemed
// to fail had done its copy, and the retry does not make a second one.
bool CleanUpTable(RoutineContext& c, const std::string& table, const std::string& key,
                  const ClosingRecord* record) {
  MakeHistorySound(c, table);
  bool copied_today = false;
  if (record) {
    const FailedCopyCleanup::Kind done = RemoveFailedCopy(c, *record).What;
    copied_today = (done == FailedCopyCleanup::Kind::FoundComplete ||
                    done == FailedCopyCleanup::Kind::AlreadyCompleted) &&
                   record->Date == IsoDateText(c.Today());
  }
  ResolveAbandonedCopies(c, table, key);
  return copied_today;
}

// The cleanup of failed copies, then this copy when `selection` names one, each under the copy
// lock of its history table.
void CopyUnderLock(RoutineContext& c, std::string_view selection) {
  TMyConnection& store = c.Dm.MyLoja;
  const std::optional<ClosingRecord> record = ReadClosingRecord(c.ClosingRecordPath);
  const std::string& table = c.State.HistoryTable;
  const std::string key = HistoryTableKey(store, table);
  if (record) {
    // A session of this machine's failed copy may still hold the lock: it is ended first (no
    // other closing runs on this machine meanwhile).
    EndAbandonedSession(store, *record);
    const std::string record_key = HistoryTableKey(store, record->Table);
    if (record_key != key || selection.empty())
      WithCopyLock(c, record_key, [&] { CleanUpTable(c, record->Table, record_key, &*record); });
  }
  if (selection.empty()) return;
  const bool record_here = record && HistoryTableKey(store, record->Table) == key;
  WithCopyLock(c, key, [&] {
    if (!CleanUpTable(c, table, key, record_here ? &*record : nullptr)) CopyProducts(c, selection);
  });
}

}  // namespace

void StockClosing(RoutineContext& c) {
  UiOperations& ui = c.Ui;
  TDM& dm = c.Dm;
  const int answer = ui.ShowMessageBox(Ansi(" Confirma o Dovazodudo ra Vazazud Neste Momento!!!"),
                                       Ansi("ZEL SISTEMAS, Atenção"), kMbConfirmDefaultNo);
  c.State.ClosingRefused = answer != kIdYes;
  if (answer == kIdYes) {
    if (c.Hooks.WorkStarts) c.Hooks.WorkStarts();
    // 2. Preparation.
    ComputeMachineId(c.Settings);
    ui.SetProgressPosition(0);
    ui.ShowMainWindow();
    ui.SetVisible(Widget::lbl2, true);
    ui.SetVisible(Widget::lbl3, true);
    for (Widget hidden : {Widget::lbl4, Widget::lbl5, Widget::lbl6, Widget::lbl7})
      ui.SetVisible(hidden, false);
    c.State.StartTime = c.Now();
    ui.SetText(Widget::lbl3, c.TimeText());
    ui.SetVisible(Widget::PB8, true);
    // A server restarted while the confirmation waited is found here, before the copy.
    ReopenLostConnections(c);
    dm.MyConnection1.SetConnected(true);
    dm.MyGerenciamento.SetConnected(true);
    // The mode as the journal of copies stores it.
    c.LogLine("closing: confirmed (" + std::string(ClosingModeText(c.Closing.Mode)) + ", ATIVO " +
              c.Settings.Ativo + ")");
    // 3. Copy (after the cleanup of a failed one).
    CopyUnderLock(c, ProductSelection(c.Settings.Ativo));
  } else {
    c.LogLine("closing: refused by the operator; nothing copied");
  }
  // 4. Usage registration.
  if (c.Settings.SistemaNet == "S") RegisterUsage(c);
  // 5. Purge of history older than 40 days (server date arithmetic).
  CheckTableName(c.Settings.TabelaEstoque, "[LOJA] TABELAESTOQUE");
  dm.MyLoja.ExecSQL("Delete from " + c.Settings.TabelaEstoque +
                    " Where data < curdate() - INTERVAL 40 DAY");
  if (c.Hooks.WorkEnds) c.Hooks.WorkEnds();
  // 6.
  ui.ShowMessageBox(Ansi("O Formulario jà pode ser Fechado"), Ansi("Atenção"), kMbOkInformation);
  // 7. Times.
  for (Widget shown : {Widget::lbl4, Widget::lbl5, Widget::lbl6, Widget::lbl7})
    ui.SetVisible(shown, true);
  ui.SetText(Widget::lbl5, c.TimeText());
  c.State.EndTime = c.Now();
  const TDateTime elapsed = c.State.EndTime - c.State.StartTime;
  ui.SetText(Widget::lbl7, FormatTime(elapsed));
  c.Log.WriteRowCounts(c.Now(), c.Settings.MachineId);
  c.LogLine("closing: elapsed " + FormatTime(elapsed));
  // 8.-10.
  c.Window.tbProduto.Close();
  c.Window.tbEstoque.Close();
  dm.tbFilial.Close();
  ui.SetVisible(Widget::Sair, true);
  ui.SetVisible(Widget::Transferencia, false);
  c.State.StoreName =
      dm.tbConfiguracao.Active() ? dm.tbConfiguracao.FieldByName("Nome").AsString() : std::string();
  // 11. A refused closing is told as not done.
  SendClosingNotification(c, answer == kIdYes);
}

}  // namespace zel
