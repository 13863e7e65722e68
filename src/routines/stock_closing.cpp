// The stock closing: on the operator's confirmation every selected product's quantity, sale price
// and cost go into the stock history with today's date; then, confirmed or not, the usage
// registration, the history purge, the end message, the times and the notification.
//
// An empty product selection writes no history row.
//
// Exactly one copy: a copy that fails leaves its record behind (routines/closing_record.h), and the
// next confirmed closing removes that copy's rows before it copies; a completed copy clears its
// record, so a second closing on the same day adds a copy of its own.
#include <cmath>

#include "platform/ansi_text.h"
#include "routines/closing_record.h"
#include "routines/product_selection.h"
#include "routines/routine_context.h"

namespace zel {

void RemoveFailedCopy(RoutineContext& c) {
  const std::optional<ClosingRecord> record = ReadClosingRecord(c.ClosingRecordPath);
  if (!record) return;
  c.LogLine("closing: record of an unfinished copy found (" + c.ClosingRecordPath + ")");
  const std::int64_t removed = UndoFailedCopy(c.Dm.MyLoja, *record);
  RemoveClosingRecord(c.ClosingRecordPath);
  const std::string note =
      Ansi("Transferência anterior incompleta de " + record->Date +
           " desfeita: " + std::to_string(removed) + " linha(s) removida(s) de ") +
      record->Table + ".";
  c.LogLine(note);
  c.Ui.ShowNote(note);
}

namespace {

void CopyProducts(RoutineContext& c, std::string_view selection) {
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
  if (copying) {
    const double branch_code = branch.Active() ? branch.FieldByName("Codigofilial").AsFloat() : 0.0;
    WriteClosingRecord(
        c.ClosingRecordPath,
        BeginClosingRecord(c.Dm.MyLoja, table, IsoDateText(c.Today()), std::llround(branch_code)));
  }
  while (!products.Eof()) {
    history.Insert();
    h_code.SetAsFloat(code.AsFloat());
    h_description.SetAsString(description.AsString());
    h_quantity.SetAsFloat(quantity.AsFloat());
    h_price.SetAsFloat(sale_price.AsFloat());
    h_cost.SetAsFloat(cost.AsFloat());
    h_date.SetAsDateTime(c.Today());
    h_closed.SetAsString("F");
    h_branch.SetAsFloat(branch.Active() ? branch.FieldByName("Codigofilial").AsFloat() : 0.0);
    const TDateTime now = c.Now();
    h_time.SetAsDateTime(now - std::floor(now));
    history.Post();
    ++written;
    products.Next();
    ui.SetProgressPosition(ui.ProgressPosition() + 1);
    ui.ProcessPendingEvents();
    ui.Repaint();
  }
  if (copying) RemoveClosingRecord(c.ClosingRecordPath);
}
}  // namespace

void StockClosing(RoutineContext& c) {
  UiOperations& ui = c.Ui;
  TDM& dm = c.Dm;
  const int answer = ui.ShowMessageBox(Ansi(" Confirma o Dovazodudo ra Vazazud Neste Momento!!!"),
                                       Ansi("ZEL SISTEMAS, Atenção"), kMbConfirmDefaultNo);
  if (answer == kIdYes) {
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
    c.LogLine("closing: confirmed (" + std::string(ClosingModeName(c.State.Mode)) + ", ATIVO " +
              c.Settings.Ativo + ")");
    RemoveFailedCopy(c);
    // 3. Copy.
    const std::string_view selection = ProductSelection(c.Settings.Ativo);
    if (!selection.empty()) CopyProducts(c, selection);
  } else {
    c.LogLine("closing: refused by the operator");
  }
  // 4. Usage registration.
  if (c.Settings.SistemaNet == "S") RegisterUsage(c);
  // 5. Purge of history older than 40 days (server date arithmetic).
  CheckTableName(c.Settings.TabelaEstoque, "[LOJA] TABELAESTOQUE");
  dm.MyLoja.ExecSQL("Delete from " + c.Settings.TabelaEstoque +
                    " Where data < curdate() - INTERVAL 40 DAY");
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
  // 11.
  SendClosingNotification(c, true);
}

}  // namespace zel
